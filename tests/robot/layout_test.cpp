/*
 * Checks how the infobar moves on a text screen, both on command and when the screen takes a new
 * size. Rows count from 1: the title is row 1, the log window runs from row 2 to logBottom, the
 * bar stands on logBottom + 1 and the console has the rows below it. The screen tests draw the
 * frame, print to the log or the console, move the bar or change the size, then read the cells and
 * the layout back. planRelayout works out the same kind of change on plain numbers, so its cases
 * need no screen. Screen, layout and service hooks outlive a single test, so the fixture sets them
 * up afresh each time.
 */
#include "robot/layout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/infobar.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "robot/localconsole.h"
#include "robot/state.h"
#include "support/fixture.h"
#include "support/infobarfixture.h"
#include "support/layout.h"
#include "support/services.h"

// For the failure messages: gtest finds it beside the type.
void PrintTo(const ScreenLayout& l, std::ostream* o) {
    *o << "{width " << l.width << ", logBottom " << l.logBottom << ", consoleRows " << l.consoleRows
       << ", logLine " << l.logLine << ", consoleLine " << l.consoleLine << "}";
}

namespace {

// The high digit is the background and the low one the foreground: 1 is blue, F is bright white.
constexpr uint8_t whiteOnBlue = 0x1F;

// Starts each test on an 80 by 25 screen with the bar on row 6, that is logBottom 5 and
// consoleRows 20. consoleRows counts the bar's own row as well, so the console itself has 19 text
// rows, 7 to 25.
class MoveBarTest : public testing::Test {
protected:
    TempDir dir;
    FrozenClock clock{makeTime(1998, 9, 5, 14, 30)};

    void SetUp() override {
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        // NUL is the Windows null device: the log lines are checked on the screen, not in a file.
        consoleSetLogFile("NUL");
        bbbs.bbbsStatDir = dir.path();
        writeBytes(dir / "bbbsstat.dat", recordBytes(typicalRecord(), encodeStatRecord));
        // The console's line input, for the bar's row when the argument is empty.
        cfg.hideLocalUsers = true;
        timeOfLastKey = UnixNow();
        keyboardClear();
        changeProgramServices([](ProgramServices& s) {
            s.inputErase = consoleInputErase;
            s.inputRedraw = consoleInputRedraw;
        });
    }
    void TearDown() override {
        // Keys that a test pushed but did not use up must not answer the next test's prompt.
        keyboardClear();
        changeProgramServices([](ProgramServices& s) {
            s.inputErase = nullptr;
            s.inputRedraw = nullptr;
        });
        setCurrentStats(nullptr);
    }
};

// The console text that MoveInfobar printed last, on the console's first row.
std::string firstConsoleRow() { return screenLine(layoutNow().logBottom + 2); }

// The argument is the screen row wanted for the bar. A number out of range and text that is no
// number get different messages, and 20 digits, too many for 64 bits, still count as a number out
// of range.
TEST_F(MoveBarTest, RefusedPositionsChangeNothing) {
    EXPECT_TRUE(DrawScreenFrame());
    struct Case {
        const char* arg;
        const char* message;
    } cases[] = {
        {"2", "Bad position."},     {"24", "Bad position."},  // the last allowed is 5 + 20 - 2 = 23
        {"-7", "Bad position."},    {"99999999999999999999", "Bad position."},
        {"abc", "Invalid number."}, {"6x", "Invalid number."},
        {"-", "Invalid number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        // Puts the console back to its first line and clears rows 7 to 25, so that each case's
        // message lands on row 7. Without this the second message would come below the first and
        // firstConsoleRow would read the old one.
        changeLayout([](ScreenLayout& l) { l.consoleLine = 1; });
        screenWindow(1, 7, 80, 25);
        screenClearWindow();
        MoveInfobar(c.arg);
        EXPECT_EQ(firstConsoleRow(), c.message);
        EXPECT_EQ(screenCell(1, 7).attr, colWhite) << "the message is white";
        EXPECT_EQ(layoutNow().logBottom, 5);
        EXPECT_EQ(layoutNow().consoleRows, 20);
        EXPECT_EQ(screenLine(6), typicalBarLine);
    }
}

TEST_F(MoveBarTest, MovingToTheCurrentRowOnlySaysSo) {
    EXPECT_TRUE(DrawScreenFrame());
    // Row 6 is where the bar already stands, since logBottom is 5. The reply is the same as for a
    // real move, but the layout must stay as it was.
    MoveInfobar("6");
    EXPECT_EQ(firstConsoleRow(), "Infobar moved.");
    EXPECT_EQ(layoutNow().logBottom, 5);
    EXPECT_EQ(layoutNow().consoleRows, 20);
    EXPECT_EQ(screenLine(6), typicalBarLine);
}

TEST_F(MoveBarTest, EmptyArgumentAsksAtTheConsole) {
    EXPECT_TRUE(DrawScreenFrame());
    // The key has to be queued before the call, because MoveInfobar reads the answer before it
    // returns.
    keyboardPush(keyEnter);
    MoveInfobar("");
    EXPECT_EQ(firstConsoleRow(), "New centerpos:") << "asked, and the empty answer ends it";
    EXPECT_EQ(screenLine(8), "") << "nothing else is said";
    EXPECT_EQ(layoutNow().logBottom, 5);

    // The answer "8" puts the bar on screen row 8, so logBottom becomes 7.
    for (int k : {int{'8'}, int{keyEnter}})
        keyboardPush(k);
    MoveInfobar("");
    EXPECT_EQ(layoutNow().logBottom, 7);
    EXPECT_EQ(screenLine(8), typicalBarLine);
}

TEST_F(MoveBarTest, MovingUpRemovesEmptyLogRowsBeforeAnyMessage) {
    // The two numbers must add up to the 25 screen rows. The bar is then on row 11, the log window
    // has rows 2 to 10 and the console begins on row 12.
    changeLayout([](ScreenLayout& l) {
        l.logBottom = 10;
        l.consoleRows = 15;
    });
    EXPECT_TRUE(DrawScreenFrame());
    ConsolePrint(Target::Log, "first\r\n");
    ConsolePrint(Target::Log, "second\r\n");
    ConsolePrint(Target::Console, "console line\r\n");
    ASSERT_EQ(screenLine(12), "console line");

    MoveInfobar("6");  // five rows up: the log window has seven empty rows
    EXPECT_EQ(layoutNow().logBottom, 5);
    EXPECT_EQ(layoutNow().consoleRows, 20);
    EXPECT_EQ(screenLine(2), "first");
    EXPECT_EQ(screenLine(3), "second");
    EXPECT_EQ(screenLine(6), typicalBarLine);
    EXPECT_EQ(screenLine(7), "console line");
    EXPECT_EQ(screenLine(8), "Infobar moved.");

    ConsolePrint(Target::Log, "third\r\n");
    EXPECT_EQ(screenLine(4), "third") << "the log goes on below the kept messages";

    // Up two rows, from 6 to 4. The log window held three messages and the row where the next one
    // goes, and that row is kept rather than counted as empty. So "first" and "second" go, "third"
    // moves to row 2 and row 3 waits for the next message.
    MoveInfobar("4");  // no empty row left: the oldest messages go
    EXPECT_EQ(layoutNow().logBottom, 3);
    EXPECT_EQ(layoutNow().consoleRows, 22);
    EXPECT_EQ(screenLine(2), "third");
    EXPECT_EQ(screenLine(3), "");
    EXPECT_EQ(screenLine(4), typicalBarLine);
    EXPECT_EQ(screenLine(5), "console line");
    EXPECT_EQ(screenCell(1, 25).attr, 0x07) << "rows entering at the bottom are grey on black";
}

// Down and back up with a full log window: the log's rows follow the bar both ways,
// and the next message comes right under the newest one.
TEST_F(MoveBarTest, MovingDownThenUpKeepsEveryLogLine) {
    ASSERT_TRUE(DrawScreenFrame());
    for (const char* m : {"one\r\n", "two\r\n", "three\r\n", "four\r\n", "five\r\n"})
        ConsolePrint(Target::Log, m);
    ASSERT_EQ(screenLine(4), "five");  // the window scrolled: rows 2..4, row 5 blank

    // The log window grows from rows 2..5 to 2..11. The text stays at the top of it, so "six" goes
    // on row 5, which was the blank one.
    MoveInfobar("12");
    ConsolePrint(Target::Log, "six\r\n");
    EXPECT_EQ(screenLine(2), "three");
    EXPECT_EQ(screenLine(4), "five");
    EXPECT_EQ(screenLine(5), "six") << "no gap after a move down";

    // Six rows up. Below the row for the next message only five are empty, 7 to 11, so one message
    // has to go as well: "three", the oldest.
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
    // Blank rows are left out, so two lines that stand next to each other in the result may have a
    // gap between them on the screen. The limit of 25 fits only the 25-row tests.
    std::string all;
    for (int r = from; r <= 25; r++)
        if (!screenLine(r).empty())
            all += screenLine(r) + "|";
    return all;
}

TEST_F(MoveBarTest, MovingDownWithAFullConsoleDropsTheOldestLines) {
    for (int lines : {17, 30}) {  // just full, and long past full
        SCOPED_TRACE(lines);
        // The pass before left the bar on row 10, so each pass begins with a new layout and frame.
        consoleSetLayout(layoutFor(80, 25));
        EXPECT_TRUE(DrawScreenFrame());
        char text[16];
        for (int i = 1; i <= lines; i++) {
            std::snprintf(text, sizeof text, "L%02d\r\n", i);
            ConsolePrint(Target::Console, text);
        }
        // The newest line as rowsFrom shows it, "L17|" or "L30|".
        std::snprintf(text, sizeof text, "L%02d|", lines);
        const std::string newest = text;
        if (lines == 17) {
            ASSERT_EQ(rowsFrom(7).substr(0, 8), "L01|L02|") << "all lines shown before the move";
        }

        // Four rows down leave the console 15 text rows, 11 to 25. Seventeen lines and the row for
        // the next text need 18, so the oldest ones must scroll away.
        MoveInfobar("10");
        EXPECT_EQ(layoutNow().logBottom, 9);
        EXPECT_EQ(layoutNow().consoleRows, 16);
        EXPECT_EQ(screenLine(10), typicalBarLine);
        for (int row = 2; row <= 9; row++)
            EXPECT_EQ(screenLine(row), "") << "blank rows enter the log window";
        // The lines are looked for in the joined text, so the check holds wherever the scrolling
        // left them.
        std::string console = rowsFrom(11);
        EXPECT_NE(console.find(newest + "Infobar moved.|"), std::string::npos)
            << "the newest line stays, the reply follows it: " << console;
        EXPECT_EQ(console.find("L01|"), std::string::npos) << console;

        ConsolePrint(Target::Console, "next\r\n");
        EXPECT_NE(rowsFrom(11).find(newest + "Infobar moved.|next|"), std::string::npos)
            << "later output goes on below: " << rowsFrom(11);
    }
}

// --- a new terminal size


// The bar's usual row is 6 of 25 rows, 8 of 32, 11 of 40; at 120 columns and more
// the node panel takes the columns beyond 80, up to 60 of them.
TEST(PlanRelayout, TheBarKeepsItsDistanceFromItsUsualRow) {
    // The layouts are written in the field order of ScreenLayout, and log as {emptyRows,
    // oldestRows}. When the bar goes up, those two add up to the rows it moved; when it goes down,
    // barDown has the number instead. Example: 28 to 22 with logLine 24 in a window of 27 rows
    // gives 3 empty rows and 3 oldest messages.
    struct Case {
        const char* what;
        ScreenLayout old;  // width, logBottom, consoleRows, logLine, consoleLine
        int cols, rows;
        ScreenLayout expected;
        LogShrink log;
        int consoleDropped;
        int barDown = 0;
    } cases[] = {
        {"usual row, smaller: empty log rows go",
         {100, 7, 25, 3, 4},
         80,
         25,
         {80, 5, 20, 3, 4},
         {2, 0},
         0},
        {"usual row, larger: the log window gets a third of the rows",
         {80, 5, 20, 3, 4},
         120,
         40,
         {80, 10, 30, 3, 4},
         {},
         0,
         5},
        {"same size: nothing moves", {80, 5, 20, 3, 7}, 80, 25, {80, 5, 20, 3, 7}, {}, 0},
        {"full console, smaller: its oldest rows go and it stays full",
         {100, 7, 25, 3, 40},
         80,
         25,
         {80, 5, 20, 3, 19},
         {2, 0},
         5},
        {"full console, larger: the next text goes right under the last",
         {80, 5, 20, 3, 40},
         100,
         32,
         {100, 7, 25, 3, 19},
         {},
         0,
         2},
        {"full log window, larger: the next message right under the newest",
         {80, 5, 20, 30, 3},
         80,
         40,
         {80, 10, 30, 4, 3},
         {},
         0,
         5},
        {"only wider: the node panel takes the columns beyond 80",
         {80, 10, 15, 3, 40},
         132,
         25,
         {80, 10, 15, 3, 14},
         {},
         0},
        {"much wider: the panel takes no more than 60",
         {80, 5, 20, 3, 4},
         200,
         25,
         {140, 5, 20, 3, 4},
         {},
         0},
        {"bar moved down, smaller: it keeps its distance, console lines make room",
         {80, 20, 12, 3, 11},
         80,
         25,
         {80, 18, 7, 3, 6},
         {2, 0},
         5},
        {"bar moved up to row 3: it stays there",
         {80, 2, 30, 1, 4},
         80,
         25,
         {80, 2, 23, 1, 4},
         {},
         0},
        {"bar kept low: the console window stays one line and the input, empty rows go first",
         {80, 28, 4, 10, 2},
         80,
         25,
         {80, 22, 3, 10, 2},
         {6, 0},
         0},
        {"bar kept low and the log window full: its oldest messages go",
         {80, 28, 4, 30, 3},
         80,
         25,
         {80, 22, 3, 30, 2},
         {0, 6},
         1},
        {"bar kept low, the log window partly empty: both",
         {80, 28, 4, 24, 1},
         80,
         25,
         {80, 22, 3, 24, 1},
         {3, 3},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bar's distance from its usual row is carried over, within limits. On 32 rows
        // logBottom 20 means row 21, 13 below the usual 8; on 25 rows that gives 6 + 13 = 19, so
        // logBottom 18. From row 29 the sum would be 27, but the bar stops at 23, and from row 3
        // it would be 1, but the bar stays on 3. A consoleLine or logLine past the old window
        // counts as that window's last line: 40 with consoleRows 20 becomes 19.
        const Relayout p = planRelayout(c.old, c.cols, c.rows);
        EXPECT_EQ(p.layout, c.expected);
        EXPECT_EQ(p.log.emptyRows, c.log.emptyRows);
        EXPECT_EQ(p.log.oldestRows, c.log.oldestRows);
        EXPECT_EQ(p.consoleDropped, c.consoleDropped);
        EXPECT_EQ(p.barDown, c.barDown);
        EXPECT_EQ(p.layout.logBottom + p.layout.consoleRows, c.rows)
            << "the console ends on the last row";
    }
}

// Adds a free choice of the starting size. startAt replaces the 80 by 25 screen that the base
// SetUp made, so it has to come before any printing.
class RelayoutTest : public MoveBarTest {
protected:
    void startAt(int cols, int rows) {
        screenInit(cols, rows);
        consoleSetLayout(startLayout(cols, rows));
        ASSERT_TRUE(DrawScreenFrame());
    }
    // Prints the numbers from `from` to `to`, both included, each on its own line, so that a row's
    // text tells which line it was.
    static void printLines(Target t, const char* prefix, int from, int to) {
        for (int i = from; i <= to; i++)
            ConsolePrint(t, prefix + std::to_string(i) + "\r\n");
    }
};

TEST_F(RelayoutTest, SmallerThenLargerKeepsTheNewestConsoleLinesAndWidensTheBars) {
    startAt(100, 32);
    WriteTitleClock("12:34.56");
    printLines(Target::Log, "log ", 1, 2);
    // The console has rows 9 to 32 here. Each line break leaves the last row blank, so C18 to C40
    // are on the screen.
    printLines(Target::Console, "C", 1, 40);

    // The console shrinks from 24 text rows to 19, so five more lines go: C18 to C22.
    relayoutScreen(80, 25);
    EXPECT_EQ(screenCols(), 80);
    EXPECT_EQ(screenRows(), 25);
    // The offset is 0-based: 71 is column 72, and the clock fills columns 72 to 79 with one blank
    // after it.
    EXPECT_EQ(screenRowText(1).substr(71, 8), "12:34.56") << "the clock stays";
    EXPECT_EQ(screenLine(2), "log 1");
    EXPECT_EQ(screenLine(3), "log 2");
    EXPECT_EQ(screenLine(6), typicalBarLine);
    EXPECT_EQ(screenLine(7), "C23") << "the oldest lines gave way";
    EXPECT_EQ(screenLine(24), "C40");
    EXPECT_EQ(screenLine(25), "") << "the input row";
    ConsolePrint(Target::Console, "next\r\n");
    EXPECT_EQ(screenLine(23), "C40");
    EXPECT_EQ(screenLine(24), "next");

    // Larger again: the bar goes back to its usual row 8, the console's text with it.
    relayoutScreen(100, 32);
    EXPECT_EQ(screenLine(8), typicalBarLine);
    for (int col = 81; col <= 100; col++)
        ASSERT_EQ(screenCell(col, 8), (ScreenCell{' ', whiteOnBlue})) << col;
    EXPECT_EQ(screenRowText(1).substr(69, 31), std::string(20, ' ') + "\xB3 12:34.56 ")
        << "the black bar and the clock at the new right edge, blue between";
    // The mask leaves only the background, which must be blue whatever the colour of the text.
    // Column 70 is where the separator stood at 80 columns, so this also shows that the old clock
    // was cleared away.
    for (int col = 70; col <= 100; col++)
        ASSERT_EQ(screenCell(col, 1).attr & 0xF0, 0x10) << col;
    EXPECT_EQ(screenCell(81, 9), ScreenCell{}) << "the console's new cells are grey on black";
    // C23 had scrolled off when "next" was printed, and a larger screen does not bring it back.
    EXPECT_EQ(screenLine(9), "C24");
    ConsolePrint(Target::Console, "after\r\n");
    EXPECT_EQ(screenLine(26), "next");
    EXPECT_EQ(screenLine(27), "after") << "right under the output, no gap";
    ConsolePrint(Target::Log, "log 3\r\n");
    EXPECT_EQ(screenLine(4), "log 3");
}

TEST_F(RelayoutTest, ALogWindowThatNoLongerFitsMovesTheBarUp) {
    startAt(80, 32);
    MoveInfobar("29");  // log window 2..28, console 30..32
    ASSERT_EQ(screenLine(29), typicalBarLine);
    printLines(Target::Log, "log ", 1, 24);  // rows 2..25, then 26..27 empty; 28 stays blank

    relayoutScreen(80, 25);
    EXPECT_EQ(layoutNow().logBottom, 22);
    EXPECT_EQ(layoutNow().consoleRows, 3);
    EXPECT_EQ(screenLine(23), typicalBarLine);
    EXPECT_EQ(screenLine(2), "log 5") << "two empty rows, then the four oldest messages went";
    EXPECT_EQ(screenLine(21), "log 24");
    EXPECT_EQ(screenLine(22), "") << "the log window's last row";
    EXPECT_EQ(screenLine(24), "Infobar moved.") << "the console's text follows the bar";
    ConsolePrint(Target::Log, "log 25\r\n");
    // The window was full up to its waiting row, so this message scrolls it by one.
    EXPECT_EQ(screenLine(21), "log 25");
    EXPECT_EQ(screenLine(20), "log 24");
}

}  // namespace
