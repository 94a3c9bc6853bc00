// A bulletin in ANSI colours at the SysOp's console, as the SysOp sees it.
#include <gtest/gtest.h>

#include "support/e2e.h"

namespace {

TEST(BulletinE2E, AnsiBulletinShowsInColour) {
    Board board;
    // Bright yellow, then a blue box of CP437 line drawing on white, then plain grey.
    writeBytes(board.path("text/bull7.gr"), "\x1b[1;33mNews of the week\x1b[0m\r\n"
                                            "\x1b[34;47m\xDA\xC4\xC4\xBF\x1b[0m plain\r\n");
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path()));
    p.sendKeys("bull 7\r");
    // The bulletin's last line is drawn last.
    ASSERT_TRUE(p.waitForText(" plain", 5000)) << p.screenText();
    p.pump(100);
    int row = 0;
    for (int r = 7; r <= 25 && row == 0; r++)
        if (p.rowText(r) == "News of the week")
            row = r;
    ASSERT_NE(row, 0) << p.screenText();
    EXPECT_EQ(p.cellFg(row, 1), 11);  // bright yellow in the terminal's colour order
    EXPECT_EQ(p.rowText(row + 1), "\u250C\u2500\u2500\u2510 plain");
    EXPECT_EQ(p.cellFg(row + 1, 1), 4);  // blue
    EXPECT_EQ(p.cellBg(row + 1, 1), 7);  // on light grey
    EXPECT_EQ(p.cellFg(row + 1, 6), 7);  // reset: light grey
    EXPECT_EQ(p.cellBg(row + 1, 6), 0);
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0);
}

}  // namespace
