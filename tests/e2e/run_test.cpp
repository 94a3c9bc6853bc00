// `ambro --run`: one console command as a whole process, beside (or without) the
// running robot, for SysOps who script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>

#include "platform/cp437.h"
#include "platform/files.h"
#include "support/e2e.h"

namespace {

struct RunResult {
    // Stays -1 unless the shell ended normally, so it cannot be mistaken for an exit code.
    int code = -1;
    std::string out, err;
};

// Runs through the shell in the board's directory. env goes in front of the program as a shell
// assignment, and args is pasted in unquoted, so callers quote a command of several words
// themselves, as in --run 'bull 9'. Standard error goes through a file to keep it apart from the
// output.
RunResult ambro(const Board& board, const std::string& args, const std::string& env = "") {
    RunResult r;
    std::string errFile = board.path("run.err");
    int status = runCommand("cd '" + board.dir.path() + "' && " + env + " " + testBinary("ambro") +
                                " " + args + " 2>'" + errFile + "'",
                            &r.out);
    // The status is in wait form, and WEXITSTATUS means something only after a normal end.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readBytes(errFile);
    return r;
}

}  // namespace

TEST(RunE2E, UstatRunsAsAProcessAndLeavesTheRobotsFilesAlone) {
    Board board;
    // Taken before the run, for a byte-by-byte comparison afterwards.
    const std::string nodeFile = readBytes(board.path("node/bbbsnode"));
    // bbsim writes an external.kx; without one, the robot's start would write the default.
    std::remove(board.path("external.kx").c_str());
    RunResult r = ambro(board, "--run ustat");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("*Kestrix* BBBS user statistics:\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Most messages left by PEKKA ROUTA (402 messages)."), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);  // not a terminal: plain
    EXPECT_EQ(readBytes(board.path("node/bbbsnode")), nodeFile);
    // A starting robot makes these files, its own nodemessage file among them; a single command
    // must not.
    for (const char* untouched : {"node/bbbsmsg.4", "melody.kx", "external.kx"})
        EXPECT_FALSE(fileExists(board.path(untouched))) << untouched;
    auto log = logTexts(board.path("kx.log"));
    // Exactly one line: neither the separator nor the "program started" line of a robot's start
    // may be logged.
    ASSERT_EQ(log.size(), 1u) << testing::PrintToString(log);
    EXPECT_TRUE(endsWith(log[0], "User statistics sent to local"));
}

TEST(RunE2E, ColoursAreTheGridsNeverAFilesEscapes) {
    Board board;
    // A bulletin that would clear the screen and move the cursor if it got through.
    writeBytes(board.path("text/bull9.gr"), "\x1b[2J\x1b[1;31mAlarm\x1b[0m\x1b[5;5Hmoved\r\n");
    RunResult plain = ambro(board, "--run 'bull 9'");
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(plain.out.rfind("Alarm\n", 0), 0u) << plain.out;
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
    RunResult coloured = ambro(board, "--run 'bull 9' --color=always");
    // The file asks for bold red as 1;31, but the output must say 0;91, bright red. The changed
    // code shows that the colour was written anew from the grid and not copied from the file.
    EXPECT_NE(coloured.out.find("\x1b[0;91mAlarm"), std::string::npos) << coloured.out;
    // Even with colours forced on, the file's clear-screen and cursor codes must not come through.
    EXPECT_EQ(coloured.out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(coloured.out.find("\x1b[5;5H"), std::string::npos);
    RunResult noColor = ambro(board, "--run 'bull 9' --color=auto", "NO_COLOR=1");
    EXPECT_EQ(noColor.out.find('\x1b'), std::string::npos);
}

// The batch grid is as wide as it is so that a long line comes out whole: no column
// of it goes to a panel of the terminal's.
TEST(RunE2E, ALongLineComesOutWhole) {
    Board board;
    const std::string line(260, 'x');
    writeBytes(board.path("text/bull8.gr"), line + "\r\n");
    RunResult r = ambro(board, "--run 'bull 8'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind(line + "\n", 0), 0u) << r.out;
}

TEST(RunE2E, RefusedUnknownAndBadInvocationsSayWhyAndFail) {
    Board board;
    RunResult quit = ambro(board, "--run quit");
    EXPECT_EQ(quit.code, 2);
    EXPECT_TRUE(quit.out.empty());
    EXPECT_NE(quit.err.find("\"quit\" is not run with --run"), std::string::npos) << quit.err;

    RunResult reset = ambro(board, "--run 'lc reset'");
    EXPECT_EQ(reset.code, 2);
    EXPECT_FALSE(fileExists(board.path("ambrolc.dat")));

    RunResult unknown = ambro(board, "--run xyzzy");
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("unknown command \"xyzzy\""), std::string::npos) << unknown.err;

    RunResult bad = ambro(board, "--frobnicate");
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("unknown option --frobnicate"), std::string::npos) << bad.err;

    RunResult help = ambro(board, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: ambro", 0), 0u);
    RunResult version = ambro(board, "--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "ambro (Kestrix/2) 0.20t\n");
}

TEST(RunE2E, AFatalErrorExitsNonZeroWithItsMessageOnStandardError) {
    Board board;
    unlink(board.path("stat/bbbsuser.dat").c_str());
    RunResult r = ambro(board, "--run ustat");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("Can't open \"" + board.path("stat/bbbsuser.dat") + "\" for \"wb\"."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Kestrix/2: abnormal termination."), std::string::npos) << r.err;
    // Each message once.
    EXPECT_EQ(r.err.find("Kestrix/2: abnormal termination."),
              r.err.rfind("Kestrix/2: abnormal termination."))
        << r.err;
    EXPECT_EQ(r.err.find("Can't open"), r.err.rfind("Can't open")) << r.err;
    EXPECT_EQ(r.code, 1);

    RunResult nowhere =
        ambro(board, "--run ustat >/dev/null; cd / && " + testBinary("ambro") + " --run ustat");
    EXPECT_NE(nowhere.code, 0);
    EXPECT_NE(nowhere.err.find("kxcfg3.000"), std::string::npos) << nowhere.err;
}

TEST(RunE2E, ReportsOnTheConsolesOwnCallerSayWhyWhenTheRobotIsOffLine) {
    Board board;
    for (const char* command : {"me", "HORO"}) {
        RunResult r = ambro(board, std::string("--run ") + command);
        EXPECT_EQ(r.code, 3) << command;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(
                      "reports on the caller of the robot's node 4, and no one is logged on there"),
                  std::string::npos)
            << r.err;
    }
    // Another report never asks about the robot's own node.
    EXPECT_EQ(ambro(board, "--run age").code, 0);
}

// A script can tell a report that answered from one that could not: exit code 3,
// the report's own words printed as the console shows them.
TEST(RunE2E, AReportThatCouldNotExitsThreeWithItsAnswerPrinted) {
    Board board;
    const struct {
        const char* command;
        const char* missing;  // a file of the board taken away first, or nullptr
        const char* answer;
    } cases[] = {
        {"'busyhour 9'", nullptr, "File not found at UTIL://busyhour. Command aborted."},
        {"'user nobody'", nullptr, "User not found"},
        {"'list nosuchtopic'", nullptr, "LIST: Topic \"NOSUCHTOPIC\" not found."},
        {"list", "listbase.kx", "Listbase not found."},
        {"mstat", "stat/areacfg4.dat", "areacfg4.dat\" for \"rb\"."},
    };
    for (const auto& c : cases) {
        if (c.missing)
            std::rename(board.path(c.missing).c_str(), board.path("taken.away").c_str());
        RunResult r = ambro(board, std::string("--run ") + c.command + " --color=never");
        EXPECT_EQ(r.code, 3) << c.command << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.answer), std::string::npos) << c.command << "\n" << r.out;
        if (c.missing)
            std::rename(board.path("taken.away").c_str(), board.path(c.missing).c_str());
    }
    for (const char* done : {"'busyhour 1'", "'user pekka routa'", "list", "'list topic'", "mstat"})
        EXPECT_EQ(ambro(board, std::string("--run ") + done).code, 0) << done;
}

// The log file is the board's CP437; `log` and `blog` print it in the encoding of
// the SysOp's terminal: UTF-8 in a UTF-8 locale (and in plain C, where the terminal
// is taken for UTF-8 too), the locale's own letters and plain stand-ins in Latin-1.
TEST(RunE2E, TheLogPrintsInTheLocalesEncoding) {
    Board board;
    writeBytes(board.path("kx.log"), "270103 12:00 J\x94r\x94 \xC4\xC4 Caf\x82 \xB3\r\n");
    const std::string utf8 =
        "12:00 J\xC3\xB6r\xC3\xB6 \xE2\x94\x80\xE2\x94\x80 Caf\xC3\xA9 \xE2\x94\x82";
    struct Case {
        std::string env;
        std::string shows;
    };
    std::vector<Case> cases = {{"LC_ALL=C.UTF-8", utf8}, {"LC_ALL=C", utf8}};
    const std::string locales = board.path("locales");
    if (runCommand("mkdir -p '" + locales + "' && localedef -c -i en_US -f ISO-8859-1 '" + locales +
                   "/en_US.ISO-8859-1' >/dev/null 2>&1") == 0)
        cases.push_back(
            {"LOCPATH=" + locales + " LC_ALL=en_US.ISO-8859-1", "12:00 J\xF6r\xF6 -- Caf\xE9 |"});
    else
        ADD_FAILURE() << "no Latin-1 locale could be made: localedef failed";
    for (const Case& c : cases) {
        for (const char* command : {"log", "blog"}) {
            RunResult r = ambro(board, std::string("--run ") + command + " --color=never", c.env);
            EXPECT_EQ(r.code, 0) << c.env << " " << command << "\n" << r.err;
            EXPECT_NE(r.out.find(c.shows), std::string::npos) << c.env << " " << command << "\n"
                                                              << r.out;
        }
    }
}

// A topic list saved by a Linux editor is UTF-8: `list äpple` typed in a UTF-8
// terminal finds its topic, and the answer is the same as from the CP437 twin.
TEST(RunE2E, AUtf8ListbaseAnswersAsItsCp437Twin) {
    Board board;
    const std::string utf8 =
        ":\xC3\x84pple:hedelm\xC3\xA4t\r\nSm\xC3\xB6rg\xC3\xA5s \xE2\x80\x93 \xE2\x94\x80\r\n:Muut\r\nx\r\n";
    const std::string cp437 = ":\x8Epple:hedelm\x84t\r\nSm\x94rg\x86s ? \xC4\r\n:Muut\r\nx\r\n";
    std::string shown[2];
    for (int i = 0; i < 2; i++) {
        writeBytes(board.path("listbase.kx"), i == 0 ? utf8 : cp437);
        RunResult r = ambro(board, "--run 'list \xC3\xA4pple' --color=never", "LC_ALL=C.UTF-8");
        EXPECT_EQ(r.code, 0) << r.out << r.err;
        shown[i] = r.out;
    }
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_NE(
        shown[0].find(
            ":\xC3\x84pple:hedelm\xC3\xA4t\n*Kestrix* Sm\xC3\xB6rg\xC3\xA5s ? \xE2\x94\x80\n"),
        std::string::npos)
        << shown[0];
}

// LOG and BLOG over a log of many screenfuls, as a script reads them: every line
// once, in order (the listing's own line with them), CP437 letters in UTF-8, the
// CR of each line break and trailing blanks left out, empty lines kept, and a line
// wider than the output's 300 columns in two rows, near either end.
TEST(RunE2E, LogAndBlogPrintEveryLineOfALongLog) {
    Board board;
    constexpr size_t width = 300;
    const std::string wide = std::string(width, 'W') + std::string(100, 'w');
    std::string log = "240309 00:00 the first line \x82\r\n";
    for (int k = 1; k < 3000; k++)
        log += k == 3 || k == 2996 ? wide + "\r\n"
               : k % 50 == 0       ? std::string(k % 100 == 0 ? "\r\n" : "   \r\n")
                                   : "240309 10:" + std::to_string(10 + k % 50) + " line " +
                                   std::to_string(k) + " J\x94r\x94 \xC4\xC4" +
                                   std::string(static_cast<size_t>(k % 7), ' ') + "\r\n";
    const struct {
        const char* args;
        bool backwards;
    } cases[] = {
        {"--run log --color=never", false},
        {"--run blog --color=never", true},
        {"--run log --color=always", false},
        {"--run blog --color=always", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        writeBytes(board.path("kx.log"), log);
        RunResult r = ambro(board, c.args, "LC_ALL=C.UTF-8 KX_CLOCK='2027-01-03 12:00:00'");
        EXPECT_EQ(r.code, 0) << r.err;
        // The file as it is after the run, with the listing's own line at its end.
        std::vector<std::string> lines;
        const std::string after = readBytes(board.path("kx.log"));
        for (size_t at = 0, lf; (lf = after.find("\r\n", at)) != std::string::npos; at = lf + 2)
            lines.push_back(after.substr(at, lf - at));
        ASSERT_EQ(lines.size(), 3001u);
        EXPECT_EQ(lines.back().substr(6), " 12:00 Log viewed by local");
        if (c.backwards)
            std::reverse(lines.begin(), lines.end());
        std::string expected;
        for (const std::string& line : lines)
            for (size_t at = 0; at == 0 || at < line.size(); at += width) {
                std::string row = cp437ToUtf8(line.substr(at, width));
                row.erase(row.find_last_not_of(' ') + 1);
                expected += row + "\n";
            }
        EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes against " << expected.size();
    }
}
