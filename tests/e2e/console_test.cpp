// The console's line editor in the real robot on a pseudo-terminal: keys as the
// terminal encodes them (arrows, Home/End, Delete, Tab, Backspace, Ctrl-Z, Esc), the
// history, the wrap of a long line, and the terminal's raw mode.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"

namespace {

constexpr int timeoutMs = 5000;
constexpr int firstConsoleRow = 7;  // the console window's first row on 80 x 25

class ConsoleE2E : public testing::Test {
protected:
    Board board;
    PtyProgram p;
    // The prompt stands right under the output: at start-up on the window's first
    // row, and each line given up or entered moves it on.
    int inputRow = firstConsoleRow;

    void SetUp() override {
        ASSERT_TRUE(startRobot(p, board.dir.path(),
                               {.clock = "2026-12-22 10:15:00", .waitForPrompt = false}));
        ASSERT_TRUE(waitInput("Kestrix/2>")) << p.screenText();
    }
    void TearDown() override {
        if (p.running()) {
            p.sendKey(PtyKey::Escape);
            p.sendKeys("\x1a"
                       "quit\r");
            EXPECT_EQ(p.waitExit(timeoutMs), 0) << p.screenText();
        }
    }

    bool waitRow(int row, const std::string& text) {
        return p.waitFor([&] { return p.rowText(row) == text; }, timeoutMs);
    }
    bool waitInput(const std::string& text) { return waitRow(inputRow, text); }
    bool waitCursor(int row, int col) { return waitForCursor(p, row, col, timeoutMs); }
    void keys(std::initializer_list<PtyKey> ks) {
        for (PtyKey k : ks)
            p.sendKey(k);
    }
};

TEST_F(ConsoleE2E, ArrowsHomeEndDeleteAndBackspaceEditTheLine) {
    p.sendKeys("helo");
    p.sendKey(PtyKey::Left);
    p.sendKeys("l");
    ASSERT_TRUE(waitInput("Kestrix/2>hello")) << p.screenText();
    EXPECT_TRUE(waitCursor(inputRow, 15));
    keys({PtyKey::Home});
    p.sendKeys("xx");
    keys({PtyKey::End});
    p.sendKeys("y");
    ASSERT_TRUE(waitInput("Kestrix/2>xxhelloy")) << p.screenText();
    keys({PtyKey::Backspace, PtyKey::Home, PtyKey::Delete, PtyKey::Right, PtyKey::Delete,
          PtyKey::Escape, PtyKey::Right});
    ASSERT_TRUE(waitInput("Kestrix/2>xello")) << p.screenText();
    EXPECT_TRUE(waitCursor(inputRow, 13));
    p.sendKey(PtyKey::Enter);
    // Typed lines go to the dispatcher; the line stays above the prompt, the answer
    // under it, and the prompt comes next.
    ASSERT_TRUE(p.waitForText("Unknown command.", timeoutMs)) << p.screenText();
    EXPECT_EQ(p.rowText(firstConsoleRow), "Kestrix/2>xello");
    EXPECT_EQ(p.rowText(firstConsoleRow + 1), "Unknown command.");
    EXPECT_TRUE(waitRow(firstConsoleRow + 2, "Kestrix/2>")) << p.screenText();
}

TEST_F(ConsoleE2E, TabCompletesAndUpDownBrowseTheHistory) {
    p.sendKeys("sysst");
    p.sendKey(PtyKey::Tab);
    ASSERT_TRUE(waitInput("Kestrix/2>sysstat")) << p.screenText();
    p.sendKey(PtyKey::Tab);  // the next word of the list
    ASSERT_TRUE(waitInput("Kestrix/2>user")) << p.screenText();
    p.sendKeys("\x1a");  // the line given up stays above, the prompt comes under it
    inputRow++;
    p.sendKey(PtyKey::Tab);
    ASSERT_TRUE(waitInput("Kestrix/2>>")) << p.screenText();
    p.sendKey(PtyKey::Tab);
    ASSERT_TRUE(waitInput("Kestrix/2>>>")) << p.screenText();
    p.sendKeys("\x1a");
    inputRow++;

    p.sendKeys("first\r");
    ASSERT_TRUE(p.waitForText("Kestrix/2>first", timeoutMs));
    p.sendKeys("second\r");
    ASSERT_TRUE(p.waitForText("Kestrix/2>second", timeoutMs));
    inputRow += 4;  // each line and its "Unknown command."
    ASSERT_TRUE(waitInput("Kestrix/2>")) << p.screenText();
    keys({PtyKey::Up});
    ASSERT_TRUE(waitInput("Kestrix/2>second")) << p.screenText();
    keys({PtyKey::Up});
    ASSERT_TRUE(waitInput("Kestrix/2>first")) << p.screenText();
    keys({PtyKey::Up});  // the oldest stays
    keys({PtyKey::Down});
    ASSERT_TRUE(waitInput("Kestrix/2>second")) << p.screenText();
    keys({PtyKey::Down});
    ASSERT_TRUE(waitInput("Kestrix/2>")) << p.screenText();
}

TEST_F(ConsoleE2E, CtrlZClearsTheLineInRawModeAndTheRobotRunsOn) {
    EXPECT_FALSE(p.cookedMode());
    p.sendKeys("abc");
    ASSERT_TRUE(waitInput("Kestrix/2>abc"));
    p.sendKeys("\x1a");
    EXPECT_TRUE(waitRow(firstConsoleRow + 1, "Kestrix/2>")) << p.screenText();
    EXPECT_EQ(p.rowText(firstConsoleRow), "Kestrix/2>abc");  // given up, left in the output above
    EXPECT_TRUE(waitCursor(firstConsoleRow + 1, 11));
    p.pump(200);
    EXPECT_TRUE(p.running());
    p.sendKeys("\x03\x1c");  // Ctrl-C and Ctrl-\ are no signals either
    p.pump(200);
    EXPECT_TRUE(p.running());
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(timeoutMs), 0) << p.screenText();
}

TEST_F(ConsoleE2E, ALongLineWrapsBelowThePromptAndHoldsEightyCharacters) {
    p.sendKeys(std::string(85, 'a'));
    ASSERT_TRUE(waitRow(inputRow + 1, std::string(10, 'a'))) << p.screenText();
    EXPECT_EQ(p.rowText(inputRow), "Kestrix/2>" + std::string(70, 'a'));
    EXPECT_TRUE(waitCursor(inputRow + 1, 11));
    p.sendKeys("\r");
    ASSERT_TRUE(p.waitForText("Unknown command.", timeoutMs)) << p.screenText();
    inputRow += 3;  // the two rows of the line, then the answer
    EXPECT_TRUE(waitInput("Kestrix/2>")) << p.screenText();
    p.sendKey(PtyKey::Up);
    ASSERT_TRUE(waitRow(inputRow + 1, std::string(10, 'a'))) << p.screenText();
}

TEST_F(ConsoleE2E, ACallersMessageLoggedMeanwhileLeavesTheInput) {
    p.sendKeys("abc");
    p.sendKey(PtyKey::Left);
    ASSERT_TRUE(waitInput("Kestrix/2>abc"));
    ASSERT_EQ(board.bbsim("login 3 \"Ann Lee\" --nick Ann").find("<failed>"), std::string::npos);
    ASSERT_EQ(board.bbsim("say 3 hello robot").find("<failed>"), std::string::npos);
    ASSERT_TRUE(p.waitForText("Nodemessage from Ann Lee/3: hello robot", timeoutMs))
        << p.screenText();
    p.pump(300);
    EXPECT_EQ(p.rowText(inputRow), "Kestrix/2>abc") << p.screenText();
    EXPECT_TRUE(waitCursor(inputRow, 13));
    p.sendKeys("d");
    EXPECT_TRUE(waitInput("Kestrix/2>abdc"));
}

}  // namespace
