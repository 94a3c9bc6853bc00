// The robot on a terminal that changes its size while it runs: the areas are laid
// out again at each new size, and below 80 x 25 one line says the terminal is too
// small while the robot goes on answering its callers.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"

namespace {

constexpr int timeoutMs = 5000;
constexpr int blue = 4;  // PC blue as the terminal's palette numbers it

class ResizeE2E : public testing::Test {
protected:
    Board board;
    PtyProgram p;

    void SetUp() override {
        Board::configure(board.dir.path(), [](Config& c) { c.nodemsgPollMs = 100; });
        ASSERT_TRUE(startRobot(p, board.dir.path(),
                               {.clock = "2026-12-22 10:15:00", .cols = 100, .rows = 32}));
    }
    void TearDown() override {
        if (p.running()) {
            p.sendKeys("\x1a"
                       "quit\r");
            EXPECT_EQ(p.waitExit(timeoutMs), 0) << p.screenText();
        }
    }
    bool waitRow(int row, const std::string& text) {
        return p.waitFor([&] { return p.rowText(row) == text; }, timeoutMs);
    }
};

TEST_F(ResizeE2E, AreasFollowTheTerminalAndTheRobotWorksWhileItIsTooSmall) {
    // Enough lines that the console window is full and the prompt stands at its foot.
    for (int i = 1; i <= 15; i++)
        p.sendKeys("nosuch" + std::to_string(i) + "\r");
    ASSERT_TRUE(waitRow(31, "Unknown command.")) << p.screenText();
    p.sendKeys("typed text");
    ASSERT_TRUE(waitRow(32, "Kestrix/2>typed text")) << p.screenText();

    // Smaller: the log window keeps rows 2..5, the console takes the rest, and the
    // prompt with what is typed is on the new last row, the newest output above it.
    p.resize(80, 25);
    ASSERT_TRUE(waitRow(25, "Kestrix/2>typed text")) << p.screenText();
    EXPECT_TRUE(waitForCursor(p, 25, 21, timeoutMs));
    EXPECT_EQ(p.rowText(24), "Unknown command.");
    EXPECT_EQ(p.rowText(23), "Kestrix/2>nosuch15");
    EXPECT_EQ(p.rowText(1).rfind(" Kestrix/2 v0.20t <beta>", 0), 0u) << p.screenText();
    EXPECT_EQ(p.rowText(6).rfind(" Users: Call ", 0), 0u) << p.screenText();

    // Larger again: the bar goes back to its usual row 8 of 32, the bars are blue to
    // the new right edge, the prompt stays right under the output (two rows lower,
    // with the bar), and what is typed next goes on from there.
    p.resize(100, 32);
    ASSERT_TRUE(
        p.waitFor([&] { return p.cellBg(1, 100) == blue && p.cellBg(8, 100) == blue; }, timeoutMs))
        << p.screenText();
    EXPECT_EQ(p.rowText(8).rfind(" Users: Call ", 0), 0u) << p.screenText();
    EXPECT_TRUE(waitRow(27, "Kestrix/2>typed text")) << p.screenText();
    EXPECT_EQ(p.rowText(28), "");
    p.sendKeys("!");
    EXPECT_TRUE(waitRow(27, "Kestrix/2>typed text!")) << p.screenText();

    // Too small: one line says so; a caller's request is answered meanwhile.
    p.resize(70, 20);
    ASSERT_TRUE(waitRow(1, "Terminal too small: 80 x 25 needed, this one is 70 x 20."))
        << p.screenText();
    EXPECT_EQ(p.rowText(2), "");
    ASSERT_TRUE(board.simOk("login 3 \"Ann Lee\" --nick Ann"));
    ASSERT_TRUE(board.simOk("say 3 stat"));
    std::vector<std::string> answers =
        replyTexts(readRepliesUntil(board, 3, [](const std::vector<Reply>& r) {
            for (const Reply& x : r)
                if (x.text.find("Statistics of last 7 days") != std::string::npos)
                    return true;
            return false;
        }));
    EXPECT_NE(testing::PrintToString(answers).find("Statistics of last 7 days"), std::string::npos)
        << testing::PrintToString(answers);
    EXPECT_TRUE(waitRow(1, "Terminal too small: 80 x 25 needed, this one is 70 x 20."));

    // Large enough: everything the robot drew meanwhile is there.
    p.resize(80, 25);
    ASSERT_TRUE(waitRow(25, "Kestrix/2>typed text!")) << p.screenText();
    EXPECT_TRUE(p.screenContains("Nodemessage from Ann Lee/3: stat")) << p.screenText();
    EXPECT_TRUE(p.screenContains("Statistics sent to node 3")) << p.screenText();
}

}  // namespace
