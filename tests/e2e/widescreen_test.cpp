// The robot on a wide terminal: the node panel at the right follows callers logging
// in and out through bbbsnode's change notices, and a resize lays the panel, the
// title line and the bar out again at the new size.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"

namespace {

constexpr int timeoutMs = 5000;
// A caller's change shows on the panel within a second: the panel waits on change
// notices, not on the nodemessage poll (two seconds here, so that a poll cannot pass
// for a notice).
constexpr int followMs = 1000;
constexpr int blue = 4;  // PC blue as the terminal's palette numbers it

class WideE2E : public testing::Test {
protected:
    Board board;
    PtyProgram p;

    void SetUp() override {
        Board::configure(board.dir.path(), [](Config& c) { c.nodemsgPollMs = 2000; });
        ASSERT_TRUE(startRobot(p, board.dir.path(),
                               {.clock = "2026-12-22 10:15:00", .cols = 120, .rows = 40}));
    }
    void TearDown() override {
        if (p.running()) {
            p.sendKeys("\x1a"
                       "quit\r");
            EXPECT_EQ(p.waitExit(timeoutMs), 0) << p.screenText();
        }
    }
    // A row's text left of the panel's separator, trailing blanks trimmed.
    std::string textArea(int row) {
        std::string t = p.rowText(row);
        const size_t at = t.rfind("\xE2\x94\x82");
        if (at != std::string::npos)
            t.resize(at);
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        return t;
    }
    // True when a panel row shows node `node` with this status and nick.
    bool panelShows(int node, const std::string& status, const std::string& nick) {
        for (int row = 2; row <= 50; row++) {
            const std::string t = p.rowText(row);
            const size_t at = t.rfind("\xE2\x94\x82");
            if (at == std::string::npos)
                continue;
            const std::string panel = t.substr(at + 3);
            const std::string number = (node < 10 ? "  " : " ") + std::to_string(node) + " ";
            if (panel.rfind(number, 0) == 0 && panel.find(status) != std::string::npos &&
                panel.find(nick) != std::string::npos)
                return true;
        }
        return false;
    }
};

TEST_F(WideE2E, ThePanelFollowsALoginAndALogoutWithinASecond) {
    ASSERT_TRUE(p.waitForText("SysOp not available", timeoutMs)) << p.screenText();
    ASSERT_TRUE(p.waitFor([&] { return panelShows(2, "Logge", ""); }, timeoutMs)) << p.screenText();
    ASSERT_TRUE(board.simOk("login 2 \"Ann Lee\" --nick Ann"));
    EXPECT_TRUE(p.waitFor([&] { return panelShows(2, "Activ", "Ann"); }, followMs))
        << p.screenText();
    ASSERT_TRUE(board.simOk("logout 2"));
    EXPECT_TRUE(p.waitFor([&] { return panelShows(2, "Logge", ""); }, followMs)) << p.screenText();
}

TEST_F(WideE2E, AResizeFrom120x40To200x50LaysThePanelOutAgain) {
    ASSERT_TRUE(p.waitForText("SysOp not available", timeoutMs)) << p.screenText();
    ASSERT_TRUE(board.simOk("login 3 \"Bob Stone\" --nick Bob"));
    ASSERT_TRUE(p.waitFor([&] { return panelShows(3, "Activ", "Bob"); }, timeoutMs))
        << p.screenText();
    // 120 x 40: the text areas are 80 columns, the bar on its usual row 11.
    EXPECT_EQ(p.rowText(11).rfind(" Users: Call ", 0), 0u) << p.screenText();
    EXPECT_EQ(p.cellChar(2, 81), U'\u2502') << p.screenText();
    p.sendKeys("typed");
    ASSERT_TRUE(p.waitFor([&] { return textArea(12) == "Kestrix/2>typed"; }, timeoutMs))
        << p.screenText();

    // 200 x 50: the panel at the new right edge (140 columns of text), the bar on
    // its usual row 14 and blue to the edge, the clock at the edge, the prompt with
    // what was typed right under the bar, as it was.
    p.resize(200, 50);
    auto laidOut = [&] {
        return p.cellChar(2, 141) == U'\u2502' && panelShows(3, "Active", "Bob Stone") &&
               p.rowText(14).rfind(" Users: Call ", 0) == 0 && p.cellBg(14, 200) == blue &&
               p.cellChar(1, 190) == U'\u2502' && p.cellChar(1, 194) == U':' &&
               p.cellChar(2, 81) == U' ' && textArea(15) == "Kestrix/2>typed";
    };
    EXPECT_TRUE(p.waitFor(laidOut, timeoutMs)) << p.screenText();

    // Back to 120 x 40, and the panel with it; what is typed next goes on.
    p.resize(120, 40);
    EXPECT_TRUE(p.waitFor(
        [&] {
        return p.cellChar(2, 81) == U'\u2502' && p.rowText(11).rfind(" Users: Call ", 0) == 0 &&
               p.cellChar(1, 110) == U'\u2502';
        },
        timeoutMs))
        << p.screenText();
    p.sendKeys("!");
    EXPECT_TRUE(p.waitFor([&] { return textArea(12) == "Kestrix/2>typed!"; }, timeoutMs))
        << p.screenText();
}

}  // namespace
