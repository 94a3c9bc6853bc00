/*
 * Checks the statistics bar first as a coloured string, then as cells on the screen, then when its
 * data file is missing or short. The screen tests write an encoded record to bbbsstat.dat and call
 * DrawScreenFrame or DrawInfobar, which read that file, share the record through currentStats and
 * paint row 6. The screen, the configured directory and the shared record are process-wide, so a
 * fixture has to prepare them before a draw.
 */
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
#include "support/infobarfixture.h"
#include "support/layout.h"
#include "support/services.h"

namespace {

// The high four bits are the background and the low four the foreground: 0x1F is colour F on
// colour 1. On the bar the codes `f, `9, `7 and `0 give these four values in this order.
constexpr uint8_t whiteOnBlue = 0x1F, lightBlueOnBlue = 0x19, greyOnBlue = 0x17, blackOnBlue = 0x10;

// Day 6 is today and day 5 yesterday; the bar shows six counters of each, so one value here sets
// the width of twelve numbers at once.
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

TEST(InfobarText, HoldsTodayAndYesterdayWithColoursInEightyColumns) {
    std::string expected = " `9Users: `fCall 12`9/`734 `fMin 345`9/`7567 `fMsg 6`9/`78"
                           "`0 \xB3 `f`9Net: `fCall 7`9/`79 `fMin 89`9/`710 `fMsg 1000`9/`72000" +
                           std::string(2, ' ');  // 2 of the 28 blanks are left after the cut
    EXPECT_EQ(infobarText(typicalRecord()), expected);
    // The text holds 22 colour codes of two characters each, so 80 columns take 80 + 44 = 124
    // characters.
    EXPECT_EQ(expected.size(), 124u);
    EXPECT_EQ(visibleColumns(expected), 80);
}

TEST(InfobarText, IsCutAfterItsHundredTwentyFourthCharacter) {
    // Two digits more than the blanks absorb: the last value loses its last two.
    StatRecord r = typicalRecord();
    // 1000 and 2000 become 100000 and 200000, four digits more. The two trailing blanks take up
    // two of them, and the cut turns 200000 into 2000.
    r.days[6].netMessages = 100000;
    r.days[5].netMessages = 200000;
    std::string text = infobarText(r);
    EXPECT_EQ(text, " `9Users: `fCall 12`9/`734 `fMin 345`9/`7567 `fMsg 6`9/`78"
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
        // Less than 124 is allowed: with very long numbers the 80 columns are full before the
        // later colour codes are reached, so fewer codes are in the text.
        EXPECT_LE(text.size(), 124u);
        // The width check cannot catch this, because visibleColumns counts a trailing backtick as
        // an ordinary column.
        EXPECT_NE(text.back(), '`') << "a cut colour code would print as a backtick";
    }
    std::string big = infobarText(allCounters(INT32_MIN));
    EXPECT_EQ(big.substr(0, 51), " `9Users: `fCall -2147483648`9/`7-2147483648 `fMin ");
}

// Every cut position near the end: whatever falls at the cut, the bar keeps its width.
TEST(InfobarText, KeepsItsWidthWhereverTheCutFalls) {
    // v runs through 1, 13, 133 and so on up to 13333333, one to eight digits. Each step lengthens
    // eleven of the numbers, which shifts what lies at the cut.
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
        consoleSetLayout(layoutFor(80, 25));
        consoleSetLogFile("NUL");
        bbbs.bbbsStatDir = dir.path();
        writeStats(typicalRecord());
    }
    // The record shared by a draw outlives the fixture; dropping it keeps one test's counters out
    // of the next.
    void TearDown() override { setCurrentStats(nullptr); }
    // Changes only the file; the bar and currentStats follow at the next draw.
    void writeStats(const StatRecord& r) {
        writeBytes(dir / "bbbsstat.dat", recordBytes(r, encodeStatRecord));
    }
    // The attribute of the first cell of `what` on a row.
    uint8_t attrAt(int row, const std::string& what, size_t from = 0) {
        // find counts from 0 and screenCell from 1, hence the + 1 below. Only the first match is
        // looked at, so `what` must not occur earlier on the row with another colour.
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
    // "34" also begins the 345 minutes, but the first match is the one in "12/34".
    EXPECT_EQ(attrAt(bar, "34"), greyOnBlue) << "yesterday's value";
    EXPECT_EQ(attrAt(bar, "\xB3"), blackOnBlue);
    EXPECT_EQ(attrAt(bar, "Net:"), lightBlueOnBlue);
    EXPECT_EQ(attrAt(bar, "1000"), whiteOnBlue);
    EXPECT_EQ(attrAt(bar, "2000"), greyOnBlue);
    for (int col = 1; col <= 80; col++)
        EXPECT_EQ(screenCell(col, bar).attr >> 4, colBlue) << col;
}

TEST_F(InfobarScreenTest, BarCoversExactlyEightyColumnsOfAWiderScreen) {
    // The shortest and the longest numbers: one bar needs padding up to column 80, the other has
    // to be cut there.
    for (const StatRecord& rec : {StatRecord{}, allCounters(INT32_MIN)}) {
        screenInit(100, 25);
        consoleSetLayout(layoutFor(100, 25));
        // Dots with attribute 0 mark the row, so a cell the bar skipped and a cell it wrongly
        // touched both show up.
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
    // An attribute the bar does not use, so a colour left behind by the redraw would be noticed.
    screenSetAttr(0x0E);
    int col, row;
    // Absolute coordinates, since those given to screenGotoXY depend on the selected window.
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
    // Statics keep their values when the test is repeated in one process, so they start from zero
    // here.
    opens = 0, screenFree = 0;
    filesSetFaultHook([path](const std::string& p, bool) {
        if (p != path)
            return FileError::None;
        // The first two opens report a lock and the third succeeds, which makes 3 in total. The
        // probe runs during the second, when one wait is already over. It needs its own thread
        // because a try_lock by the drawing thread would not show whether others can get the lock;
        // the join settles the result before the hook returns.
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
    // Twelve six-digit numbers stood here before, so this matches only if the new bar overwrites
    // the rest of the row with blanks.
    EXPECT_EQ(screenLine(6), " Users: Call 0/0 Min 0/0 Msg 0/0 \xB3 Net: Call 0/0 Min 0/0 Msg 0/0");
}

TEST_F(InfobarScreenTest, ClockWritesEightCellsWithoutMovingTheCursor) {
    EXPECT_TRUE(DrawScreenFrame());
    selectConsoleWindow();
    screenGotoXY(7, 4);
    int col, row;
    screenCursorAbs(col, row);
    // The cells on both sides of the clock, which fills columns 72 to 79.
    ScreenCell before71 = screenCell(71, 1), before80 = screenCell(80, 1);
    WriteTitleClock("23:59.58");
    // Index 71 of the row text is column 72.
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

class InfobarDeathTest : public testing::Test {
protected:
    // Log rows start with this time, so the expected texts can contain a fixed "14:30".
    FrozenClock clock{makeTime(1998, 9, 5, 14, 30)};
    void SetUp() override {
        startDeathTestScreen();
        // A program that stops at once, as the robot does.
        changeProgramServices(
            [&](ProgramServices& s_) { s_.fatalStop = [] { abnormalExit(StopPhase::Running); }; });
    }
    void TearDown() override {
        changeProgramServices([&](ProgramServices& s_) { s_.fatalStop = nullptr; });
    }
};

// EXPECT_EXIT sees only the exit status and stderr of the child process, so the log rows must be
// printed there to be matched. The brackets show where each row begins and ends.
void dumpLogRowsToStderr() {
    for (int r = 2; r <= 4; r++)
        std::fprintf(stderr, "[%s]\n", screenLine(r).c_str());
}

TEST_F(InfobarDeathTest, MissingStatisticsFileEndsTheProgram) {
    EXPECT_EXIT(
        {
            setTestExitStep(dumpLogRowsToStderr);
            bbbs.bbbsStatDir = "/nonexistent-kx/stat/";
            EXPECT_TRUE(DrawScreenFrame());
        },
        exitedNonZero,
        "\\[14:30 Can't open \"/nonexistent-kx/stat/bbbsstat\\.dat\" for \"rb\"\\.\\]\n"
        "\\[14:30 Kestrix/2: abnormal termination\\.\\]");
}

// The same set-up under a name without the DeathTest ending, which googletest would use to run the
// suite ahead of the others.
class InfobarReadTest : public InfobarDeathTest {};

// A short file is a read error: the bar and the shared copy stay as they were, the
// log says why, and the caller is told so that the program can stop.
TEST_F(InfobarReadTest, ShortStatisticsFileIsAReadError) {
    TempDir dir;
    bbbs.bbbsStatDir = dir.path();
    writeBytes(dir / "bbbsstat.dat", std::string(100, '\0'));
    auto before = currentStats();
    EXPECT_FALSE(DrawInfobar());
    // Compares the pointers, not the counters: a failed read must not put a new record in place.
    EXPECT_EQ(currentStats(), before);
    EXPECT_EQ(screenLine(2), "14:30 Read error: \"" + dir.path() +
                                 "bbbsstat.dat\" holds 100 bytes, fewer than the 336 of a "
                                 "statistics record.");
}

}  // namespace
