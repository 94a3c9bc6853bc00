#include "robot/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/infobar.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "robot/state.h"
#include "support/fixture.h"
#include "support/infobarfixture.h"
#include "support/layout.h"

namespace {

class MoveBarTest : public testing::Test {
protected:
    TempDir dir;
    FrozenClock clock{makeTime(1998, 9, 5, 14, 30)};

    void SetUp() override {
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        consoleSetLogFile("NUL");
        bbbs.bbbsStatDir = dir.path();
        writeBytes(dir / "bbbsstat.dat", encodeStatRecord(typicalRecord()));
        // The console's line input, for the bar's row when the argument is empty.
        cfg.hideLocalUsers = true;
        timeOfLastKey = UnixNow();
        keyboardClear();
    }
    void TearDown() override {
        keyboardClear();
        consoleSetInputRedraw(nullptr);
        consoleSetInputErase(nullptr);
        setCurrentStats(nullptr);
    }
};

// The console text that MoveInfobar printed last, on the console's first row.
std::string firstConsoleRow() { return screenLine(layoutNow().logBottom + 2); }

TEST_F(MoveBarTest, RefusedPositionsChangeNothing) {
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
    MoveInfobar("6");
    EXPECT_EQ(firstConsoleRow(), "Infobar moved.");
    EXPECT_EQ(layoutNow().logBottom, 5);
    EXPECT_EQ(layoutNow().consoleRows, 20);
    EXPECT_EQ(screenLine(6), typicalBarLine);
}

TEST_F(MoveBarTest, EmptyArgumentAsksAtTheConsole) {
    EXPECT_TRUE(DrawScreenFrame());
    keyboardPush(keyEnter);
    MoveInfobar("");
    EXPECT_EQ(firstConsoleRow(), "New centerpos:") << "asked, and the empty answer ends it";
    EXPECT_EQ(screenLine(8), "") << "nothing else is said";
    EXPECT_EQ(layoutNow().logBottom, 5);

    for (int k : {int{'8'}, int{keyEnter}})
        keyboardPush(k);
    MoveInfobar("");
    EXPECT_EQ(layoutNow().logBottom, 7);
    EXPECT_EQ(screenLine(8), typicalBarLine);
}

TEST_F(MoveBarTest, MovingUpRemovesEmptyLogRowsBeforeAnyMessage) {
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

TEST_F(MoveBarTest, MovingDownWithAFullConsoleDropsTheOldestLines) {
    for (int lines : {17, 30}) {  // just full, and long past full
        SCOPED_TRACE(lines);
        consoleSetLayout(layoutFor(80, 25));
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
        EXPECT_EQ(layoutNow().logBottom, 9);
        EXPECT_EQ(layoutNow().consoleRows, 16);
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

} // namespace
