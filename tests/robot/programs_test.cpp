/*
 * Checks how the robot turns a command line into a program call, runs it and shows its output.
 * Macros such as %p are first replaced, either within one line or word by word, and the words are
 * then run as a child process whose output lands on the screen. The children are mostly small
 * scripts in the test's own directory, some of them posing as tmux or a terminal emulator and
 * found through a changed PATH. Environment variables belong to the whole process, so EnvVar has
 * to put them back at the end of its scope.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "robot/scanboard.h"
#include "robot/programs.h"
#include "support/eventually.h"

namespace {

// Ending each row with a newline lets a search tie a text to the start and end of a row, as
// "\na.txt   done\n" does.
std::string screenText() {
    std::string out;
    for (int r = 1; r <= 25; r++)
        out += screenLine(r) + "\n";
    return out;
}

// Sets an environment variable for one test and gives the old value back.
struct EnvVar {
    std::string name;
    std::string old;
    // Tells a variable that was not set from one set to an empty text, which old alone could not.
    bool had;
    // A null value removes the variable for the scope. The old text is copied before the change,
    // because setenv and unsetenv may invalidate what getenv returned.
    EnvVar(const std::string& n, const char* value) : name(n) {
        const char* o = std::getenv(n.c_str());
        had = o != nullptr;
        if (had)
            old = o;
        if (value)
            setenv(n.c_str(), value, 1);
        else
            unsetenv(n.c_str());
    }
    ~EnvVar() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

}  // namespace

TEST(MacroReplacement, LeftToRightWithoutExpandingItsOwnValue) {
    struct Case {
        const char* text;
        const char* search;
        const char* repl;
        const char* out;
    };
    // In "aaa" each of the three letters is replaced once, giving six; searching the inserted text
    // again would never end. An empty search text matches everywhere without moving on, so the
    // text is returned as it is.
    const Case cases[] = {
        {"a%pb%p", "%p", "X", "aXbX"},
        // The scan goes on after the value.
        {"%p", "%p", "[%p]", "[%p]"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"none", "%p", "X", "none"},
        {"abc", "", "X", "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.search, c.repl), c.out) << c.text;
}

using Programs = ScanBoard;

TEST_F(Programs, MacrosAreReplacedInTheirOrder) {
    // %c takes its value from COMSPEC, which is fixed here so that the result does not depend on
    // the machine.
    EnvVar comspec("COMSPEC", "/bin/bash");
    const std::string up = dir / "up/";
    struct Case {
        const char* line;
        std::string out;
    };
    const Case cases[] = {
        {"unzip -o %p %f", "unzip -o " + up + "a.zip *.*"},
        {"x %F %d %D %c", "x * *.* * /bin/bash"},
        {"%e[0m%r", "\x1b[0m\r"},
        {"%x %P %%p", "%x %P %" + up + "a.zip"},  // unknown and capital letters stay
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandCommandMacros(c.line, "a.zip"), c.out) << c.line;
    // A name holding "%p" is not expanded again by the macro that inserted it; a
    // later macro of the table replaces what the name holds in its turn.
    EXPECT_EQ(ExpandCommandMacros("x %p", "%p.zip"), "x " + up + "%p.zip");
    // %p first gives "%f.zip" behind the directory, then the later %f turns the inserted letters
    // into "*.*", hence "*.*.zip".
    EXPECT_EQ(ExpandCommandMacros("x %p", "%f.zip"), "x " + up + "*.*.zip");
    // 250 letters and three times "*.*" would make 259 characters; the single line is cut at 255.
    EXPECT_EQ(ExpandCommandMacros(std::string(250, 'a') + "%f%f%f", "a").size(), 255u);
}

TEST_F(Programs, EveryMacroValueStaysOneWord) {
    const std::string up = dir / "up/";
    // The line is split before the macros are replaced, so the blank in the file name does not
    // make a further argument. The double blank after unzip gives no empty word either.
    auto w = expandCommandWords("unzip  -o %p %f", "my file %p.zip");
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0], "unzip");
    EXPECT_EQ(w[2], up + "my file %p.zip");
    EXPECT_EQ(w[3], "*.*");
    std::string deep(300, 'd');
    bbbs.bbbsUploadTmpDir = "/" + deep + "/";
    EXPECT_EQ(expandCommandWords("x %p", "a.zip")[1], "/" + deep + "/a.zip");  // never cut
    EXPECT_EQ(splitCommandLine("scanner").size(), 1u);
}

TEST_F(Programs, ARelativeUploadDirectoryBecomesAbsolute) {
    bbbs.bbbsUploadTmpDir = "up/";
    // A child started in the work directory would look for a relative name there, so the path has
    // to be complete beforehand.
    EXPECT_EQ(uploadPath("a.zip"), dir / "up/a.zip");
}

TEST_F(Programs, AChildsExitCodeAndOutputShowOnTheConsole) {
    // The script prints what must not reach the screen raw: an escape sequence, a backquote,
    // carriage returns and a tab. Each return starts the row again, so the percentages vanish, and
    // the tab after the five characters of "a.txt" fills up to column 8 with three blanks.
    writeScript(dir / "fake13", "echo \"scanning $1\"\nprintf 'bad \\033[2J`4x\\n'\n"
                                "printf 'a.txt 10%%\\ra.txt 99%%\\ra.txt\\tdone\\r\\n'\nexit 13\n");
    EXPECT_EQ(RunProgram({dir / "fake13", "*.*"}), 13);
    std::string s = screenText();
    EXPECT_NE(s.find(">>>" + dir / "fake13" + " *.*"), std::string::npos) << s;
    EXPECT_NE(s.find("scanning *.*"), std::string::npos) << s;
    EXPECT_NE(s.find("bad ^[[2J'4x"), std::string::npos) << s;      // no escape, no colour code
    EXPECT_NE(s.find("\na.txt   done\n"), std::string::npos) << s;  // as a terminal shows it
    EXPECT_EQ(s.find("99%"), std::string::npos) << s;
    EXPECT_NE(s.find("Return=13"), std::string::npos) << s;
    EXPECT_EQ(log().find("Return"), std::string::npos);  // not in the log
}

TEST_F(Programs, LongOutputLinesKeepTheConsolesCount) {
    writeScript(dir / "long", "printf '%0200d\\n' 0\n");
    // The count has to follow screen rows and not output lines: with the long line taken as one,
    // it would grow by 3 instead of 5.
    int before = layoutNow().consoleLine;
    EXPECT_EQ(RunProgram({dir / "long"}), 0);
    // ">>>", three rows of the 200 zeros, "Return=0".
    EXPECT_EQ(layoutNow().consoleLine, before + 5);
    EXPECT_NE(screenText().find(std::string(79, '0')), std::string::npos) << screenText();
}

TEST_F(Programs, AProgramThatCannotStartGivesMinusOne) {
    EXPECT_EQ(RunProgram({dir / "missing"}), -1);
    EXPECT_NE(screenText().find("Execution error #2"), std::string::npos);
    // A child ended by a signal has no exit code, so it gives -1 like one that never started. The
    // screen keeps them apart: here "Return=-1", above an execution error.
    writeScript(dir / "killed", "kill -9 $$\n");
    EXPECT_EQ(RunProgram({dir / "killed"}), -1);
    EXPECT_NE(screenText().find("Return=-1"), std::string::npos);
}

TEST_F(Programs, AHangingChildDoesNotKeepTheRobotFromEnding) {
    // RunProgram blocks this thread, so another one has to set the flag. The limit of five seconds
    // is far below the child's 30, so the test passes only if the wait is broken off.
    std::thread quitter([] {
        usleep(200000);
        quitFlag = true;
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunProgram({"sleep", "30"}), -1);
    quitter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(Programs, TheChildRunsInTheWorkDirectoryWhileOursStays) {
    char before[4096];
    // The current directory is shared by the whole process, so the child has to change it for
    // itself and ours must be the same afterwards.
    ASSERT_TRUE(getcwd(before, sizeof before));
    writeScript(dir / "where", "pwd > \"$1\"\n");
    EXPECT_EQ(RunInWorkDirectory({dir / "where", dir / "out"}), 0);
    EXPECT_EQ(readBytes(dir / "out"), inWork("\n"));
    char after[4096];
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(before, after);
    cfg.workDir = dir / "gone/";
    EXPECT_EQ(RunInWorkDirectory({dir / "where", dir / "out"}), -1);
}

TEST_F(Programs, TheShellOpensInANewTmuxWindow) {
    // The bar behind each argument shows where it ends, so "Kestrix shell" is seen to arrive as
    // one.
    writeScript(dir / "tmux", "printf '%s|' \"$@\" > \"" + dir / "tmux.args" + "\"\n");
    // The test's directory comes first, so the script is found before an installed tmux.
    EnvVar path("PATH", (dir.path() + ":/usr/bin:/bin").c_str());
    EnvVar tmux("TMUX", "/tmp/tmux-test,1,0");
    StartSession("/bin/bash", "", "Kestrix shell");
    EXPECT_EQ(readBytes(dir / "tmux.args"),
              "new-window|-n|Kestrix shell|-c|" + dir.path() + "|--|/bin/bash|");
}

TEST_F(Programs, TheShellOnATerminalEmulatorWhenADisplayIsThere) {
    writeScript(dir / "x-terminal-emulator", "printf '%s|' \"$@\" > \"" + dir / "xt.args" + "\"\n");
    EnvVar path("PATH", (dir.path() + ":/usr/bin:/bin").c_str());
    // With TMUX set the window would go to tmux, as in the test above, so it is removed even if
    // the tests themselves run inside tmux.
    EnvVar tmux("TMUX", nullptr);
    EnvVar display("DISPLAY", ":7");
    StartSession("/bin/sh", "", "Kestrix shell");
    (void)eventually([&] { return !readBytes(dir / "xt.args").empty(); }, 5000, 20);
    // The emulator may still be running when StartSession returns, which is why its file is waited
    // for before this check.
    EXPECT_EQ(readBytes(dir / "xt.args"), "-T|Kestrix shell|-e|/bin/sh|");
}

TEST_F(Programs, WithoutTmuxOrDisplayTheLogSaysWhy) {
    // These three variables may be set on the machine that runs the tests, and one left over could
    // open a real window.
    EnvVar tmux("TMUX", nullptr);
    EnvVar display("DISPLAY", nullptr);
    EnvVar wayland("WAYLAND_DISPLAY", nullptr);
    StartSession("/bin/sh", "", "Kestrix shell");
    EXPECT_EQ(logLines(), std::vector<std::string>{
                              "10:30 *** No window for \"Kestrix shell\": not inside tmux, "
                              "and no display with a terminal emulator ***"});
}

TEST_F(Programs, AFailingTmuxIsLogged) {
    writeScript(dir / "tmux", "exit 1\n");
    EnvVar path("PATH", (dir.path() + ":/usr/bin:/bin").c_str());
    EnvVar tmux("TMUX", "/tmp/tmux-test,1,0");
    StartSession("/bin/sh", "", "Kestrix shell");
    EXPECT_EQ(logLines(), std::vector<std::string>{
                              "10:30 *** DosStartSession error #1 at EXTERNAL://execute ***"});
}

TEST(Shell, ComspecThenShellThenBinSh) {
    {
        // The blocks end each pair of variables before the next begins. With both set COMSPEC
        // wins, and without either the fixed path remains.
        EnvVar c("COMSPEC", "/bin/dash");
        EnvVar s("SHELL", "/bin/bash");
        EXPECT_EQ(shellProgram(), "/bin/dash");
    }
    {
        EnvVar c("COMSPEC", nullptr);
        EnvVar s("SHELL", "/bin/bash");
        EXPECT_EQ(shellProgram(), "/bin/bash");
    }
    EnvVar c("COMSPEC", nullptr);
    EnvVar s("SHELL", nullptr);
    EXPECT_EQ(shellProgram(), "/bin/sh");
}
