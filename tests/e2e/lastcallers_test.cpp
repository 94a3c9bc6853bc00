// A caller's whole visit as the SysOp and BBBS see it: she logs in, asks the robot
// for her statistics, logs out; the bulletin names her with her logout time and LC
// shows it at the console.
#include <gtest/gtest.h>

#include "bbbs/user.h"
#include "common/lcentry.h"
#include "support/e2e.h"
#include "support/eventually.h"

TEST(LastCallersE2E, ACallerAsksForHerStatisticsAndLeavesTheBulletinBehind) {
    Board board;
    Board::configure(board.dir.path(), [](Config& c) { c.nodemsgPollMs = 100; });
    PtyProgram p;
    // Early in a minute, so that the whole visit falls within it.
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.clock = "2026-12-24 14:03:00"}));

    EXPECT_NE(board.bbsim("login 3 \"Ann Lee\" --nick Ann").find("41 calls"), std::string::npos);
    const std::string bulletin = board.path("text/bull42");
    ASSERT_TRUE(eventually(
        [&] {
        return readBytes(bulletin).find("Ann Lee is online on node 3.") != std::string::npos;
        },
        10000, 50))
        << readBytes(bulletin);

    EXPECT_EQ(board.bbsim("say 3 me"), "");
    std::string replies;
    EXPECT_TRUE(eventually(
        [&] {
        replies += board.bbsim("read 3");
        return replies.find("Your up:down byteratio is 1:5") != std::string::npos;
        },
        10000, 50))
        << replies;
    EXPECT_NE(replies.find(" ANN LEE / #9"), std::string::npos) << replies;
    EXPECT_NE(replies.find(" Times on  : 41"), std::string::npos) << replies;

    EXPECT_EQ(board.bbsim("logout 3 --left 2").find("<failed>"), std::string::npos);
    ASSERT_TRUE(eventually(
        [&] {
        return readBytes(bulletin).find("Ann Lee has left the system at 14.03.") !=
               std::string::npos;
        },
        10000, 50))
        << readBytes(bulletin);
    EXPECT_EQ(readBytes(bulletin), "Last callers on ZiRORO:\r\n"
                                   "Ann Lee has left the system at 14.03.\r\n---\r\n"
                                   "Total 1 users (no new users).\r\n");
    LcEntry e;
    ASSERT_TRUE(decodeRecordFrom(readBytes(board.path("ambrolc.dat")), decodeLcEntry, e));
    EXPECT_EQ(e.msgLeft, 2);  // this call's messages only
    EXPECT_EQ(e.calls, 41);

    p.sendKeys("lc\r");
    EXPECT_TRUE(p.waitForText("Ann Lee has left the system at 14.03.", 5000)) << p.screenText();
    EXPECT_TRUE(p.waitForText("Total 1 users (no new users).", 5000)) << p.screenText();
    auto log = logTexts(board.path("kx.log"));
    bool sentMe = false;
    for (const std::string& l : log)
        sentMe = sentMe || endsWith(l, "Personal statistics sent to node 3");
    EXPECT_TRUE(sentMe) << testing::PrintToString(log);
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0);
}
