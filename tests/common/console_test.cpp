// Colour-coded output on the headless screen and in the log file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/colourtext.h"
#include "common/console.h"
#include "common/programexit.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "support/fixture.h"
#include "support/layout.h"
#include "support/eventually.h"
#include "support/services.h"

namespace {

class ConsoleTest : public testing::Test {
protected:
    void SetUp() override {
        screenInit(80, 25);
        consoleSetLayout(layoutFor(80, 25));
        consoleSetLogFile(dir / "kx.log");
        keyboardClear();
    }
    void TearDown() override { consoleSetLogFile("NUL"); }
    std::string log() const { return readBytes(dir / "kx.log"); }

    TempDir dir;
    FrozenClock clock{makeTime(1998, 12, 31, 23, 59, 7)};
};

TEST_F(ConsoleTest, LogLineGoesToTheLogWindowAndTheFileWithoutColourCodes) {
    ConsolePrint(Target::Log, "`f" + TimeStamp() + " `7Kestrix/2: abnormal termination.\r\n");
    EXPECT_EQ(log(), "981231 23:59 Kestrix/2: abnormal termination.\r\n");
    EXPECT_EQ(screenLine(2), "23:59 Kestrix/2: abnormal termination.");
    // The time is white, the text light grey, on black.
    EXPECT_EQ(screenCell(1, 2).attr, 0x0F);
    EXPECT_EQ(screenCell(7, 2).attr, 0x07);
    EXPECT_EQ(layoutNow().logLine, 2);
}

// The log-line helper makes the same line as the one above, built by hand, and a
// text without a code of its own goes on in the colour of the time.
TEST_F(ConsoleTest, LogLineHelperColoursTheTimeAndTheText) {
    struct Case {
        const char* text;
        char timeColour;
        uint8_t timeAttr, textAttr;
    };
    const Case cases[] = {
        {" `7Kestrix/2: abnormal termination.", 'f', 0x0F, 0x07},
        {" User cannot be found in userrec!", '4', 0x04, 0x04},
        {" Busyhour sent to node 3", 'f', 0x0F, 0x0F},
    };
    int row = 2;
    std::string expectedLog;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string plain = plainText(c.text);
        logLineF(c.text, c.timeColour);
        expectedLog += "981231 23:59" + plain + "\r\n";
        EXPECT_EQ(log(), expectedLog);
        EXPECT_EQ(screenLine(row), "23:59" + plain);
        EXPECT_EQ(screenCell(1, row).attr, c.timeAttr);
        EXPECT_EQ(screenCell(7, row).attr, c.textAttr);
        row++;
    }
}

TEST_F(ConsoleTest, ColourCodes) {
    struct Case {
        const char* text;
        const char* shown;
        uint8_t attrOfFirst;
    };
    const Case cases[] = {
        {"`ered", "red", 0x0E}, {"`1`2`cx", "x", 0x0C},  // the last of several codes wins
        {"`Fx", "`Fx", 0x07},                            // upper case is no colour code
        {"`gx", "`gx", 0x07},   {"end`", "end`", 0x07},  // a lone backtick at the end is printed
        {"``3y", "`y", 0x07},  // the first backtick is plain, the second a code
    };
    for (const Case& c : cases) {
        screenInit(80, 25);
        screenWindow(1, 1, 80, 25);
        screenSetAttr(0x07);
        ConsolePrint(Target::Direct, c.text);
        EXPECT_EQ(screenLine(1), c.shown) << c.text;
        EXPECT_EQ(screenCell(1, 1).attr, c.attrOfFirst) << c.text;
    }
}

TEST_F(ConsoleTest, ColourCodeKeepsTheBackgroundAndClearsBlink) {
    screenWindow(1, 1, 80, 25);
    screenSetAttr(0x9F);  // blinking white on blue
    ConsolePrint(Target::Direct, "`ax");
    EXPECT_EQ(screenCell(1, 1).attr, 0x1A);
}

TEST_F(ConsoleTest, OnlyColourCodesStillWriteTheDatePrefix) {
    ConsolePrint(Target::Log, "`4`5");
    EXPECT_EQ(log(), "981231 ");
}

TEST_F(ConsoleTest, TwoLineTextCarriesThePrefixOnce) {
    ConsolePrint(Target::Log, "one\r\ntwo\r\n");
    EXPECT_EQ(log(), "981231 one\r\ntwo\r\n");
}

TEST_F(ConsoleTest, LogWindowFillsThenScrolls) {
    for (int i = 1; i <= 4; i++)
        ConsolePrint(Target::Log, "m" + std::to_string(i) + "\r\n");
    // Four messages fill rows 2 to 5; the fourth line break scrolled the window once.
    EXPECT_EQ(screenLine(2), "m2");
    EXPECT_EQ(screenLine(4), "m4");
    EXPECT_EQ(screenLine(5), "");
    ConsolePrint(Target::Log, "m5\r\n");
    EXPECT_EQ(screenLine(2), "m3");
    EXPECT_EQ(screenLine(4), "m5");
    // Nothing spills into the infobar row or the console.
    EXPECT_EQ(screenLine(6), "");
    EXPECT_EQ(screenLine(7), "");
}

// A message wider than the screen wraps; the next one goes below its last row, both
// while the window fills and once it scrolls.
TEST_F(ConsoleTest, ALogLineWiderThanTheScreenIsNotOverwritten) {
    const std::string wide = std::string(80, 'a') + "tail";
    ConsolePrint(Target::Log, wide + "\r\n");
    ConsolePrint(Target::Log, "next\r\n");
    EXPECT_EQ(screenLine(2), std::string(80, 'a'));
    EXPECT_EQ(screenLine(3), "tail");
    EXPECT_EQ(screenLine(4), "next");
    ConsolePrint(Target::Log, "more\r\n");
    ConsolePrint(Target::Log, wide + "\r\n");
    ConsolePrint(Target::Log, "last\r\n");
    EXPECT_EQ(screenLine(2), std::string(80, 'a'));
    EXPECT_EQ(screenLine(3), "tail");
    EXPECT_EQ(screenLine(4), "last");
    EXPECT_EQ(screenLine(5), "");
}

TEST_F(ConsoleTest, LogPrintPutsTheCursorBack) {
    selectConsoleWindow();
    screenGotoXY(12, 19);
    ConsolePrint(Target::Log, "x\r\n");
    int col, row;
    screenCursorAbs(col, row);
    EXPECT_EQ(col, 12);
    EXPECT_EQ(row, 6 + 19);
    int l, t, r, b;
    screenGetWindow(l, t, r, b);
    EXPECT_EQ(t, 7);
    EXPECT_EQ(b, 25);
}

TEST_F(ConsoleTest, ConsoleLineCountsOnlyTextsWithLineBreaks) {
    ConsolePrint(Target::Console, "abc");
    EXPECT_EQ(layoutNow().consoleLine, 1);
    ConsolePrint(Target::Console, "X\r\n");
    EXPECT_EQ(layoutNow().consoleLine, 2);
    // The second text started on the same row, over the first.
    EXPECT_EQ(screenLine(7), "Xbc");
}

// A console text that takes more than one row (it wraps, or holds more than one
// line) pushes the next text below its last row, while the window fills and once
// it scrolls.
TEST_F(ConsoleTest, AConsoleTextOfSeveralRowsIsNotOverwritten) {
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> rows;
    } cases[] = {
        {"wider than the screen",
         std::string(80, 'a') + "tail\r\n",
         {std::string(80, 'a'), "tail"}},
        {"exactly the width", std::string(80, 'b') + "\r\n", {std::string(80, 'b'), ""}},
        {"two lines in one text", "one\r\ntwo\r\n", {"one", "two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int before : {0, 3, 17, 30}) {
            screenInit(80, 25);
            consoleSetLayout(layoutFor(80, 25));
            for (int i = 1; i <= before; i++)
                ConsolePrint(Target::Console, "line " + std::to_string(i) + "\r\n");
            ConsolePrint(Target::Console, c.text);
            ConsolePrint(Target::Console, "next\r\n");
            // The rows above the input row, from the last up.
            std::vector<std::string> shown;
            for (int row = 24; row >= 7 && shown.size() < c.rows.size() + 1; row--)
                if (!shown.empty() || !screenLine(row).empty())
                    shown.insert(shown.begin(), screenLine(row));
            std::vector<std::string> expected = c.rows;
            expected.push_back("next");
            EXPECT_EQ(shown, expected) << before << " lines before";
        }
    }
}

TEST_F(ConsoleTest, FullConsoleScrollsAndKeepsTheInputRowFree) {
    // The console window is rows 7..25; its last row is the input row.
    for (int i = 1; i <= 30; i++)
        ConsolePrint(Target::Console, "line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(screenLine(24), "line 30");
    EXPECT_EQ(screenLine(23), "line 29");
    EXPECT_EQ(screenLine(7), "line 13");
    EXPECT_EQ(screenLine(25), "");
    EXPECT_EQ(screenLine(6), "");  // the bar's row is untouched
}

TEST_F(ConsoleTest, LogFileFailureKeepsTheScreenOutput) {
    consoleSetLogFile(dir / "missing/kx.log");
    ConsolePrint(Target::Log, "first\r\n");
    ConsolePrint(Target::Log, "second\r\n");
    EXPECT_EQ(screenLine(2), "first");
    EXPECT_NE(screenLine(3).find("Can't write \"" + dir / "missing/kx.log" + "\"."),
              std::string::npos);
    EXPECT_EQ(screenLine(4), "second");  // the warning is given once
}

// While lines are lost the title line says so; once the file takes lines again the
// log tells how many it missed, and the mark goes.
TEST_F(ConsoleTest, ALogFileThatCannotBeWrittenIsMarkedAndItsLostLinesCounted) {
    const std::string path = dir / "sub/kx.log";
    consoleSetLogFile(path);
    for (int i = 0; i < 3; i++)
        ConsolePrint(Target::Log, "lost\r\n");
    EXPECT_EQ(screenRowText(1).substr(63, 4), "LOG!");
    EXPECT_EQ(screenCell(64, 1).attr & 0x0F, 0x0C) << "in red";
    // Lines scroll past; the mark stays.
    for (int i = 0; i < 6; i++)
        ConsolePrint(Target::Log, "lost too\r\n");
    EXPECT_EQ(screenRowText(1).substr(63, 4), "LOG!");

    ASSERT_TRUE(makeDirectories(dir / "sub"));
    ConsolePrint(Target::Log, "back\r\n");
    EXPECT_EQ(screenRowText(1).substr(63, 4), "    ");
    EXPECT_EQ(readBytes(path),
              "981231 back\r\n981231 23:59 9 log lines could not be written to \"" + path +
                  "\".\r\n");
}

TEST_F(ConsoleTest, NulLogDiscards) {
    consoleSetLogFile("NUL");
    ConsolePrint(Target::Log, "x\r\n");
    EXPECT_FALSE(fileExists(dir / "NUL"));
    EXPECT_EQ(screenLine(2), "x");
}

TEST_F(ConsoleTest, SeparatorAndOpenAtStart) {
    ASSERT_TRUE(OpenLogAtStart());
    ConsolePrint(Target::Log, "a\r\n");
    WriteLogSeparator();
    std::string sep = "981231 " + std::string(72, '-') + "\r\n";
    EXPECT_EQ(log(), sep + "981231 a\r\n" + sep);
    consoleSetLogFile(dir / "no/such/dir/kx.log");
    EXPECT_FALSE(OpenLogAtStart());
}

TEST_F(ConsoleTest, OpenAtStartKeepsAnExistingLog) {
    writeBytes(dir / "kx.log", "old\r\n");
    ASSERT_TRUE(OpenLogAtStart());
    EXPECT_EQ(log().substr(0, 5), "old\r\n");
}

// A robot stopped in the middle of a log line (killed, or the disk full) left it
// unended: the next start ends it, and its own lines stay whole.
TEST_F(ConsoleTest, OpenAtStartEndsALineLeftUnended) {
    const std::string sep = "981231 " + std::string(72, '-') + "\r\n";
    const std::pair<const char*, const char*> cases[] = {
        {"981230 12:00 whole\r\n981230 12:01 Nodemess",
         "981230 12:00 whole\r\n981230 12:01 Nodemess\r\n"},
        {"981230 12:00 cut between\r", "981230 12:00 cut between\r\n"},
        {"981230 12:00 whole\r\n", "981230 12:00 whole\r\n"},
    };
    for (const auto& [old, want] : cases) {
        writeBytes(dir / "kx.log", old);
        ASSERT_TRUE(OpenLogAtStart());
        EXPECT_EQ(log(), want + sep) << old;
    }
    writeBytes(dir / "kx.log", "");
    ASSERT_TRUE(OpenLogAtStart());
    EXPECT_EQ(log(), sep) << "an empty log gets nothing before its separator";
}

// A log that can be written but not read (as a log shipper may set it up) is kept.
TEST_F(ConsoleTest, OpenAtStartKeepsALogItCannotRead) {
    const std::string path = dir / "kx.log";
    writeBytes(path, "old\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0222), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    // Root reads every file: the open runs in a child without root's rights.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        if (::open(path.c_str(), O_RDONLY) >= 0)
            _exit(3);  // the file could be read after all: no test
        _exit(OpenLogAtStart() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(path.c_str(), 0644);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "this user reads files without read permission";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(log(), "old\r\n981231 " + std::string(72, '-') + "\r\n");
}

// The log file may sit on a disk that stalls (here: a FIFO nobody reads yet); the
// screen must stay free for every other thread meanwhile.
TEST_F(ConsoleTest, LogFileIsWrittenAfterTheScreenLockIsLetGo) {
    const std::string fifo = dir / "fifo.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    consoleSetLogFile(fifo);
    std::thread printer([] { ConsolePrint(Target::Log, "stalled\r\n"); });
    // Not holding the lock between looks: the printer must be able to take it.
    const bool screenFree = eventually([] {
        std::unique_lock<std::recursive_mutex> lk(screenMutex(), std::try_to_lock);
        return lk.owns_lock() && screenLine(2) == "stalled";
    });
    // Reading lets the writer go on.
    int fd = ::open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(n));
    ::close(fd);
    printer.join();
    EXPECT_TRUE(screenFree) << "the screen stayed locked while the log file was opened";
    EXPECT_EQ(got, "981231 stalled\r\n");
}

// The program's stop as the pager asks it.
std::atomic<bool> pagerShouldStop{false};
bool pagerStopAsked() { return pagerShouldStop; }

// Waits until the page shows "--More--", then until the pager sleeps in its wait.
bool morePromptShown() {
    if (!eventually([] { return screenLine(7).find("--More--") != std::string::npos; }))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
}

// A nudge alone does not end a page; once the program's stop says so, the next
// nudge ends it without a key, answering 0.
TEST_F(ConsoleTest, APageWaitsForAKeyUntilTheProgramsStopSaysSo) {
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "stop installed" : "no stop");
        changeProgramServices(
            [&](ProgramServices& s_) { s_.pagerStop = installed ? pagerStopAsked : nullptr; });
        pagerShouldStop = false;
        std::atomic<int> answer{-1};
        std::thread pager([&] { answer = MorePause(0); });
        ASSERT_TRUE(morePromptShown());
        keyboardInterrupt();
        EXPECT_FALSE(eventually([&] { return answer != -1; }, 100))
            << "a nudge with nothing to stop for ended the page";
        pagerShouldStop = true;
        keyboardInterrupt();
        (void)eventually([&] { return answer != -1; }, installed ? 5000 : 1000);
        if (installed) {
            EXPECT_EQ(answer, 0);
        } else {
            EXPECT_EQ(answer, -1) << "a page without a stop ended without a key";
            keyboardPush('x');
        }
        pager.join();
    }
    changeProgramServices([&](ProgramServices& s_) { s_.pagerStop = nullptr; });
    pagerShouldStop = false;
}

TEST_F(ConsoleTest, MorePausesOnMultiplesOfThePage) {
    // consoleRows - 2 = 18 lines a page; 0 is a multiple too.
    EXPECT_EQ(MorePause(5), 0);
    keyboardPush('c');
    EXPECT_EQ(MorePause(18), 'C');
    keyboardPush('n');
    EXPECT_EQ(MorePause(0), 'N');
    EXPECT_NE(screenLine(7).find("--More--"), std::string::npos);
    EXPECT_EQ(layoutNow().consoleLine, 1);  // the prompt leaves no line behind
}

// A caller's chat line shows "--More--" from the polling thread while the main
// thread's line editor waits for keys: the key typed is the prompt's answer.
TEST_F(ConsoleTest, MoreFromAnotherThreadGetsItsKeyBeforeTheLineEditor) {
    std::atomic<bool> done{false};
    std::atomic<int> editorGot{0};
    std::thread editor([&] {
        while (!done)
            if (keyboardGet(30) != keyNone)
                editorGot++;
    });
    std::atomic<int> answer{-1};
    std::thread pager([&] { answer = MorePause(0); });
    ASSERT_TRUE(eventually([] { return screenLine(7).find("--More--") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both are waiting
    keyboardPush('n');
    (void)eventually([&] { return answer != -1; });
    if (answer == -1) {  // the editor took the key: end the pager with its stop
        pagerShouldStop = true;
        changeProgramServices([&](ProgramServices& s_) { s_.pagerStop = pagerStopAsked; });
        keyboardInterrupt();  // the pager sleeps until a key or a nudge
        pager.join();
        changeProgramServices([&](ProgramServices& s_) { s_.pagerStop = nullptr; });
        pagerShouldStop = false;
    } else {
        pager.join();
    }
    // The prompt is over: keys go to the editor again.
    keyboardPush('x');
    (void)eventually([&] { return editorGot != 0; });
    done = true;
    editor.join();
    EXPECT_EQ(answer, 'N');
    EXPECT_EQ(editorGot, 1);
}

TEST_F(ConsoleTest, TimeStampAndDatePrefix) {
    FrozenClock early(makeTime(2000, 1, 2, 3, 4, 5));
    EXPECT_EQ(TimeStamp(), "03:04");
    EXPECT_EQ(LogDatePrefix(), "000102 ");
}

TEST(ConsoleDeathTest, AbortProgramExitsNonZero) {
    EXPECT_EXIT(AbortProgram(), testing::ExitedWithCode(1), "");
}

}  // namespace
