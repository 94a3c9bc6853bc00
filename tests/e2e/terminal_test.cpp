// The terminal layer on a real pseudo-terminal, through the small termdemo program:
// glyphs, colours, keys, the bell, resizing, the last screen after the end, idling.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/keyboard.h"
#include "support/fixture.h"
#include "support/pty.h"
#include "support/eventually.h"

namespace {

constexpr int timeoutMs = 5000;

class TermDemo : public testing::Test {
protected:
    // Starts termdemo and waits for its first screen.
    void start(int cols = 80, int rows = 25,
               std::vector<std::pair<std::string, std::string>> env = {}) {
        PtyOptions o;
        o.argv = {testBinary("termdemo")};
        o.cols = cols, o.rows = rows;
        o.env = std::move(env);
        std::string err;
        ASSERT_TRUE(pty.start(o, &err)) << err;
    }
    void startAndWait(int cols = 80, int rows = 25,
                      std::vector<std::pair<std::string, std::string>> env = {}) {
        start(cols, rows, std::move(env));
        ASSERT_TRUE(pty.waitForText("keys:", timeoutMs)) << pty.screenText();
    }
    // Runs termdemo with its standard output to a file, quits it and gives what the
    // file then holds: the last screen.
    std::string lastScreenInFile(std::vector<std::pair<std::string, std::string>> env = {}) {
        TempDir dir;
        PtyOptions o;
        o.argv = {"/bin/sh", "-c", "exec '" + testBinary("termdemo") + "' > out.txt"};
        o.workDir = dir.path();
        o.env = std::move(env);
        EXPECT_TRUE(pty.start(o));
        EXPECT_TRUE(pty.waitForText("keys:", timeoutMs)) << pty.screenText();
        pty.sendKeys("q");
        EXPECT_EQ(pty.waitExit(timeoutMs), 0);
        return readBytes(dir / "out.txt");
    }
    bool waitRow(int row, const std::string& text) {
        return pty.waitFor([&] { return pty.rowText(row) == text; }, timeoutMs);
    }

    PtyProgram pty;
};

// The terminal thread's CPU ticks and context switches, from /proc.
struct ThreadUsage {
    long ticks = -1;
    long switches = -1;
};

ThreadUsage terminalThreadUsage(pid_t pid) {
    ThreadUsage u;
    std::string taskDir = "/proc/" + std::to_string(pid) + "/task/";
    DIR* d = opendir(taskDir.c_str());
    if (!d)
        return u;
    while (dirent* e = readdir(d)) {
        std::string dir = taskDir + e->d_name + "/";
        std::ifstream comm(dir + "comm");
        std::string name;
        if (!std::getline(comm, name) || name != "kxterm")
            continue;
        std::ifstream statFile(dir + "stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string f;
        long utime = 0, stime = 0;
        for (int i = 3; fields >> f; i++) {  // field 3 is the state
            if (i == 14)
                utime = std::stol(f);
            if (i == 15) {
                stime = std::stol(f);
                break;
            }
        }
        u.ticks = utime + stime;
        std::ifstream status(dir + "status");
        std::string line;
        long sw = 0;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos)
                sw += std::stol(line.substr(line.find(':') + 1));
        u.switches = sw;
    }
    closedir(d);
    return u;
}

// The process has ended (a zombie not yet waited for), seen without reading its output.
bool endedUnread(pid_t pid, int timeoutMs) {
    return eventually(
        [&] {
        std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(statFile)), {});
        size_t close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
        },
        timeoutMs, 20);
}

}  // namespace

TEST_F(TermDemo, GlyphsAndColoursReachTheTerminal) {
    startAndWait();
    EXPECT_EQ(pty.rowText(1), "glyphs: \u2500\u263A\u00E4\u2588\u2502\u00FC");
    EXPECT_EQ(pty.rowText(2), "yellow on blue blinking red");
    EXPECT_EQ(pty.rowText(3), "grid 80 x 25");
    // PC yellow on blue is bright yellow (11) on blue (4) in the terminal's order.
    EXPECT_EQ(pty.cellFg(2, 1), 11);
    EXPECT_EQ(pty.cellBg(2, 1), 4);
    EXPECT_FALSE(pty.cellBold(2, 1));
    EXPECT_FALSE(pty.cellBlink(2, 1));
    EXPECT_EQ(pty.cellFg(2, 16), 9);  // light red
    EXPECT_EQ(pty.cellBg(2, 16), 0);
    EXPECT_TRUE(pty.cellBlink(2, 16));
    EXPECT_EQ(pty.cellFg(1, 1), 7);  // light grey on black, not the terminal's default
    EXPECT_EQ(pty.cellBg(1, 1), 0);
    // ncurses may send the last cell of the screen after the rest of the frame.
    EXPECT_TRUE(pty.waitFor([&] { return pty.cellChar(25, 80) == U'#'; }, timeoutMs))
        << pty.screenText();
    EXPECT_EQ(pty.cellFg(25, 80), 10);
    EXPECT_EQ(pty.cellBg(25, 80), 2);
}

TEST_F(TermDemo, EightColourTerminalShowsBrightColoursBold) {
    startAndWait(80, 25, {{"TERM", "xterm"}});
    EXPECT_EQ(pty.cellFg(2, 1), 3);  // yellow = brown + bold
    EXPECT_EQ(pty.cellBg(2, 1), 4);
    EXPECT_TRUE(pty.cellBold(2, 1));
    EXPECT_EQ(pty.cellFg(1, 1), 7);
    EXPECT_FALSE(pty.cellBold(1, 1));
}

TEST_F(TermDemo, KeysArriveAsKeyCodesAndCp437) {
    startAndWait();
    struct Case {
        std::string bytes;  // sent as they are, unless key is set
        bool special;
        PtyKey key;
        int expected;
    };
    const Case cases[] = {
        {"\xC3\xBC", false, {}, 0x81},  // u-umlaut typed as UTF-8
        {"", true, PtyKey::Up, keyUp},
        {"", true, PtyKey::Down, keyDown},
        {"", true, PtyKey::Left, keyLeft},
        {"", true, PtyKey::Right, keyRight},
        {"", true, PtyKey::Home, keyHome},
        {"\x1b[A", false, {}, keyUp},     // from a terminal that ignores keypad mode
        {"\x1b[1~", false, {}, keyHome},  // Home as the Linux console sends it
        {"", true, PtyKey::End, keyEnd},
        {"", true, PtyKey::Insert, keyInsert},
        {"", true, PtyKey::Delete, keyDelete},
        {"", true, PtyKey::PageUp, keyPageUp},
        {"", true, PtyKey::PageDown, keyPageDown},
        {"", true, PtyKey::ShiftTab, keyShiftTab},
        {"", true, PtyKey::F1, keyF1},
        {"", true, PtyKey::F2, keyF2},
        {"", true, PtyKey::F10, keyF10},
        {"", true, PtyKey::Backspace, keyBackspace},  // DEL from the terminal
        {"\x08", false, {}, keyBackspace},
        {"", true, PtyKey::Enter, keyEnter},
        {"\n", false, {}, keyEnter},
        {"", true, PtyKey::Tab, keyTab},
        {"\x1A", false, {}, 26},  // Ctrl-Z is a key, not a suspend
        {"\x03", false, {}, 3},   // Ctrl-C is a key, not an interrupt
        {"", true, PtyKey::Escape, keyEscape},
        {"\xE2\x82\xAC"
         "A",
         false,
         {},
         'A'},                              // the euro sign has no CP437 form: dropped
        {"\xE2\x94\x80", false, {}, 0xC4},  // a box-drawing character
    };
    int count = 0;
    for (const Case& c : cases) {
        if (c.special)
            pty.sendKey(c.key);
        else
            pty.sendKeys(c.bytes);
        std::string expected = "key " + std::to_string(++count) + ": " + std::to_string(c.expected);
        ASSERT_TRUE(waitRow(4, expected)) << expected << "\n" << pty.screenText();
    }
}

TEST_F(TermDemo, BellRingsTheTerminalBell) {
    startAndWait();
    pty.sendKeys("b");
    EXPECT_TRUE(pty.waitFor([&] { return pty.bellCount() == 1; }, timeoutMs));
}

TEST_F(TermDemo, QuitLeavesTheLastScreenOnTheTerminal) {
    startAndWait();
    pty.sendKey(PtyKey::Up);
    ASSERT_TRUE(waitRow(4, "key 1: " + std::to_string(keyUp)));
    pty.sendKeys("q");
    EXPECT_EQ(pty.waitExit(timeoutMs), 0);
    // Back on the normal screen: the rows down to the cursor, without colours.
    EXPECT_EQ(pty.rowText(1), "glyphs: \u2500\u263A\u00E4\u2588\u2502\u00FC") << pty.screenText();
    EXPECT_EQ(pty.rowText(2), "yellow on blue blinking red");
    EXPECT_EQ(pty.cellFg(2, 1), -1);
    EXPECT_EQ(pty.rowText(4), "key 1: " + std::to_string(keyUp));
    EXPECT_EQ(pty.rowText(5), "bye");
    EXPECT_EQ(pty.rowText(6), "");
    EXPECT_EQ(pty.output().find("bye   "), std::string::npos) << "trailing blanks kept";
    EXPECT_TRUE(pty.cookedMode());
}

TEST_F(TermDemo, OutputToAFileStillDrivesTheTerminal) {
    EXPECT_EQ(lastScreenInFile(), "glyphs: \u2500\u263A\u00E4\u2588\u2502\u00FC\n"
                                  "yellow on blue blinking red\n"
                                  "grid 80 x 25\n"
                                  "keys:\n"
                                  "bye\n");
}

TEST_F(TermDemo, TerminationSignalGivesTheTerminalBack) {
    startAndWait();
    ASSERT_FALSE(pty.cookedMode());
    ::kill(pty.pid(), SIGTERM);
    EXPECT_EQ(pty.waitExit(timeoutMs), 128 + SIGTERM);
    EXPECT_TRUE(pty.cookedMode());
    EXPECT_NE(pty.output().find("\x1b[?1049l"), std::string::npos)
        << "still on the alternate screen";
}

TEST_F(TermDemo, SmallTerminalIsRefused) {
    start(70, 20);
    EXPECT_EQ(pty.waitExit(timeoutMs), 1);
    EXPECT_TRUE(
        pty.screenContains("Kestrix/2 needs a terminal of at least 80 x 25; this one is 70 x 20."))
        << pty.screenText();
    EXPECT_EQ(pty.output().find("\x1b[?1049h"), std::string::npos) << "the screen was taken over";
}

TEST_F(TermDemo, BelowTheLeastSizeOneLineSaysSoAndTheGridWaits) {
    startAndWait();
    pty.resize(60, 20);
    ASSERT_TRUE(waitRow(1, "Terminal too small: 80 x 25 needed, this one is 60 x 20."))
        << pty.screenText();
    pty.sendKeys("x");  // read and drawn on the grid meanwhile, not shown
    pty.pump(200);
    for (int row = 2; row <= 20; row++)
        EXPECT_EQ(pty.rowText(row), "") << row << "\n" << pty.screenText();
    pty.resize(70, 30);
    ASSERT_TRUE(waitRow(1, "Terminal too small: 80 x 25 needed, this one is 70 x 30."))
        << pty.screenText();
    // Large enough again: the grid as the program drew it meanwhile.
    pty.resize(80, 25);
    ASSERT_TRUE(waitRow(4, "key 1: 120")) << pty.screenText();
    EXPECT_EQ(pty.rowText(1), "glyphs: \u2500\u263A\u00E4\u2588\u2502\u00FC");
    EXPECT_TRUE(pty.waitFor([&] { return pty.cellChar(25, 80) == U'#'; }, timeoutMs))
        << pty.screenText();
}

// Without a program's own layout the grid takes the new size keeping what fits.
TEST_F(TermDemo, ResizeKeepsWhatFitsOnTheGrid) {
    startAndWait();
    pty.resize(100, 30);
    pty.sendKeys("y");
    ASSERT_TRUE(waitRow(4, "key 1: 121")) << pty.screenText();
    EXPECT_EQ(pty.rowText(1), "glyphs: \u2500\u263A\u00E4\u2588\u2502\u00FC");
    EXPECT_EQ(pty.rowText(3), "grid 80 x 25") << "drawn at start, and kept";
    EXPECT_EQ(pty.rowText(30), "");
    pty.resize(80, 25);
    pty.sendKeys("z");
    ASSERT_TRUE(waitRow(4, "key 2: 122")) << pty.screenText();
    EXPECT_TRUE(pty.waitFor([&] { return pty.cellChar(25, 80) == U'#'; }, timeoutMs))
        << "a cell that fits both sizes stays\n"
        << pty.screenText();
}

// A program that holds its first frames sends its start screen in one frame once
// it says the screen is drawn, not a cleared screen first and the rest a frame
// interval later; one that never says so still shows it, a moment later.
TEST_F(TermDemo, HeldFirstFramesSendTheWholeStartScreenInOneFrame) {
    const struct {
        const char* hold;
        int framesBefore;  // -1: not counted
    } cases[] = {{"release", 1}, {"keep", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        PtyProgram demo;
        PtyOptions o;
        o.argv = {testBinary("termdemo")};
        o.env = {{"KX_DEMO_HOLD", c.hold}};
        ASSERT_TRUE(demo.start(o));
        ASSERT_TRUE(demo.waitForText("keys:", timeoutMs)) << demo.screenText();
        EXPECT_TRUE(demo.screenContains("yellow on blue")) << demo.screenText();
        if (c.framesBefore >= 0) {
            demo.sendKeys("n");
            const std::string want = "frames before: " + std::to_string(c.framesBefore);
            EXPECT_TRUE(demo.waitFor([&] { return demo.rowText(5) == want; }, timeoutMs))
                << demo.screenText();
        }
        demo.sendKeys("q");
        EXPECT_EQ(demo.waitExit(timeoutMs), 0);
    }
}

TEST_F(TermDemo, IdleTerminalThreadSleeps) {
    startAndWait();
    pty.pump(300);
    ThreadUsage before = terminalThreadUsage(pty.pid());
    ASSERT_GE(before.switches, 0) << "no thread named kxterm";
    pty.pump(1500);
    ThreadUsage after = terminalThreadUsage(pty.pid());
    EXPECT_LE(after.switches - before.switches, 1);
    EXPECT_EQ(after.ticks, before.ticks);
}

// A second of lines as fast as the grid takes them: the terminal sees a frame now
// and then while they stream (at most one per 16 ms, plus the first), and the last
// line once they stop, without another change to push it out.
TEST_F(TermDemo, StreamedLinesAreDrawnInFramesAndTheLastOneShows) {
    startAndWait();
    pty.sendKeys("s");
    ASSERT_TRUE(pty.waitFor([&] { return pty.rowText(5).rfind("streamed ", 0) == 0; }, timeoutMs))
        << pty.screenText();
    int lines = 0, ms = 0, frames = 0;
    ASSERT_EQ(std::sscanf(pty.rowText(5).c_str(), "streamed %d lines in %d ms, %d frames", &lines,
                          &ms, &frames),
              3)
        << pty.rowText(5);
    EXPECT_GT(lines, 2000);  // enough for one frame per line to stand out
    EXPECT_GE(frames, 2) << pty.rowText(5);
    EXPECT_LE(frames, ms / 16 + 2) << pty.rowText(5);
    EXPECT_TRUE(waitRow(25, "line " + std::to_string(lines))) << pty.screenText();
    EXPECT_EQ(pty.rowText(24), "line " + std::to_string(lines - 1));
}

TEST_F(TermDemo, StopLeavesNcursesToAThreadStuckOnATerminalThatTakesNoOutput) {
    startAndWait();
    pty.sendKeys("f");
    // Nothing is read from here on: the flood fills the pty and the terminal thread
    // blocks in its write, inside ncurses. A stop that called ncurses anyway would
    // block there too.
    EXPECT_TRUE(endedUnread(pty.pid(), 8000)) << "the stop waited for the terminal";
    EXPECT_EQ(pty.waitExit(timeoutMs), 0);
    EXPECT_TRUE(pty.cookedMode());
}

TEST_F(TermDemo, TerminalsThatCannotDrawTheScreenAreRefusedBeforeAnythingIsDrawn) {
    const struct {
        const char* term;
        const char* message;
    } cases[] = {
        {"dumb", "Kestrix/2 cannot use this terminal (TERM=\"dumb\"): it cannot move the cursor."},
        {"no-such-terminal", "Kestrix/2 cannot use this terminal (TERM=\"no-such-terminal\")."},
    };
    for (const auto& c : cases) {
        PtyProgram program;
        PtyOptions o;
        o.argv = {testBinary("termdemo")};
        o.env = {{"TERM", c.term}};
        ASSERT_TRUE(program.start(o));
        EXPECT_EQ(program.waitExit(timeoutMs), 1) << c.term;
        EXPECT_TRUE(program.screenContains(c.message)) << program.screenText();
        EXPECT_EQ(program.output().find('\x1b'), std::string::npos)
            << c.term << ": the terminal got control sequences";
        EXPECT_TRUE(program.cookedMode()) << c.term;
    }
}

TEST_F(TermDemo, EightColoursKeepABrightForegroundReadableOnItsOwnColour) {
    startAndWait(80, 25, {{"TERM", "xterm"}});
    // Light blue on blue would be bold blue on blue: bold white instead. (The rows
    // below the prompt may come after it.)
    ASSERT_TRUE(waitRow(24, "light blue on blue")) << pty.screenText();
    EXPECT_EQ(pty.cellFg(24, 1), 7);
    EXPECT_EQ(pty.cellBg(24, 1), 4);
    EXPECT_TRUE(pty.cellBold(24, 1));
    // Sixteen colours show it as it is.
    PtyProgram full;
    PtyOptions o;
    o.argv = {testBinary("termdemo")};
    ASSERT_TRUE(full.start(o));
    ASSERT_TRUE(full.waitForText("light blue on blue", timeoutMs)) << full.screenText();
    EXPECT_EQ(full.cellFg(24, 1), 12);
    EXPECT_EQ(full.cellBg(24, 1), 4);
}

// Makes a Latin-1 locale in `dir` (LOCPATH), without touching the system's locales.
bool makeLatinOneLocale(const TempDir& dir) {
    const std::string cmd =
        "localedef -i en_US -f ISO-8859-1 '" + (dir / "en_US.ISO-8859-1") + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

TEST_F(TermDemo, LatinOneLocaleDrawsLinesFromTheTerminalsLineDrawingSet) {
    TempDir locales;
    if (!makeLatinOneLocale(locales))
        GTEST_SKIP() << "localedef cannot make a Latin-1 locale here";
    startAndWait(80, 25, {{"LOCPATH", locales.path()}, {"LC_ALL", "en_US.ISO-8859-1"}});
    // "glyphs: " then a horizontal line, a smiley, a-umlaut, a block, a vertical line.
    EXPECT_EQ(pty.cellChar(1, 9), U'\u2500') << pty.screenText();
    EXPECT_EQ(pty.cellChar(1, 10), U'?');  // no stand-in for the smiley
    EXPECT_EQ(pty.cellChar(1, 12), U'#');  // xterm's set has no block: the ASCII stand-in
    EXPECT_EQ(pty.cellChar(1, 13), U'\u2502');
    // The line-drawing set is switched on and off around each line glyph.
    EXPECT_NE(pty.output().find("\x1b(0"), std::string::npos);
    EXPECT_EQ(pty.rowText(2), "yellow on blue blinking red");
}

TEST_F(TermDemo, LatinOneLocaleGetsTheLastScreenInLatinOneWithStandIns) {
    TempDir locales;
    if (!makeLatinOneLocale(locales))
        GTEST_SKIP() << "localedef cannot make a Latin-1 locale here";
    // The umlauts as Latin-1 bytes; the line, the smiley and the block as ASCII.
    EXPECT_EQ(lastScreenInFile({{"LOCPATH", locales.path()}, {"LC_ALL", "en_US.ISO-8859-1"}}),
              "glyphs: -?\xE4#|\xFC\n"
              "yellow on blue blinking red\n"
              "grid 80 x 25\n"
              "keys:\n"
              "bye\n");
}
