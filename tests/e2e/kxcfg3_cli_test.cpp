// kxcfg3 from a script: --help, --version, refused arguments, and --set / --dump /
// --load on a board made by bbsim, with the robot reading what was saved; a
// board's whole configuration kept as text, and what the command-line forms refuse
// or leave alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include "common/config.h"
#include "common/startdir.h"
#include "common/version.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "robot/configload.h"
#include "support/e2e.h"

namespace {

// Runs the programs as child processes and judges them by exit code, the two output streams kept
// apart, and the bytes left on disk. A test starts from a fresh Board or TempDir, calls run()
// directly or through kxcfg3(), and compares kxcfg3.000 with a copy read beforehand. Exit code 0
// means done, 1 a refused value or file, 2 a command line that was not understood. Where the
// robot's view matters, the test either starts ambro in the same directory or calls LoadConfig()
// in its own process, which fills the global cfg.
struct Ran {
    // Stays -1 unless the command exits normally, so a crash cannot pass for one of the expected
    // codes 0, 1 and 2.
    int code = -1;
    std::string out, err;
};

// Wraps a word in single quotes for the shell, so blanks, backslashes and # reach the program
// untouched. A single quote inside has to close the quoting, add an escaped quote and open it
// again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A program run in dir, standard input from `input` (a file).
Ran run(const std::string& dir, const std::string& program, const std::vector<std::string>& args,
        const std::string& input = "/dev/null") {
    Ran r;
    // Standard error goes to a file of its own because runCommand hands back one stream in r.out.
    // The redirection takes effect after the cd, so dir must be an absolute path; a relative input
    // name would be looked up inside dir.
    const std::string errFile = dir + "/cli.err";
    // The cd lets tests pass bare names such as dump.txt and makes the program find the kxcfg3.000
    // of that directory. With && the program is not started in the wrong place when the cd fails.
    std::string cmd = "cd " + quoted(dir) + " && " + testBinary(program);
    for (const std::string& a : args)
        cmd += " " + quoted(a);
    const int status = runCommand(cmd + " 2>" + quoted(errFile) + " <" + quoted(input), &r.out);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readBytes(errFile);
    // Removed once read, so the directory holds just what the program itself left there.
    std::remove(errFile.c_str());
    return r;
}

// Standard input is /dev/null here; a test of --load - has to call run() with an input file.
Ran kxcfg3(const Board& b, const std::vector<std::string>& args) {
    return run(b.dir.path(), "kxcfg3", args);
}

// stat() follows symbolic links, so a link to a directory counts as one; a missing path gives
// false.
bool isDir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Kxcfg3CliE2E, HelpVersionAndRefusedArgumentsNeedNoTerminal) {
    Board board;
    Ran help = kxcfg3(board, {"--help"});
    EXPECT_EQ(help.code, 0);
    // rfind with position 0 can match at the very start alone, which makes it a prefix test. The
    // same form is used for other messages below.
    EXPECT_EQ(help.out.rfind("Usage: kxcfg3", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--set NAME=VALUE"), std::string::npos);
    // The three programs name the one version in the same form, so a script can
    // read any of them alike.
    for (const char* program : {"kxcfg3", "ambro", "bbsim"}) {
        Ran version = run(board.dir.path(), program, {"--version"});
        EXPECT_EQ(version.code, 0) << program;
        EXPECT_EQ(version.out, std::string(program) + " (Kestrix/2) " + kxVersionNumber + "\n");
        EXPECT_EQ(version.err, "") << program;
    }

    // Read once before the loop: none of the refused command lines may touch the file, so a single
    // comparison after the last of them covers them all.
    const std::string before = readBytes(board.path("kxcfg3.000"));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--frobnicate"}, {"--lod"}, {"-x"}, {"--set"}}) {
        // An unknown long option, a misspelled --load, an unknown short option and a --set without
        // its NAME=VALUE all end in code 2 with nothing on standard output, so a script that
        // captures the output gets no half answer.
        Ran bad = kxcfg3(board, args);
        EXPECT_EQ(bad.code, 2) << args[0];
        EXPECT_TRUE(bad.out.empty()) << args[0];
        EXPECT_NE(bad.err.find("Try \"kxcfg3 --help\"."), std::string::npos) << bad.err;
    }
    EXPECT_NE(kxcfg3(board, {"--frobnicate"}).err.find("unknown option --frobnicate"),
              std::string::npos);
    EXPECT_EQ(readBytes(board.path("kxcfg3.000")), before);
}

// What kxcfg3 says on standard error is UTF-8, as it reads its values, one message
// a line: a refused character as typed, each load problem on its own line.
TEST(Kxcfg3CliE2E, MessagesShowTheirCharactersAsTypedOneALine) {
    Board board;
    Ran refused = kxcfg3(board, {"--set", "workDir=/tmp/\xC3\xA2"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(
        refused.err,
        "kxcfg3: workDir: \"\xC3\xA2\" is not allowed here (letters, digits and & - . / : @ [ ] ^ _); "
        "nothing saved.\n");

    // A damaged file is refused in one line; the command-line forms never look at
    // melody.kx, so its fault is not said beside it.
    writeBytes(board.path("kxcfg3.000"), std::string("\x00\x00\x50"
                                                     "abc",
                                                     6));
    // A directory in the place of melody.kx cannot be opened as a file, which would give a second
    // message if the program tried. The old file has to go first, since mkdir fails on a name that
    // exists.
    unlink(board.path("melody.kx").c_str());
    ASSERT_EQ(mkdir(board.path("melody.kx").c_str(), 0755), 0);
    Ran dump = kxcfg3(board, {"--dump"});
    EXPECT_EQ(dump.code, 1);
    const std::vector<std::string> lines = splitLines(dump.err, "\n");
    // Exactly one line: a second message, about melody.kx or anything else, would add an entry
    // here.
    ASSERT_EQ(lines.size(), 1u) << dump.err;
    EXPECT_EQ(lines[0].rfind("kxcfg3: Configuration file ", 0), 0u) << dump.err;
    EXPECT_NE(lines[0].find("; nothing done."), std::string::npos) << dump.err;
    EXPECT_EQ(dump.err.find("melody.kx"), std::string::npos) << dump.err;
}

TEST(Kxcfg3CliE2E, SetThenDumpAndTheRobotAnswersWithTheNewNick) {
    Board board;
    // One run changes seven values of different kinds: switches, a number, texts, a path, a date
    // name and a command. The path is given with a backslash and without its last slash, to be put
    // into the stored form.
    Ran set = kxcfg3(board, {"--set", "robotMode=off", "robotNode=2", "robotNick=Ann",
                             "workDir=" + board.path("kx\\spool"), "robotRealName=Zoë Robot",
                             "dateNames.mon.long=Maanantai", "commandEnabled.stat=off"});
    ASSERT_EQ(set.code, 0) << set.err;
    // The note quotes the path with the backslash already turned into a slash, so the change it
    // reports is the added slash at the end.
    EXPECT_NE(set.err.find("workDir: \"" + board.path("kx/spool") + "\" became \"" +
                           board.path("kx/spool/") + "\""),
              std::string::npos)
        << set.err;
    EXPECT_TRUE(isDir(board.path("kx/spool"))) << "the save makes the directories it names";

    Ran dump = kxcfg3(board, {"--dump"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    // The line breaks on both sides make this a whole-line match, so "robotNode = 2" would not be
    // found in "robotNode = 20". The extra break in front of the dump lets its first line match
    // too. commandEnabled.who was not set and must still be on.
    for (const std::string line :
         {"robotMode = off", "robotNode = 2", "robotNick = Ann", "robotRealName = Zoë Robot",
          "dateNames.mon.long = Maanantai", "commandEnabled.stat = off", "commandEnabled.who = on"})
        EXPECT_NE(("\n" + dump.out).find("\n" + line + "\n"), std::string::npos) << line;
    EXPECT_NE(dump.out.find("\nworkDir = " + board.path("kx/spool/") + "\n"), std::string::npos);

    // LoadConfig() reads from the start directory, which is shared by the whole test process. It
    // is put back before the ASSERT, because a failing ASSERT leaves the test at once and later
    // tests would inherit this board's directory.
    const std::string saved = startDirectory();
    setStartDirectory(board.dir.path());
    std::optional<ConfigRefusal> refused = LoadConfig();
    setStartDirectory(saved);
    ASSERT_FALSE(refused) << refused->text;
    EXPECT_EQ(cfg.robotNode, 2);
    // The ë typed as two UTF-8 bytes is the single byte 0x89 in code page 437.
    EXPECT_EQ(cfg.robotRealName, "Zo\x89 Robot") << "stored as code page 437";
    // Index 26 is the command named stat. SYSSTAT is its neighbour at 27 and stays enabled, which
    // the run of ambro below depends on.
    EXPECT_FALSE(cfg.commandEnabled[26]);

    Ran answer = run(board.dir.path(), "ambro", {"--run", "sysstat"});
    EXPECT_EQ(answer.code, 0) << answer.err;
    EXPECT_EQ(answer.out.rfind("*Ann* System uptime is ", 0), 0u) << answer.out;
}

// A dump given back with --load saves the same bytes: the dump's form is what
// --load reads, blanks at a value's ends included.
TEST(Kxcfg3CliE2E, ADumpGivenBackToLoadSavesTheSameFile) {
    Board board;
    // The value with blanks at both ends needs quotes in the dump to survive, and the Finnish name
    // has to go from UTF-8 to code page 437 and back without loss.
    ASSERT_EQ(
        kxcfg3(board, {"--set", "robotMode=off", "ratioText.3=  spaced  ", "smsOrigin=Äkäslompolo"})
            .code,
        0);
    const std::string before = readBytes(board.path("kxcfg3.000"));
    Ran dump = kxcfg3(board, {"--dump"});
    EXPECT_NE(dump.out.find("\nratioText.3 = \"  spaced  \"\n"), std::string::npos) << dump.out;
    writeBytes(board.path("dump.txt"), dump.out);
    // With the old file gone, equal bytes afterwards can come from the text alone and not from a
    // load that left the file as it was.
    std::remove(board.path("kxcfg3.000").c_str());
    Ran load = kxcfg3(board, {"--load", "dump.txt"});
    ASSERT_EQ(load.code, 0) << load.err;
    EXPECT_EQ(readBytes(board.path("kxcfg3.000")), before);
    EXPECT_EQ(kxcfg3(board, {"--dump"}).out, dump.out);
}

TEST(Kxcfg3CliE2E, ARefusedChangeSavesNothing) {
    Board board;
    const std::string before = readBytes(board.path("kxcfg3.000"));
    // The first two changes are valid and come before the bad one, so this shows that values are
    // checked before the file is written. The message names the first character that is refused,
    // the f of "fast".
    Ran r = kxcfg3(board, {"--set", "robotMode=off", "robotNick=Ann", "nodemsgPollMs=fast"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "kxcfg3: nodemsgPollMs: \"f\" is not allowed here (digits only); nothing saved.\n");
    EXPECT_EQ(readBytes(board.path("kxcfg3.000")), before);
}

// Every field away from its default, as the configuration program saves it. The
// SYSSTAT command stays enabled, for the robot to answer.
void everyFieldChanged(const Board& board) {
    // A load reports directories that do not exist on standard error, as the edited-text test
    // below shows. These are made beforehand because the whole-file test expects that stream to be
    // empty.
    for (const char* d : {"kxwork", "quarantine", "logs"})
        mkdir(board.path(d).c_str(), 0777);
    Board::configure(board.dir.path(), [&board](Config& c) {
        c.workDir = board.path("kxwork/");
        c.logFile = board.path("logs/robot.log");
        c.virusDir = board.path("quarantine/");
        c.lcBulletinFile = board.path("text/lastcall");
        c.lcOldBulletinFile = board.path("text/lastcall.old");
        c.robotNick = "Robbie";
        // Config holds code page 437 bytes, so text written here in UTF-8 must be converted before
        // it is stored.
        c.robotRealName = utf8ToCp437("Zoë Robot");
        // These three need quoting in the dump for different reasons: blanks in front, blanks at
        // the end, and characters that must themselves be escaped inside quotes.
        c.ratioText[1] = "  ratio, leading blanks";
        c.ratioText[2] = "trailing blanks  ";
        c.ratioText[3] = "\"quoted\" and \\ back";
        // The control character cannot stand in the dump as it is; it is written there as the four
        // characters \x01.
        c.welcomeText = "Hi @nick \x01 smile";
        c.defaultYell = "+CDEp";
        c.robotNode = 3;
        c.robotSpeed = 9600;
        c.nodemsgPollMs = 250;
        c.kbdPollNormalMs = 50;
        c.kbdPollIdleMs = 3000;
        c.lcShowToNode = 5;
        for (bool* on : {&c.fullmoonStatus, &c.hideLocalUsers, &c.useAnsi, &c.nodeLeds,
                         &c.nonStdDescriptions, &c.emulateYellBug})
            *on = true;
        for (bool* off : {&c.showYellTune, &c.robotMode, &c.lcEnabled, &c.lcAutoReset,
                          &c.lcShortList, &c.smsSelectSender, &c.smsAdjustClock})
            *off = false;
        // The arrays of names and commands are filled from index 1. Two letters and an x differ
        // from the default name: dateNames[4], "February", becomes "Fex".
        for (size_t k = 1; k <= 38; k++)
            c.dateNames[k] = c.dateNames[k].substr(0, 2) + "x";
        // Assigns the result of the comparison, so 27 is on and the other 32 are off.
        for (size_t k = 1; k <= 33; k++)
            c.commandEnabled[k] = k == 27;  // SYSSTAT
        c.smsCentre = "0401234567";
        c.smsSender = "0501234567";
        c.smsOrigin = utf8ToCp437(" Äkäs SMS ");
        c.smsCost = 7;
        c.bbbsNodeCfg = 2;
    });
}

TEST(Kxcfg3TextE2E, AWholeFileDumpedAndLoadedIntoAnEmptyDirectoryIsTheSameFile) {
    Board board;
    everyFieldChanged(board);
    const std::string original = readBytes(board.path("kxcfg3.000"));
    Ran dump = run(board.dir.path(), "kxcfg3", {"--dump"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_EQ(dump.err, "");
    // A sample of the forms a dumped value can take: plain, quoted, escaped, on and off.
    // nonStdDescriptions is listed without further ado, although the screen editor shows that
    // toggle only when started with its expert argument.
    for (const std::string line :
         {"robotRealName = Zoë Robot", "ratioText.1 = \"  ratio, leading blanks\"",
          "ratioText.3 = \"\\\"quoted\\\" and \\\\ back\"",
          "welcomeText = \"Hi @nick \\x01 smile\"", "smsOrigin = \" Äkäs SMS \"",
          "nonStdDescriptions = on", "lcShortList = off", "bbbsNodeCfg = 2",
          "commandEnabled.33 = off", "robotMode = off"})
        EXPECT_NE(dump.out.find("\n" + line + "\n"), std::string::npos) << line;

    // No kxcfg3.000 exists here, so a field missing from the text would fall back to its default
    // and the bytes would differ. The work, log and quarantine paths still point into the board,
    // which therefore has to outlive these runs.
    TempDir empty;
    writeBytes(empty / "board.txt", dump.out);
    Ran load = run(empty.path(), "kxcfg3", {"--load", "board.txt"});
    ASSERT_EQ(load.code, 0) << load.err;
    EXPECT_EQ(load.err, "");
    EXPECT_EQ(readBytes(empty / "kxcfg3.000"), original);
    EXPECT_EQ(run(empty.path(), "kxcfg3", {"--dump"}).out, dump.out);
    EXPECT_FALSE(fileExists(empty / "melody.kx")) << "the command-line forms leave melody.kx alone";

    Ran answer = run(empty.path(), "ambro", {"--run", "sysstat"});
    EXPECT_EQ(answer.code, 0) << answer.err;
    EXPECT_NE(answer.out.find("Robbie"), std::string::npos) << answer.out;
    EXPECT_NE(answer.out.find("System uptime is "), std::string::npos) << answer.out;
}

// Edited as a SysOp edits a file kept in git: a line changed, a comment taken
// away; read from standard input.
TEST(Kxcfg3TextE2E, AnEditedTextFromStandardInputIsApplied) {
    Board board;
    std::string text = run(board.dir.path(), "kxcfg3", {"--dump"}).out;
    // A field that is not set appears in the dump as a comment showing its default. Taking away
    // the # sets it.
    const size_t at = text.find("\n# lcOldBulletinFile = \"\"\n");
    ASSERT_NE(at, std::string::npos) << text;
    // 26 is the length of the text searched for, both line breaks included, and the replacement
    // puts them back. The blanks in front and behind and the missing ones around = are deliberate:
    // the final dump shows the value without them.
    text.replace(at, 26, "\n  lcOldBulletinFile=" + board.path("old/bull.old") + "   \n");
    const size_t speed = text.find("\nrobotSpeed = 0\n");
    ASSERT_NE(speed, std::string::npos);
    // A # after a value does not start a comment; "1  # net" as a whole is taken as the value and
    // refused.
    text.replace(speed, 16, "\nrobotSpeed = 1  # net\n");
    writeBytes(board.path("edited.txt"), text);
    Ran refused = run(board.dir.path(), "kxcfg3", {"--load", "-"}, board.path("edited.txt"));
    EXPECT_EQ(refused.code, 1);
    const int line =
        static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(speed), '\n')) +
        2;
    EXPECT_EQ(refused.err,
              "kxcfg3: standard input: line " + std::to_string(line) +
                  ": robotSpeed: \"1  # net\" is not a number of digits; nothing saved.\n");

    // Removes the remark and its two blanks; 21 is the length of the text from robotSpeed to net.
    text.replace(text.find("robotSpeed = 1  # net"), 21, "robotSpeed = 1");
    writeBytes(board.path("edited.txt"), text);
    const std::string before = readBytes(board.path("kxcfg3.000"));
    Ran listed = run(board.dir.path(), "kxcfg3", {"--load", "-"}, board.path("edited.txt"));
    ASSERT_EQ(listed.code, 0) << listed.err;
    // A missing directory is a notice and not a refusal: the code is 0 and the file is written,
    // but the directory is not made.
    EXPECT_NE(listed.err.find("directory \"" + board.path("old") +
                              "\" does not exist (--make-dirs makes it)"),
              std::string::npos)
        << listed.err;
    EXPECT_FALSE(isDir(board.path("old")));
    EXPECT_NE(readBytes(board.path("kxcfg3.000")), before);
    // The same text once more, now with the file name joined to --load by = and with --make-dirs,
    // which is what brings the directory into being.
    Ran made = run(board.dir.path(), "kxcfg3", {"--load=edited.txt", "--make-dirs"});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_TRUE(isDir(board.path("old")));
    const std::string dump = run(board.dir.path(), "kxcfg3", {"--dump"}).out;
    EXPECT_NE(dump.find("\nlcOldBulletinFile = " + board.path("old/bull.old") + "\n"),
              std::string::npos);
    EXPECT_NE(dump.find("\nrobotSpeed = 1\n"), std::string::npos);
}

// A kxcfg3.000 that cannot be read whole is not the defaults: --dump and --set
// refuse it and change nothing on the board.
TEST(Kxcfg3TextE2E, TheCommandLineFormsRefuseADamagedFile) {
    struct Case {
        const char* what;
        bool directory;
    };
    for (const Case c : {Case{"cut short", false}, Case{"a directory", true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.directory) {
            ASSERT_EQ(mkdir((dir / "kxcfg3.000").c_str(), 0777), 0);
        } else {
            // The second item holds 14 characters, so cutting 5 bytes falls inside it and leaves
            // the first item whole. A reader that kept what it could would end up with a
            // believable but incomplete configuration.
            std::string bytes;
            WriteConfigItem(bytes, 3, "Robbie");
            WriteConfigItem(bytes, 8, "A welcome text");
            bytes.resize(bytes.size() - 5);
            writeBytes(dir / "kxcfg3.000", bytes);
        }
        // A directory has no bytes to compare, so that case skips the comparison below.
        const std::string before = c.directory ? "" : readBytes(dir / "kxcfg3.000");
        for (const std::vector<std::string>& args :
             std::vector<std::vector<std::string>>{{"--dump"}, {"--set", "robotSpeed=1"}}) {
            Ran r = run(dir.path(), "kxcfg3", args);
            EXPECT_EQ(r.code, 1) << args[0];
            EXPECT_EQ(r.out, "") << args[0];
            EXPECT_NE(r.err.find(c.directory ? "is not a file; nothing done."
                                             : "is damaged at byte 10; nothing done."),
                      std::string::npos)
                << r.err;
            if (!c.directory) {
                EXPECT_EQ(readBytes(dir / "kxcfg3.000"), before) << args[0];
            }
            // The refusal has to come before any of the side effects of a normal start, so neither
            // a work directory nor a melody file may appear.
            EXPECT_FALSE(isDir(dir / "work")) << args[0];
            EXPECT_FALSE(fileExists(dir / "melody.kx")) << args[0];
        }
    }
}

TEST(Kxcfg3TextE2E, TheCommandLineFormsLeaveTheMelodyFileAlone) {
    Board board;
    // A comment, odd blanks, CR LF line ends and a word that is no plain note: rewriting the file
    // in a tidier form would show up in the byte comparison.
    const std::string melodies = "; my tunes\r\n  c d e xyz\r\n";
    writeBytes(board.path("melody.kx"), melodies);
    EXPECT_EQ(run(board.dir.path(), "kxcfg3", {"--dump"}).code, 0);
    EXPECT_EQ(run(board.dir.path(), "kxcfg3", {"--set", "robotSpeed=1"}).code, 0);
    EXPECT_EQ(readBytes(board.path("melody.kx")), melodies);
}

TEST(Kxcfg3TextE2E, SetWithAnEmptyValueKeepsTheDefaultAndSaysSo) {
    Board board;
    // Stores a value first, so that the empty one has something to take away.
    ASSERT_EQ(run(board.dir.path(), "kxcfg3", {"--set", "welcomeText=Howdy"}).code, 0);
    Ran r = run(board.dir.path(), "kxcfg3", {"--set", "welcomeText="});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "kxcfg3: welcomeText: empty, so not stored; its default comes back\n");
    const std::string dump = run(board.dir.path(), "kxcfg3", {"--dump"}).out;
    // Back in the form of an unset field, a comment with the default, its @ words not replaced.
    EXPECT_NE(dump.find("\n# welcomeText = Hello @nick! I'll serve you on node @ambronode.\n"),
              std::string::npos)
        << dump;
}

}  // namespace

// A work directory among BBBS's files or the system's is refused with the directory
// it collides with, however it is spelled, and the file stays as it was; one of the
// robot's own is taken.
TEST(Kxcfg3CliE2E, AWorkDirectoryAmongTheBoardsFilesIsRefused) {
    Board board;
    // A second name for the statistics directory, to show that links are resolved before the
    // comparison.
    ASSERT_EQ(symlink(board.path("stat").c_str(), board.path("statlink").c_str()), 0);
    const std::string before = readBytes(board.path("kxcfg3.000"));
    const std::string stat = "the BBBS statistics directory \"" + board.path("stat/") + "\"";
    // Each row pairs a work directory with a part of the message it must give. The first four
    // spell the same directory plainly, through .., relative to the board and through the link,
    // and are answered with the one resolved path. The later rows cover a directory inside a BBBS
    // one, the board itself, which contains the BBBS directory, and system directories.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {board.path("stat/"), stat},
        {board.path("stat/../stat"), stat},
        {"stat/", stat},
        {board.path("statlink/"), stat},
        {board.path("stat/work/"), "lies inside " + stat},
        {board.path("upload/"), "the BBBS upload directory"},
        {board.path("node/"), "the BBBS node directory"},
        {board.path("text/"), "the BBBS text directory"},
        {board.path("bbbs/work/"), "lies inside the BBBS directory"},
        {board.path(""), "holds the BBBS directory"},
        {"/", "is the root directory"},
        {"/root/", "is the home directory \"/root/\""},
    };
    for (const auto& [work, says] : refused) {
        SCOPED_TRACE(work);
        // welcomeText is valid and given first; the unchanged file shows that it is not saved on
        // its own.
        Ran r = kxcfg3(board, {"--set", "welcomeText=Hello", "workDir=" + work});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; nothing saved."), std::string::npos) << r.err;
        EXPECT_EQ(readBytes(board.path("kxcfg3.000")), before);
    }
    // Lying under the board's own directory is no reason for refusal, as long as the path neither
    // is, contains nor lies inside one of the BBBS directories.
    Ran ok = kxcfg3(board, {"--set", "workDir=" + board.path("scratch/work/")});
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_NE(kxcfg3(board, {"--dump"}).out.find("workDir = " + board.path("scratch/work/") + "\n"),
              std::string::npos);
}
