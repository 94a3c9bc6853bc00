// bbsim's own options and its answers to a bad command line, run as the real program.
#include <gtest/gtest.h>

#include <regex>

#include "bbsim/simboard.h"
#include "support/fixture.h"
#include "common/version.h"

TEST(BbsimOptions, VersionIsOneLineOnStandardOutput) {
    // Both spellings go through the same checks, and `<< opt` names the one that failed.
    for (const char* opt : {"--version", "-V"}) {
        SimRun r = runBbsimWithErrors({opt});
        EXPECT_EQ(r.code, 0) << opt;
        EXPECT_EQ(r.out, std::string("bbsim (Kestrix/2) ") + kxVersionNumber + "\n") << opt;
        // The comparison above would accept whatever kxVersionNumber holds, so this pattern limits
        // the number itself: a digit, then digits and dots, then at most one small letter. "1.2b"
        // passes, "v1.2" and "1.2 beta" do not.
        EXPECT_TRUE(
            std::regex_match(r.out, std::regex("bbsim \\(Kestrix/2\\) [0-9][0-9.]*[a-z]?\n")))
            << r.out;
        EXPECT_EQ(r.err, "") << opt;
    }
}

TEST(BbsimOptions, HelpListsEveryCommandAndOption) {
    SimRun r = runBbsimWithErrors({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    // rfind with position 0 can match only at the very start, so this is a "begins with" check.
    EXPECT_EQ(r.out.rfind("Usage: bbsim COMMAND", 0), 0u) << r.out;
    // The newline and two blanks before a word tie it to the start of an indented help line, so a
    // mention in the middle of a sentence does not count.
    for (const char* word :
         {"\n  init DIR", "\n  login NODE", "\n  logout NODE", "\n  say NODE", "\n  read NODE",
          "\n  who", "\n  stop --from", "\n  click --from", "\n  raw NODE", "\n  play [DIR]",
          "\n  --board DIR", "\n  --help", "\n  --version", "Exit status:"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word << " missing from\n" << r.out;
    // The old spelling and the short option give the same text.
    EXPECT_EQ(runBbsimWithErrors({"help"}).out, r.out);
    EXPECT_EQ(runBbsimWithErrors({"-h"}).out, r.out);
}

TEST(BbsimOptions, BadCommandLinesSayWhatIsWrongOnStandardErrorAndExitTwo) {
    // Each problem is just the middle of the expected message; the loop adds the program name
    // before it and the hint after it. The empty argument list stands for bbsim started with
    // nothing after its name.
    const struct {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{}, "missing command"},
        {{"--verbose"}, "unknown option \"--verbose\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"--version=2"}, "unknown option \"--version=2\""},
        {{"frobnicate", "3"}, "unknown command \"frobnicate\""},
        // A command takes the options its usage line names, and --board.
        {{"init", "board", "--node", "8"}, "unknown option \"--node\" for \"init\""},
        {{"init", "board", "--nodes-max", "8"}, "unknown option \"--nodes-max\" for \"init\""},
        {{"login", "2", "Ann", "--nick", "Ann", "--sped", "2400"},
         "unknown option \"--sped\" for \"login\""},
        {{"read", "2", "--raw=x"}, "option \"--raw\" takes no value for \"read\""},
        {{"read", "2", "--board"}, "option \"--board\" needs a value for \"read\""},
        {{"who", "--nick", "Ann"}, "unknown option \"--nick\" for \"who\""},
    };
    // "--nodes-max" is in the table because init does take "--nodes": a longer name that merely
    // begins like a real option must be refused, not cut down to it.
    for (const auto& c : cases) {
        SimRun r = runBbsimWithErrors(c.args);
        EXPECT_EQ(r.code, 2) << c.problem;
        EXPECT_EQ(r.out, "") << c.problem;
        // The whole text is compared, so a second message or a missing hint fails as well. The
        // first case must give "bbsim: missing command" and the hint line, nothing more.
        EXPECT_EQ(r.err, "bbsim: " + c.problem + "\nTry \"bbsim --help\" for more information.\n");
    }
}

TEST(BbsimOptions, ACommandTakesTheOptionsItsUsageNamesAndBoard) {
    TempDir dir;
    const std::string board = dir / "board";
    SimRun init = runBbsimWithErrors({"init", board, "--nodes", "3", "--seed", testBoardSeed});
    // The login and the who below work on the board made here, so the test stops if init failed.
    ASSERT_EQ(init.code, 0) << init.err;
    EXPECT_EQ(runBbsimWithErrors(
                  {"login", "2", "Ann Lee", "--nick", "Ann", "--speed", "2400", "--board", board})
                  .code,
              0);
    SimRun who = runBbsimWithErrors({"who", "--board", board});
    EXPECT_EQ(who.code, 0) << who.err;
    EXPECT_NE(who.out.find("Ann"), std::string::npos) << who.out;
    // --help after a command shows the help as well.
    SimRun help = runBbsimWithErrors({"init", board, "--help"});
    // The board exists by now, so exit code 0 has to come from the help and not from making a
    // board.
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: bbsim", 0), 0u) << help.out;
}
