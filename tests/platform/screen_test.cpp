#include <gtest/gtest.h>

#include "support/fixture.h"

namespace {

struct ScreenTest : testing::Test {
    void SetUp() override { screenInit(80, 25); }
    void TearDown() override {
        screenWatchRows(0, -1, nullptr);
        screenSetCallbacks({});
        screenInit(80, 25);
    }
    // Fills the whole screen with `c` so that a stray write outside a window shows.
    void fill(char c) {
        for (int r = 1; r <= 25; r++)
            for (int col = 1; col <= 80; col++)
                screenSetCell(col, r, ScreenCell{static_cast<uint8_t>(c), 0x07});
    }
    std::string cols(int row, int from, int to) {
        return screenRowText(row).substr(from - 1, to - from + 1);
    }
    std::vector<int> takeDirtyRows() {
        ScreenSnapshot snap;
        screenTakeChanges(snap);
        return snap.dirtyRows;
    }
};

}  // namespace

TEST_F(ScreenTest, WritingWrapsAndScrollsInsideTheWindowOnly) {
    fill('.');
    screenWindow(11, 5, 20, 7);
    screenSetAttr(0x1E);
    screenWrite("0123456789ABCDEFGHIJabcdefghijKLMNO");
    EXPECT_EQ(cols(5, 10, 21), ".ABCDEFGHIJ.");
    EXPECT_EQ(cols(6, 10, 21), ".abcdefghij.");
    EXPECT_EQ(cols(7, 10, 21), ".KLMNO     .");
    EXPECT_EQ(screenLine(4), std::string(80, '.'));
    EXPECT_EQ(screenLine(8), std::string(80, '.'));
    EXPECT_EQ(screenWhereX(), 6);
    EXPECT_EQ(screenWhereY(), 3);
    int cx, cy;
    screenCursorAbs(cx, cy);
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 7);
    EXPECT_EQ(screenCell(11, 7).attr, 0x1E);  // written
    EXPECT_EQ(screenCell(20, 7).attr, 0x1E);  // the blank row scrolled in takes the attribute
}

TEST_F(ScreenTest, ScrolledInRowDropsTheBlinkBit) {
    screenWindow(1, 1, 80, 2);
    screenSetAttr(0x9F);
    screenWrite("a\r\nb\r\n");
    EXPECT_EQ(screenLine(1), "b");
    EXPECT_EQ(screenCell(1, 2).attr, 0x1F);
}

TEST_F(ScreenTest, ControlBytes) {
    screenWrite("abc\rX");
    EXPECT_EQ(screenLine(1), "Xbc");
    screenWrite("\x08\x08\x08Y");  // BS stops at the window's left edge
    EXPECT_EQ(screenLine(1), "Ybc");
    screenWrite("\n!");  // LF keeps the column
    EXPECT_EQ(screenLine(2), " !");
    screenWrite(std::string("\x01\x00\x1b", 3));  // other controls are glyphs
    EXPECT_EQ(screenRowText(2).substr(2, 3), std::string("\x01\x00\x1b", 3));
}

TEST_F(ScreenTest, BellRingsTheHookAndLeavesTheGrid) {
    int bells = 0;
    screenSetCallbacks({.bell = [&] { bells++; }});
    screenWrite("a\ab");
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(screenLine(1), "ab");
}

TEST_F(ScreenTest, GotoOutsideTheWindowLeavesTheCursor) {
    screenWindow(5, 5, 10, 10);
    screenGotoXY(2, 3);
    screenGotoXY(7, 1);  // column 11 absolute: outside
    EXPECT_EQ(screenWhereX(), 2);
    EXPECT_EQ(screenWhereY(), 3);
    int cx, cy;
    screenCursorAbs(cx, cy);
    EXPECT_EQ(cx, 6);
    EXPECT_EQ(cy, 7);
}

TEST_F(ScreenTest, InsertAndDeleteLineMoveOnlyTheWindowRows) {
    fill('.');
    screenWindow(1, 3, 40, 6);
    for (int r = 1; r <= 4; r++) {
        screenGotoXY(1, r);
        screenWrite("row" + std::to_string(r + 2));
    }
    screenSetAttr(0x17);
    screenGotoXY(5, 2);  // row 4
    screenInsertLine();
    EXPECT_EQ(cols(3, 1, 5), "row3.");
    EXPECT_EQ(cols(4, 1, 41), std::string(40, ' ') + ".");
    EXPECT_EQ(screenCell(1, 4).attr, 0x17);
    EXPECT_EQ(cols(5, 1, 5), "row4.");
    EXPECT_EQ(cols(6, 1, 5), "row5.");  // row6 fell off the window
    EXPECT_EQ(screenLine(7), std::string(80, '.'));
    EXPECT_EQ(cols(4, 41, 80), std::string(40, '.'));

    screenGotoXY(1, 1);  // row 3
    screenDeleteLine();
    EXPECT_EQ(cols(3, 1, 41), std::string(40, ' ') + ".");  // the inserted blank moved up
    EXPECT_EQ(cols(4, 1, 5), "row4.");
    EXPECT_EQ(cols(5, 1, 5), "row5.");
    EXPECT_EQ(cols(6, 1, 41), std::string(40, ' ') + ".");
    EXPECT_EQ(screenLine(2), std::string(80, '.'));
    EXPECT_EQ(screenLine(7), std::string(80, '.'));
}

TEST_F(ScreenTest, ClearEolStopsAtTheWindowEdge) {
    fill('x');
    screenWindow(1, 1, 40, 25);
    screenSetAttr(0xC1);  // blinking: the blanks do not blink
    screenGotoXY(5, 3);
    screenClearEol();
    EXPECT_EQ(cols(3, 1, 41), "xxxx" + std::string(36, ' ') + "x");
    EXPECT_EQ(screenCell(5, 3).attr, 0x41);
    EXPECT_EQ(screenCell(4, 3).attr, 0x07);
    EXPECT_EQ(screenWhereX(), 5);  // the cursor stays
}

TEST_F(ScreenTest, ClearWindowBlanksItAndHomesTheCursor) {
    fill('x');
    screenWindow(3, 3, 5, 4);
    screenSetAttr(0x20);
    screenGotoXY(2, 2);
    screenClearWindow();
    EXPECT_EQ(cols(2, 1, 6), "xxxxxx");
    EXPECT_EQ(cols(3, 1, 6), "xx   x");
    EXPECT_EQ(cols(4, 1, 6), "xx   x");
    EXPECT_EQ(cols(5, 1, 6), "xxxxxx");
    EXPECT_EQ(screenCell(4, 4).attr, 0x20);
    EXPECT_EQ(screenWhereX(), 1);
    EXPECT_EQ(screenWhereY(), 1);
}

TEST_F(ScreenTest, CellAccessIgnoresCellsOutsideTheGrid) {
    screenSetCell(80, 25, ScreenCell{'#', 0x4E});
    EXPECT_EQ(screenCell(80, 25), (ScreenCell{'#', 0x4E}));
    EXPECT_EQ(screenRowAttrs(25)[79], '\x4E');
    screenSetCell(81, 1, ScreenCell{'!', 0x01});
    screenSetCell(1, 0, ScreenCell{'!', 0x01});
    EXPECT_EQ(screenCell(81, 1), ScreenCell{});
    EXPECT_EQ(screenCell(0, 1), ScreenCell{});
    EXPECT_EQ(screenLine(1), "");
    EXPECT_EQ(screenRowText(26), "");
}

TEST_F(ScreenTest, ColourSettersKeepTheOtherHalf) {
    screenSetAttr(0x9E);
    screenSetBackground(colRed);
    EXPECT_EQ(screenAttr(), 0xCE);
    screenSetForeground(colLightGreen);  // and the blink bit goes
    EXPECT_EQ(screenAttr(), 0x4A);
}

TEST_F(ScreenTest, TakeChangesReportsTheDirtyRowsOnce) {
    ScreenSnapshot snap;
    ASSERT_TRUE(screenTakeChanges(snap));  // after init: everything
    EXPECT_EQ(snap.dirtyRows.size(), 25u);
    EXPECT_EQ(snap.cols, 80);
    EXPECT_EQ(snap.cells.size(), 80u * 25u);
    EXPECT_FALSE(screenTakeChanges(snap));

    screenSetCell(3, 7, ScreenCell{'z', 0x07});
    screenGotoXY(10, 2);
    screenWrite("hi");
    ASSERT_TRUE(screenTakeChanges(snap));
    EXPECT_EQ(snap.dirtyRows, (std::vector<int>{2, 7}));
    EXPECT_EQ(snap.cells[6 * 80 + 2].ch, 'z');
    EXPECT_EQ(snap.cursorCol, 12);
    EXPECT_EQ(snap.cursorRow, 2);

    screenGotoXY(1, 1);  // a cursor move alone is a change without rows
    ASSERT_TRUE(screenTakeChanges(snap));
    EXPECT_TRUE(snap.dirtyRows.empty());
    screenShowCursor(false);
    ASSERT_TRUE(screenTakeChanges(snap));
    EXPECT_FALSE(snap.cursorShown);
}

TEST_F(ScreenTest, ScrollingMarksEveryRowOfTheWindow) {
    takeDirtyRows();
    screenWindow(1, 10, 80, 13);
    takeDirtyRows();
    screenScrollUp();
    EXPECT_EQ(takeDirtyRows(), (std::vector<int>{10, 11, 12, 13}));
    screenMarkAllDirty();
    EXPECT_EQ(takeDirtyRows().size(), 25u);
}

TEST_F(ScreenTest, WakeHookFiresOnceUntilTheChangesAreTaken) {
    takeDirtyRows();
    int wakes = 0;
    screenSetCallbacks({.wake = [&] { wakes++; }});
    screenWrite("abc");
    screenSetCell(1, 9, ScreenCell{'q', 0x07});
    EXPECT_EQ(wakes, 1);
    takeDirtyRows();
    screenWrite("d");
    EXPECT_EQ(wakes, 2);
}

// A window of the whole width scrolls as one block: every row moves up one, the
// rows above and below stay, and the blank row enters at the window's foot.
TEST_F(ScreenTest, FullWidthWindowScrollsItsRowsOnly) {
    for (int r = 1; r <= 25; r++)
        screenSetCell(80, r, ScreenCell{static_cast<uint8_t>('A' + r - 1), 0x07});
    screenWindow(1, 10, 80, 13);
    screenSetAttr(0x1E);
    screenScrollUp();
    std::string lastColumn;
    for (int r = 8; r <= 15; r++)
        lastColumn += static_cast<char>(screenCell(80, r).ch);
    EXPECT_EQ(lastColumn, "HIKLM NO");  // rows 8..15: J (row 10) gone, row 13 blank
    EXPECT_EQ(screenCell(80, 13).attr, 0x1E);
}

// The rows' keeper hears of the first change to them after it looked, and of no
// change elsewhere, nor of a cursor move.
TEST_F(ScreenTest, WatchedRowsCallTheHookOnceAtTheirFirstChange) {
    int calls = 0;
    screenWatchRows(24, 25, [&] { calls++; });
    screenSetCell(1, 23, ScreenCell{'x', 0x07});
    screenGotoXY(1, 25);
    EXPECT_EQ(calls, 0);
    screenPutChar('a');  // row 25
    screenPutChar('b');
    EXPECT_EQ(calls, 1);
    screenWatchRows(24, 25, [&] { calls++; });
    screenWindow(1, 20, 80, 25);
    screenScrollUp();  // moves row 24 and 25 too
    EXPECT_EQ(calls, 2);
    screenWatchRows(24, 25, [&] { calls++; });
    screenWatchRows(0, -1, nullptr);
    screenSetCell(1, 24, ScreenCell{'y', 0x07});
    EXPECT_EQ(calls, 2);
}

// A drawer that cuts in leaves window, cursor and colour as it found them, even
// after moving all three.
TEST(SavedScreenTest, PutsWindowCursorAndColourBack) {
    screenInit(80, 25);
    ScreenLock lk(screenMutex());
    screenWindow(1, 10, 80, 20);
    screenGotoXY(5, 3);
    screenSetAttr(0x1e);
    {
        SavedScreen saved;
        screenWindow(1, 1, 80, 1);
        screenGotoXY(40, 1);
        screenSetAttr(0x70);
        screenWrite("clock");
    }
    int l, t, r, b, col, row;
    screenGetWindow(l, t, r, b);
    screenCursorAbs(col, row);
    EXPECT_EQ((std::vector<int>{l, t, r, b, col, row}), (std::vector<int>{1, 10, 80, 20, 5, 12}));
    EXPECT_EQ(screenAttr(), 0x1e);
    EXPECT_EQ(screenCell(40, 1).ch, 'c');
}

// A resize keeps each cell that fits where it was, brings in blank grey-on-black
// cells, cuts the window and the cursor to the new size and redraws every row.
TEST_F(ScreenTest, ResizeKeepsWhatFitsBothWays) {
    screenSetCell(1, 1, ScreenCell{'a', 0x1F});
    screenSetCell(80, 25, ScreenCell{'z', 0x2A});
    screenSetCell(60, 20, ScreenCell{'m', 0x4E});
    screenSetAttr(0x1F);  // the drawing colour is not what comes in
    screenWindow(10, 5, 80, 25);
    screenGotoXY(71, 21);  // absolute 80, 25
    takeDirtyRows();

    screenResize(60, 20);
    EXPECT_EQ(screenCols(), 60);
    EXPECT_EQ(screenRows(), 20);
    EXPECT_EQ(screenCell(1, 1), (ScreenCell{'a', 0x1F}));
    EXPECT_EQ(screenCell(60, 20), (ScreenCell{'m', 0x4E}));
    int l, t, r, b, col, row;
    screenGetWindow(l, t, r, b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{10, 5, 60, 20}));
    screenCursorAbs(col, row);
    EXPECT_EQ(col, 60);
    EXPECT_EQ(row, 20);
    EXPECT_EQ(takeDirtyRows().size(), 20u);

    screenResize(100, 30);
    EXPECT_EQ(screenCell(60, 20), (ScreenCell{'m', 0x4E}));
    EXPECT_EQ(screenCell(80, 25), ScreenCell{}) << "what the smaller grid lost stays lost";
    EXPECT_EQ(screenCell(100, 30), ScreenCell{});
    EXPECT_EQ(screenCell(61, 1), ScreenCell{});
    screenGetWindow(l, t, r, b);
    EXPECT_EQ((std::vector<int>{l, t, r, b}), (std::vector<int>{10, 5, 60, 20}))
        << "a window is not grown";
    EXPECT_EQ(takeDirtyRows().size(), 30u);
}
