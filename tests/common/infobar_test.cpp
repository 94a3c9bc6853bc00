#include "common/infobar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <sys/wait.h>

#include "common/config.h"
#include "common/console.h"
#include "common/programexit.h"
#include "common/datafile.h"
#include "support/deathtest.h"
#include "support/fixture.h"

namespace {

constexpr uint8_t whiteOnBlue = 0x1F, lightBlueOnBlue = 0x19, greyOnBlue = 0x17,
                  blackOnBlue = 0x10;

// Counters with 26 digits in all: today's users 12 calls, 345 minutes, 6 messages,
// yesterday's 34, 567, 8; the network today 7, 89, 1000 and yesterday 9, 10, 2000.
StatRecord typicalRecord() {
    StatRecord r;
    StatDay& t = r.days[6];
    StatDay& y = r.days[5];
    t.userCalls = 12, t.userMinutes = 345, t.userMessages = 6;
    y.userCalls = 34, y.userMinutes = 567, y.userMessages = 8;
    t.netCalls = 7, t.netMinutes = 89, t.netMessages = 1000;
    y.netCalls = 9, y.netMinutes = 10, y.netMessages = 2000;
    r.days[0].userCalls = 5555;  // older days are not shown
    return r;
}

StatRecord allCounters(int32_t v) {
    StatRecord r;
    for (StatDay* d : {&r.days[5], &r.days[6]})
        d->userCalls = d->userMinutes = d->userMessages = d->netCalls = d->netMinutes =
            d->netMessages = v;
    return r;
}

// Columns a text fills when printed: colour codes take none.
int visibleColumns(const std::string& s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '`' && i + 1 < s.size() &&
            std::string("0123456789abcdef").find(s[i + 1]) != std::string::npos) {
            i++;
            continue;
        }
        n++;
    }
    return n;
}

const std::string typicalBarLine =
    " Users: Call 12/34 Min 345/567 Msg 6/8 \xB3 Net: Call 7/9 Min 89/10 Msg 1000/2000";

TEST(InfobarText, HoldsTodayAndYesterdayWithColoursInEightyColumns) {
    std::string expected =
        " `9Users: `fCall 12`9/`734 `fMin 345`9/`7567 `fMsg 6`9/`78"
        "`0 \xB3 `f`9Net: `fCall 7`9/`79 `fMin 89`9/`710 `fMsg 1000`9/`72000" +
        std::string(2, ' ');  // 2 of the 28 blanks are left after the cut
    EXPECT_EQ(infobarText(typicalRecord()), expected);
    EXPECT_EQ(expected.size(), 124u);
    EXPECT_EQ(visibleColumns(expected), 80);
}

TEST(InfobarText, IsCutAfterItsHundredTwentyFourthCharacter) {
    // Two digits more than the blanks absorb: the last value loses its last two.
    StatRecord r = typicalRecord();
    r.days[6].netMessages = 100000;
    r.days[5].netMessages = 200000;
    std::string text = infobarText(r);
    EXPECT_EQ(text,
              " `9Users: `fCall 12`9/`734 `fMin 345`9/`7567 `fMsg 6`9/`78"
              "`0 \xB3 `f`9Net: `fCall 7`9/`79 `fMin 89`9/`710 `fMsg 100000`9/`72000");
    EXPECT_EQ(text.size(), 124u);
}

TEST(InfobarText, IsAlwaysEightyColumnsWide) {
    struct Case {
        const char* what;
        StatRecord rec;
    } cases[] = {
        {"all zero", StatRecord{}},
        {"typical", typicalRecord()},
        {"nine digits each", allCounters(123456789)},
        {"largest counters", allCounters(INT32_MAX)},
        {"most negative counters", allCounters(INT32_MIN)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = infobarText(c.rec);
        EXPECT_EQ(visibleColumns(text), 80);
        EXPECT_LE(text.size(), 124u);
        EXPECT_NE(text.back(), '`') << "a cut colour code would print as a backtick";
    }
    std::string big = infobarText(allCounters(INT32_MIN));
    EXPECT_EQ(big.substr(0, 51), " `9Users: `fCall -2147483648`9/`7-2147483648 `fMin ");
}

// Every cut position near the end: whatever falls at the cut, the bar keeps its width.
TEST(InfobarText, KeepsItsWidthWhereverTheCutFalls) {
    for (int32_t v = 1; v < 100000000; v = v * 10 + 3) {
        StatRecord r = allCounters(v);
        r.days[5].netMessages = 7;
        std::string text = infobarText(r);
        EXPECT_EQ(visibleColumns(text), 80) << v;
        EXPECT_NE(text.back(), '`') << v;
    }
}

class InfobarScreenTest : public testing::Test {
protected:
    TempDir dir;
    FrozenClock clock{makeTime(1998, 9, 5, 14, 30)};

    void SetUp() override {
        screenInit(80, 25);
        consoleSetLayout(80, 25);
        consoleSetLogFile("NUL");
        bbbs.bbbsStatDir = dir.path();
        writeStats(typicalRecord());
        infobarSetLineInput(nullptr);
    }
    void TearDown() override {
        infobarSetLineInput(nullptr);
        setCurrentStats(nullptr);
    }
    void writeStats(const StatRecord& r) { writeBytes(dir / "bbbsstat.dat", encodeStatRecord(r)); }
    // The attribute of the first cell of `what` on a row.
    uint8_t attrAt(int row, const std::string& what, size_t from = 0) {
        size_t col = screenRowText(row).find(what, from);
        EXPECT_NE(col, std::string::npos) << what;
        return col == std::string::npos ? 0 : screenCell(static_cast<int>(col) + 1, row).attr;
    }
};

TEST_F(InfobarScreenTest, FrameHasTitleAndBarWhiteOnBlue) {
    EXPECT_TRUE(DrawScreenFrame());
    EXPECT_EQ(screenLine(1).substr(0, 24), " Kestrix/2 v0.20t <beta>");
    EXPECT_EQ(screenCell(70, 1), (ScreenCell{0xB3, blackOnBlue}));
    EXPECT_EQ(attrAt(1, "Kestrix"), whiteOnBlue);
    EXPECT_EQ(attrAt(1, "<beta>"), lightBlueOnBlue);
    EXPECT_EQ(screenCell(80, 1).attr >> 4, colBlue) << "the whole title row is blue";
    for (int row = 2; row <= 5; row++)
        EXPECT_EQ(screenLine(row), "") << row;
    EXPECT_EQ(screenLine(6), typicalBarLine);
    EXPECT_EQ(screenCell(1, 7).attr, 0x07) << "the console stays grey on black";
}

TEST_F(InfobarScreenTest, BarColoursLabelsAndValues) {
    EXPECT_TRUE(DrawScreenFrame());
    const int bar = 6;
    EXPECT_EQ(attrAt(bar, "Users:"), lightBlueOnBlue);
    EXPECT_EQ(attrAt(bar, "Call"), whiteOnBlue);
    EXPECT_EQ(attrAt(bar, "12"), whiteOnBlue) << "today's value";
    EXPECT_EQ(attrAt(bar, "/"), lightBlueOnBlue);
    EXPECT_EQ(attrAt(bar, "34"), greyOnBlue) << "yesterday's value";
    EXPECT_EQ(attrAt(bar, "\xB3"), blackOnBlue);
    EXPECT_EQ(attrAt(bar, "Net:"), lightBlueOnBlue);
    EXPECT_EQ(attrAt(bar, "1000"), whiteOnBlue);
    EXPECT_EQ(attrAt(bar, "2000"), greyOnBlue);
    for (int col = 1; col <= 80; col++)
        EXPECT_EQ(screenCell(col, bar).attr >> 4, colBlue) << col;
}

TEST_F(InfobarScreenTest, BarCoversExactlyEightyColumnsOfAWiderScreen) {
    for (const StatRecord& rec : {StatRecord{}, allCounters(INT32_MIN)}) {
        screenInit(100, 25);
        consoleSetLayout(100, 25);
        for (int col = 1; col <= 100; col++)
            screenSetCell(col, 6, ScreenCell{'.', 0x00});
        writeStats(rec);
        EXPECT_TRUE(DrawInfobar());
        for (int col = 1; col <= 80; col++)
            EXPECT_EQ(screenCell(col, 6).attr >> 4, colBlue) << col;
        for (int col = 81; col <= 100; col++)
            EXPECT_EQ(screenCell(col, 6), (ScreenCell{'.', 0x00})) << col;
        EXPECT_EQ(screenLine(7), "") << "nothing spills into the console";
    }
}

TEST_F(InfobarScreenTest, RedrawReplacesTheSharedRecordAndLeavesTheCursor) {
    EXPECT_TRUE(DrawScreenFrame());
    EXPECT_EQ(currentStats()->today().netMessages, 1000);
    StatRecord r = typicalRecord();
    r.days[6].userCalls = 13;
    writeStats(r);
    selectConsoleWindow();
    screenGotoXY(5, 3);
    screenSetAttr(0x0E);
    int col, row;
    screenCursorAbs(col, row);
    EXPECT_TRUE(DrawInfobar());
    EXPECT_EQ(currentStats()->today().userCalls, 13);
    EXPECT_EQ(screenLine(6).substr(0, 19), " Users: Call 13/34 ");
    int c2, r2;
    screenCursorAbs(c2, r2);
    EXPECT_EQ(c2, col);
    EXPECT_EQ(r2, row);
    EXPECT_EQ(screenAttr(), 0x0E);
    int l, t, rt, b;
    screenGetWindow(l, t, rt, b);
    EXPECT_EQ(t, 7) << "the console window is still selected";
}

// While BBBS holds the file the frame waits, and the other threads can
// still draw: the wait does not hold the screen lock.
TEST_F(InfobarScreenTest, LockedStatisticsFileIsWaitedForWithoutBlockingTheScreen) {
    const std::string path = dir / "bbbsstat.dat";
    static std::atomic<int> opens, screenFree;
    opens = 0, screenFree = 0;
    filesSetFaultHook([path](const std::string& p, bool) {
        if (p != path)
            return FileError::None;
        if (opens++ == 1)
            std::thread([] {
                if (screenMutex().try_lock()) {
                    screenFree++;
                    screenMutex().unlock();
                }
            }).join();
        return opens <= 2 ? FileError::Locked : FileError::None;
    });
    EXPECT_TRUE(DrawScreenFrame());
    filesSetFaultHook({});
    EXPECT_EQ(opens.load(), 3);
    EXPECT_EQ(screenFree.load(), 1);
    EXPECT_EQ(screenLine(6), typicalBarLine);
}

TEST_F(InfobarScreenTest, ShorterCountersLeaveNoStaleDigits) {
    writeStats(allCounters(999999));
    EXPECT_TRUE(DrawScreenFrame());
    writeStats(StatRecord{});
    EXPECT_TRUE(DrawInfobar());
    EXPECT_EQ(screenLine(6),
              " Users: Call 0/0 Min 0/0 Msg 0/0 \xB3 Net: Call 0/0 Min 0/0 Msg 0/0");
}

TEST_F(InfobarScreenTest, ClockWritesEightCellsWithoutMovingTheCursor) {
    EXPECT_TRUE(DrawScreenFrame());
    selectConsoleWindow();
    screenGotoXY(7, 4);
    int col, row;
    screenCursorAbs(col, row);
    ScreenCell before71 = screenCell(71, 1), before80 = screenCell(80, 1);
    WriteTitleClock("23:59.58");
    EXPECT_EQ(screenRowText(1).substr(71, 8), "23:59.58");
    for (int c = 72; c <= 79; c++)
        EXPECT_EQ(screenCell(c, 1).attr, whiteOnBlue) << c;
    EXPECT_EQ(screenCell(71, 1), before71);
    EXPECT_EQ(screenCell(80, 1), before80);
    int c2, r2;
    screenCursorAbs(c2, r2);
    EXPECT_EQ(c2, col);
    EXPECT_EQ(r2, row);
}

// The console text that MoveInfobar printed last, on the console's first row.
std::string firstConsoleRow() { return screenLine(logBottom + 2); }

TEST_F(InfobarScreenTest, RefusedPositionsChangeNothing) {
    EXPECT_TRUE(DrawScreenFrame());
    struct Case {
        const char* arg;
        const char* message;
    } cases[] = {
        {"2", "Bad position."},
        {"24", "Bad position."},  // the last allowed is 5 + 20 - 2 = 23
        {"-7", "Bad position."},
        {"99999999999999999999", "Bad position."},
        {"abc", "Invalid number."},
        {"6x", "Invalid number."},
        {"-", "Invalid number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        consoleLine = 1;
        screenWindow(1, 7, 80, 25);
        screenClearWindow();
        MoveInfobar(c.arg);
        EXPECT_EQ(firstConsoleRow(), c.message);
        EXPECT_EQ(screenCell(1, 7).attr, colWhite) << "the message is white";
        EXPECT_EQ(logBottom.load(), 5);
        EXPECT_EQ(consoleRows.load(), 20);
        EXPECT_EQ(screenLine(6), typicalBarLine);
    }
}

TEST_F(InfobarScreenTest, MovingToTheCurrentRowOnlySaysSo) {
    EXPECT_TRUE(DrawScreenFrame());
    MoveInfobar("6");
    EXPECT_EQ(firstConsoleRow(), "Infobar moved.");
    EXPECT_EQ(logBottom.load(), 5);
    EXPECT_EQ(consoleRows.load(), 20);
    EXPECT_EQ(screenLine(6), typicalBarLine);
}

std::string askedPrompt;
std::string answerGiven;
std::string fakeLineInput(const std::string& prompt) {
    askedPrompt = prompt;
    return answerGiven;
}

TEST_F(InfobarScreenTest, EmptyArgumentAsksThroughTheLineInput) {
    EXPECT_TRUE(DrawScreenFrame());
    MoveInfobar("");
    EXPECT_EQ(firstConsoleRow(), "") << "no line input yet: silent";
    EXPECT_EQ(logBottom.load(), 5);

    infobarSetLineInput(fakeLineInput);
    answerGiven = "";
    MoveInfobar("");
    EXPECT_EQ(askedPrompt, "`fNew centerpos: ");
    EXPECT_EQ(firstConsoleRow(), "") << "an empty answer ends silently";
    EXPECT_EQ(logBottom.load(), 5);

    answerGiven = "8";
    MoveInfobar("");
    EXPECT_EQ(logBottom.load(), 7);
    EXPECT_EQ(screenLine(8), typicalBarLine);
}

TEST_F(InfobarScreenTest, MovingUpRemovesEmptyLogRowsBeforeAnyMessage) {
    logBottom = 10;
    consoleRows = 15;
    EXPECT_TRUE(DrawScreenFrame());
    ConsolePrint(Target::Log, "first\r\n");
    ConsolePrint(Target::Log, "second\r\n");
    ConsolePrint(Target::Console, "console line\r\n");
    ASSERT_EQ(screenLine(12), "console line");

    MoveInfobar("6");  // five rows up: the log window has seven empty rows
    EXPECT_EQ(logBottom.load(), 5);
    EXPECT_EQ(consoleRows.load(), 20);
    EXPECT_EQ(screenLine(2), "first");
    EXPECT_EQ(screenLine(3), "second");
    EXPECT_EQ(screenLine(6), typicalBarLine);
    EXPECT_EQ(screenLine(7), "console line");
    EXPECT_EQ(screenLine(8), "Infobar moved.");

    ConsolePrint(Target::Log, "third\r\n");
    EXPECT_EQ(screenLine(4), "third") << "the log goes on below the kept messages";

    MoveInfobar("4");  // no empty row left: the oldest messages go
    EXPECT_EQ(logBottom.load(), 3);
    EXPECT_EQ(consoleRows.load(), 22);
    EXPECT_EQ(screenLine(2), "third");
    EXPECT_EQ(screenLine(3), "");
    EXPECT_EQ(screenLine(4), typicalBarLine);
    EXPECT_EQ(screenLine(5), "console line");
    EXPECT_EQ(screenCell(1, 25).attr, 0x07) << "rows entering at the bottom are grey on black";
}

// Down and back up with a full log window: the log's rows follow the bar both ways,
// and the next message comes right under the newest one.
TEST_F(InfobarScreenTest, MovingDownThenUpKeepsEveryLogLine) {
    ASSERT_TRUE(DrawScreenFrame());
    for (const char* m : {"one\r\n", "two\r\n", "three\r\n", "four\r\n", "five\r\n"})
        ConsolePrint(Target::Log, m);
    ASSERT_EQ(screenLine(4), "five");  // the window scrolled: rows 2..4, row 5 blank

    MoveInfobar("12");
    ConsolePrint(Target::Log, "six\r\n");
    EXPECT_EQ(screenLine(2), "three");
    EXPECT_EQ(screenLine(4), "five");
    EXPECT_EQ(screenLine(5), "six") << "no gap after a move down";

    MoveInfobar("6");
    EXPECT_EQ(screenLine(6), typicalBarLine);
    EXPECT_EQ(screenLine(2), "four");
    EXPECT_EQ(screenLine(3), "five");
    EXPECT_EQ(screenLine(4), "six");
    ConsolePrint(Target::Log, "seven\r\n");
    EXPECT_EQ(screenLine(4), "seven");
    EXPECT_EQ(screenLine(3), "six");
}

// The non-blank rows from `from` to the screen's end, joined with "|".
std::string rowsFrom(int from) {
    std::string all;
    for (int r = from; r <= 25; r++)
        if (!screenLine(r).empty())
            all += screenLine(r) + "|";
    return all;
}

TEST_F(InfobarScreenTest, MovingDownWithAFullConsoleDropsTheOldestLines) {
    for (int lines : {17, 30}) {  // just full, and long past full
        SCOPED_TRACE(lines);
        consoleSetLayout(80, 25);
        EXPECT_TRUE(DrawScreenFrame());
        char text[16];
        for (int i = 1; i <= lines; i++) {
            std::snprintf(text, sizeof text, "L%02d\r\n", i);
            ConsolePrint(Target::Console, text);
        }
        std::snprintf(text, sizeof text, "L%02d|", lines);
        const std::string newest = text;
        if (lines == 17) {
            ASSERT_EQ(rowsFrom(7).substr(0, 8), "L01|L02|") << "all lines shown before the move";
        }

        MoveInfobar("10");
        EXPECT_EQ(logBottom.load(), 9);
        EXPECT_EQ(consoleRows.load(), 16);
        EXPECT_EQ(screenLine(10), typicalBarLine);
        for (int row = 2; row <= 9; row++)
            EXPECT_EQ(screenLine(row), "") << "blank rows enter the log window";
        std::string console = rowsFrom(11);
        EXPECT_NE(console.find(newest + "Infobar moved.|"), std::string::npos)
            << "the newest line stays, the reply follows it: " << console;
        EXPECT_EQ(console.find("L01|"), std::string::npos) << console;

        ConsolePrint(Target::Console, "next\r\n");
        EXPECT_NE(rowsFrom(11).find(newest + "Infobar moved.|next|"), std::string::npos)
            << "later output goes on below: " << rowsFrom(11);
    }
}

class InfobarDeathTest : public testing::Test {
protected:
    FrozenClock clock{makeTime(1998, 9, 5, 14, 30)};
    void SetUp() override {
        startDeathTestScreen();
        // A program that stops at once, as the robot does.
        dataFileSetFatalStop([] { abnormalExit(StopPhase::Running); });
    }
    void TearDown() override { dataFileSetFatalStop(nullptr); }
};

void dumpLogRowsToStderr() {
    for (int r = 2; r <= 4; r++)
        std::fprintf(stderr, "[%s]\n", screenLine(r).c_str());
}

TEST_F(InfobarDeathTest, MissingStatisticsFileEndsTheProgram) {
    EXPECT_EXIT(
        {
            consoleSetExitHook(dumpLogRowsToStderr);
            bbbs.bbbsStatDir = "/nonexistent-kx/stat/";
            EXPECT_TRUE(DrawScreenFrame());
        },
        exitedNonZero,
        "\\[14:30 Can't open \"/nonexistent-kx/stat/bbbsstat\\.dat\" for \"rb\"\\.\\]\n"
        "\\[14:30 Kestrix/2: abnormal termination\\.\\]");
}

class InfobarReadTest : public InfobarDeathTest {};

// A short file is a read error: the bar and the shared copy stay as they were, the
// log says why, and the caller is told so that the program can stop.
TEST_F(InfobarReadTest, ShortStatisticsFileIsAReadError) {
    TempDir dir;
    bbbs.bbbsStatDir = dir.path();
    writeBytes(dir / "bbbsstat.dat", std::string(100, '\0'));
    auto before = currentStats();
    EXPECT_FALSE(DrawInfobar());
    EXPECT_EQ(currentStats(), before);
    EXPECT_EQ(screenLine(2), "14:30 Read error: \"" + dir.path() +
                                 "bbbsstat.dat\" holds 100 bytes, fewer than the 336 of a "
                                 "statistics record.");
}

} // namespace
