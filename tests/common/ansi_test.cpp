#include "common/ansi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/console.h"
#include "platform/tone.h"
#include "support/fixture.h"
#include "support/layout.h"
#include "support/tonelock.h"

namespace {

// Every cell starts as a letter of its row in yellow on blue, so that a stray write,
// a clear or a scroll shows against it.
ScreenCell prefillCell(int row) { return {static_cast<uint8_t>('a' + (row - 1) % 26), 0x1E}; }

void prefill() {
    for (int r = 1; r <= 25; r++)
        for (int c = 1; c <= 80; c++)
            screenSetCell(c, r, prefillCell(r));
}

struct Cell {
    int col, row;
    uint8_t ch, attr;
};

struct Rect {
    int left, top, right, bottom;
    uint8_t attr;  // blanks in this attribute
};

// The cells that a text shows from a column on, one attribute for all.
std::vector<Cell> textCells(int col, int row, const std::string& text, uint8_t attr) {
    std::vector<Cell> cells;
    for (char c : text)
        cells.push_back({col++, row, static_cast<uint8_t>(c), attr});
    return cells;
}

struct Case {
    const char* name;
    std::string input;
    int winTop;          // the window is rows winTop..25, all columns
    int startX, startY;  // in the window
    int endCol, endRow;  // absolute
    std::vector<Rect> cleared;
    std::vector<Cell> cells;  // written after the clears
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string esc = "\x1b";
constexpr uint8_t grey = 0x07;

// clang-format off
const std::vector<Case> cases = {
    // Colours and attributes: each cell's attribute after the text.
    {"BoldYellowThenReset", "\x1b[1;33mA\x1b[0mB", 1, 1, 1, 3, 1, {}, {{1, 1, 'A', 0x0E}, {2, 1, 'B', grey}}},
    {"EmptyMResets", "\x1b[31;44mA\x1b[mB", 1, 1, 1, 3, 1, {}, {{1, 1, 'A', 0x14}, {2, 1, 'B', grey}}},
    {"BoldStaysForANewColour", "\x1b[1mA\x1b[31mB", 1, 1, 1, 3, 1, {}, {{1, 1, 'A', 0x0F}, {2, 1, 'B', 0x0C}}},
    {"BlinkSetsTheBlinkBit", "\x1b[5;32mA", 1, 1, 1, 2, 1, {}, {{1, 1, 'A', 0x82}}},
    {"Reverse", "\x1b[7mA", 1, 1, 1, 2, 1, {}, {{1, 1, 'A', 0x70}}},
    {"ReverseThenRedSwapsAgain", "\x1b[7mA\x1b[31mB", 1, 1, 1, 3, 1, {}, {{1, 1, 'A', 0x70}, {2, 1, 'B', 0x47}}},
    {"ReverseAndRedBeforeText", "\x1b[7m\x1b[31mA", 1, 1, 1, 2, 1, {}, {{1, 1, 'A', 0x40}}},
    {"RepeatedBoldAddsAgain", "\x1b[1mA\x1b[1mB", 1, 1, 1, 3, 1, {}, {{1, 1, 'A', 0x0F}, {2, 1, 'B', 0x87}}},
    {"UnknownParametersChangeNothing", "\x1b[31m\x1b[2;4;38mA", 1, 1, 1, 2, 1, {}, {{1, 1, 'A', 0x04}}},
    {"ThreeDigitsInMPrintedAfterBold", "\x1b[1;100mA", 1, 1, 1, 10, 1, {},
     textCells(1, 1, esc + "[1;100mA", 0x0F)},

    // Cursor moves and their clamps, from column 10, row 10.
    {"UpThree", "\x1b[3A", 1, 10, 10, 10, 7, {}, {}},
    {"UpAbsentIsOne", "\x1b[A", 1, 10, 10, 10, 9, {}, {}},
    {"UpStopsAtRowOne", "\x1b[20A", 1, 10, 10, 10, 1, {}, {}},
    {"UpZeroStays", "\x1b[0A", 1, 10, 10, 10, 10, {}, {}},
    {"DownFive", "\x1b[5B", 1, 10, 10, 10, 15, {}, {}},
    {"DownStopsAtRow25", "\x1b[30B", 1, 10, 10, 10, 25, {}, {}},
    {"RightFive", "\x1b[5C", 1, 10, 10, 15, 10, {}, {}},
    {"RightStopsAtColumn80", "\x1b[99C", 1, 10, 10, 80, 10, {}, {}},
    {"LeftFour", "\x1b[4D", 1, 10, 10, 6, 10, {}, {}},
    {"LeftStopsAtColumnOne", "\x1b[20D", 1, 10, 10, 1, 10, {}, {}},
    {"PositionRowAndColumn", "\x1b[5;10H", 1, 1, 1, 10, 5, {}, {}},
    {"PositionRowAbove25DoesNothing", "\x1b[30;10H", 1, 10, 10, 10, 10, {}, {}},
    {"PositionColumnAbove80DoesNothing", "\x1b[5;81H", 1, 10, 10, 10, 10, {}, {}},
    {"PositionEmptyRowIsOne", "\x1b[;10H", 1, 10, 10, 10, 1, {}, {}},
    {"PositionAbsentIsHome", "\x1b[H", 1, 10, 10, 1, 1, {}, {}},
    {"PositionRowOnly", "\x1b[7f", 1, 10, 10, 1, 7, {}, {}},
    {"PositionZerosAreOne", "\x1b[0;0f", 1, 10, 10, 1, 1, {}, {}},
    {"PositionLastCell", "\x1b[25;80f", 1, 10, 10, 80, 25, {}, {}},
    {"PositionInTheWindow", "\x1b[5;10H", 7, 1, 1, 10, 11, {}, {}},
    // The clamp is to 25 rows, not to the window: a move below it is not made at all.
    {"DownPastAShortWindowStays", "\x1b[30B", 7, 1, 3, 1, 9, {}, {}},

    // Three-digit numbers: the sequence shows as text, then the parameter is absent.
    {"ThreeDigitsPrintedThenMoveOne", "\x1b[100C", 1, 10, 10, 17, 10, {}, textCells(10, 10, esc + "[100C", grey)},
    {"ThreeDigitColumnPrintedThenColumnOne", "\x1b[5;100H", 1, 10, 10, 1, 5, {},
     textCells(10, 10, esc + "[5;100H", grey)},

    // Anything that is not a known sequence shows as its characters.
    {"EscThenOtherLetter", "\x1bXA", 1, 1, 1, 4, 1, {}, textCells(1, 1, esc + "XA", grey)},
    {"EscEsc", "\x1b\x1b[2C", 1, 1, 1, 6, 1, {}, textCells(1, 1, esc + esc + "[2C", grey)},
    {"SecondBracket", "\x1b[2[A", 1, 1, 1, 6, 1, {}, textCells(1, 1, esc + "[2[A", grey)},
    {"UnknownFinal", "\x1b[2xA", 1, 1, 1, 6, 1, {}, textCells(1, 1, esc + "[2xA", grey)},
    {"FiftyCharactersAreASequence", esc + "[" + std::string(48, ';') + "mA", 1, 1, 1, 2, 1, {},
     {{1, 1, 'A', grey}}},
    {"FiftyOneCharactersAreText", esc + "[" + std::string(49, ';') + "m", 1, 1, 1, 53, 1, {},
     textCells(1, 1, esc + "[" + std::string(49, ';') + "m", grey)},

    // Clearing, from column 10, row 10.
    {"ClearWindowAndHome", "\x1b[2J", 1, 10, 10, 1, 1, {{1, 1, 80, 25, grey}}, {}},
    {"ClearWithoutParameterDoesNothing", "\x1b[J", 1, 10, 10, 10, 10, {}, {}},
    {"ClearUnknownParameterDoesNothing", "\x1b[3J", 1, 10, 10, 10, 10, {}, {}},
    {"ClearCursorRowToBottom", "\x1b[0J", 1, 10, 10, 10, 10, {{1, 10, 80, 25, grey}}, {}},
    {"ClearTopToCursorRow", "\x1b[1J", 1, 10, 10, 10, 10, {{1, 1, 80, 10, grey}}, {}},
    {"ClearLineFromCursor", "\x1b[K", 1, 10, 10, 10, 10, {{10, 10, 80, 10, grey}}, {}},
    {"ClearLineOnBlack", "\x1b[44mA\x1b[K", 1, 10, 10, 11, 10, {{11, 10, 80, 10, grey}}, {{10, 10, 'A', 0x17}}},
    {"ClearShortWindow", "\x1b[2J", 7, 10, 3, 1, 7, {{1, 7, 80, 25, grey}}, {}},
    // J 0 and 1 take the window's row number as a screen row and leave the whole
    // screen as the window, the cursor at the same numbers on it.
    {"ClearToBottomInAWindowCountsScreenRows", "\x1b[0J", 7, 10, 3, 10, 3, {{1, 3, 80, 25, grey}}, {}},
    {"ClearToTopInAWindowCountsScreenRows", "\x1b[1JX", 7, 10, 3, 11, 3, {{1, 1, 80, 3, grey}},
     {{10, 3, 'X', grey}}},

    // Control characters.
    {"TabAt75StartsANewLine", "\t", 1, 75, 10, 1, 11, {}, {}},
    {"TabAt72StartsANewLine", "\t", 1, 72, 10, 1, 11, {}, {}},
    {"TabAt80StartsANewLine", "\t", 1, 80, 10, 1, 11, {}, {}},
    {"TabAtOneToEight", "\t", 1, 1, 10, 8, 10, {}, {}},
    {"TabAtEightToSixteen", "\t", 1, 8, 10, 16, 10, {}, {}},
    {"BackspaceErases", "\b", 1, 10, 10, 9, 10, {}, {{9, 10, ' ', grey}}},
    {"BackspaceAtColumnOneErasesRowAbove", "\b", 1, 1, 10, 80, 9, {}, {{80, 9, ' ', grey}}},
    {"BackspaceAtHomeDoesNothing", "\b", 1, 1, 1, 1, 1, {}, {}},
    {"CarriageReturn", "AB\rC", 1, 10, 10, 2, 10, {}, {{10, 10, 'A', grey}, {11, 10, 'B', grey}, {1, 10, 'C', grey}}},
    {"LineFeedKeepsTheColumn", "A\nB", 1, 10, 10, 12, 11, {}, {{10, 10, 'A', grey}, {11, 11, 'B', grey}}},
    {"VerticalTabHomes", "\x0b", 1, 10, 10, 1, 1, {}, {}},
    {"FormFeedClearsOnBlack", "\x1b[44mA\x0c", 1, 10, 10, 1, 1, {{1, 1, 80, 25, grey}}, {}},
    {"OtherControlIsAGlyph", "\x01", 1, 10, 10, 11, 10, {}, {{10, 10, 0x01, grey}}},

    // Save and restore.
    {"RestoreSaved", "\x1b[s\x1b[5;5H\x1b[u", 1, 10, 10, 10, 10, {}, {}},
    {"SecondRestoreDoesNothing", "\x1b[s\x1b[5;5H\x1b[u\x1b[3;3H\x1b[u", 1, 10, 10, 3, 3, {}, {}},
    {"RestoreWithoutSaveDoesNothing", "\x1b[5;5H\x1b[u", 1, 10, 10, 5, 5, {}, {}},
};
// clang-format on

struct AnsiRender : testing::TestWithParam<Case> {
    void SetUp() override {
        screenInit(80, 25);
        toneUseRecorder("", false);
        toneClearRecorded();
    }
    void TearDown() override { screenInit(80, 25); }
};

}  // namespace

TEST_P(AnsiRender, Case) {
    const Case& c = GetParam();
    prefill();
    screenWindow(1, c.winTop, 80, 25);
    screenGotoXY(c.startX, c.startY);
    AnsiState st;
    renderAnsiText(st, c.input);

    std::vector<ScreenCell> expected(80 * 25);
    for (int r = 1; r <= 25; r++)
        for (int col = 1; col <= 80; col++)
            expected[(r - 1) * 80 + col - 1] = prefillCell(r);
    for (const Rect& q : c.cleared)
        for (int r = q.top; r <= q.bottom; r++)
            for (int col = q.left; col <= q.right; col++)
                expected[(r - 1) * 80 + col - 1] = {' ', q.attr};
    for (const Cell& e : c.cells)
        expected[(e.row - 1) * 80 + e.col - 1] = {e.ch, e.attr};

    int wrong = 0;
    for (int r = 1; r <= 25; r++)
        for (int col = 1; col <= 80; col++) {
            ScreenCell want = expected[(r - 1) * 80 + col - 1], got = screenCell(col, r);
            if (got != want && ++wrong <= 5)
                ADD_FAILURE() << "cell " << col << "," << r << ": got " << int(got.ch) << "/0x"
                              << std::hex << int(got.attr) << ", want " << std::dec << int(want.ch)
                              << "/0x" << std::hex << int(want.attr);
        }
    EXPECT_EQ(wrong, 0);
    int cx, cy;
    screenCursorAbs(cx, cy);
    EXPECT_EQ(cx, c.endCol);
    EXPECT_EQ(cy, c.endRow);
    EXPECT_EQ(st.escLen, 0);
    EXPECT_TRUE(toneRecorded().empty());
}

INSTANTIATE_TEST_SUITE_P(Table, AnsiRender, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& i) {
    return std::string(i.param.name);
});

TEST(AnsiRenderer, BellBeepsAndLeavesTheGrid) {
    screenInit(80, 25);
    toneUseRecorder("", false);
    toneClearRecorded();
    screenGotoXY(10, 10);
    AnsiState st;
    renderAnsiText(st, "\x1b[31m\a");
    // Counted under the screen lock, sounded by the caller after it.
    EXPECT_EQ(st.bells, 1);
    EXPECT_TRUE(toneRecorded().empty());
    ansiSoundBells(st);
    EXPECT_EQ(toneRecorded(), (std::vector<Tone>{{2000, 75}}));
    EXPECT_EQ(st.bells, 0);
    EXPECT_EQ(screenLine(10), "");
    EXPECT_EQ(screenWhereX(), 10);
    toneClearRecorded();
}

TEST(AnsiRenderer, LineFeedAtTheBottomScrollsInABlackRow) {
    screenInit(80, 25);
    prefill();
    screenGotoXY(10, 25);
    AnsiState st;
    renderAnsiText(st, "\x1b[44mA\n");
    EXPECT_EQ(screenCell(1, 1), prefillCell(2));
    EXPECT_EQ(screenCell(10, 24), (ScreenCell{'A', 0x17}));
    EXPECT_EQ(screenCell(11, 24), prefillCell(25));
    EXPECT_EQ(screenRowText(25), std::string(80, ' '));
    EXPECT_EQ(screenRowAttrs(25), std::string(80, '\x07'));
}

TEST(AnsiRenderer, SequenceMaySpanCalls) {
    screenInit(80, 25);
    AnsiState st;
    renderAnsiText(st, "\x1b[1;3");
    renderAnsiText(st, "3mA");
    EXPECT_EQ(screenCell(1, 1), (ScreenCell{'A', 0x0E}));
}

// The colour bits of the stored foreground wrap as they would without bound.
TEST(AnsiRenderer, ManyBoldsKeepShowingTheLowBitsWithBlink) {
    screenInit(80, 25);
    AnsiState st;
    std::string text;
    for (int i = 0; i < 1000; i++)
        text += "\x1b[1mx";
    renderAnsiText(st, text);
    // 7 + 8 * 1000: low four bits 7, past 16 so blinking.
    EXPECT_EQ(screenCell(40, 13), (ScreenCell{'x', 0x87}));
    EXPECT_LT(st.foreground, 32);
}

struct ConsoleAnsi : testing::Test {
    void SetUp() override {
        screenInit(80, 25);
        consoleSetLayout(layoutFor(80, 25));  // console window rows 7..25
        toneUseRecorder("", false);
    }
    void TearDown() override {
        screenInit(80, 25);
        consoleSetLayout(layoutFor(80, 25));
    }
    // The input prompt's place: the console window's last row.
    static void cursorToPrompt() {
        selectConsoleWindow();
        int l, t, r, b;
        screenGetWindow(l, t, r, b);
        screenGotoXY(1, b - t + 1);
    }
};

TEST_F(ConsoleAnsi, RendersOnTheConsoleLineAndRestoresTheColour) {
    cursorToPrompt();
    screenSetAttr(0x1B);
    changeLayout([](ScreenLayout& l) { l.consoleLine = 3; });
    ConsolePrintAnsi("\x1b[0m\x1b[1m*Kx* \x1b[33mhello\x1b[0m");
    EXPECT_EQ(screenLine(9), "*Kx* hello");
    EXPECT_EQ(screenCell(1, 9).attr, 0x0F);
    EXPECT_EQ(screenCell(6, 9).attr, 0x0E);
    EXPECT_EQ(screenAttr(), 0x1B);
    EXPECT_EQ(layoutNow().consoleLine, 3);  // the cursor did not go below the prompt row
}

TEST_F(ConsoleAnsi, EachTextStartsFresh) {
    changeLayout([](ScreenLayout& l) { l.consoleLine = 1; });
    cursorToPrompt();
    ConsolePrintAnsi("\x1b[31mred\x1b[s");
    ConsolePrintAnsi("\x1b[ugrey");  // neither the colour nor the saved position carries over
    EXPECT_EQ(screenLine(7), "grey");
    EXPECT_EQ(screenCell(1, 7).attr, 0x07);
}

TEST_F(ConsoleAnsi, MovingBelowTheRememberedRowEndsTheLine) {
    screenWindow(1, 1, 80, 25);
    screenGotoXY(1, 1);  // above the console window
    changeLayout([](ScreenLayout& l) { l.consoleLine = 2; });
    ConsolePrintAnsi("one\r\ntwo");
    EXPECT_EQ(screenLine(8), "one");
    EXPECT_EQ(screenLine(9), "two");
    EXPECT_EQ(layoutNow().consoleLine, 3);
}

// A yell holds the tone lock for its whole tune; a bell in a chat line waits for it,
// and must not wait with the screen lock held (the screen and the keys would freeze).
TEST_F(ConsoleAnsi, BellSoundsAfterTheScreenLockIsLetGo) {
    toneUseRecorder("", true);
    HeldToneLock yell;
    changeLayout([](ScreenLayout& l) { l.consoleLine = 1; });
    cursorToPrompt();
    std::thread chat([] { ConsolePrintAnsi("bell\a\a"); });
    bool screenFree = screenFreeWhile([] { return screenLine(7) == "bell"; });
    yell.release();
    chat.join();
    EXPECT_TRUE(screenFree) << "the screen stayed locked while the bell waited";
    EXPECT_EQ(toneRecorded(), (std::vector<Tone>{{2000, 75}, {2000, 75}}));
    toneUseRecorder("", false);
}
