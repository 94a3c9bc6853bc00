// The robot's own nodemessage file far larger than any board's traffic: the robot
// reads it a piece at a time, so its memory stays small and a request behind the
// giant part is still answered.
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "bbbs/msgrecord.h"
#include "support/e2e.h"
#include "support/eventually.h"
#include "support/pty.h"

namespace {

// The peak resident memory of a process in kB (VmHWM), or -1.
long peakResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

TEST(GiantOwnFile, AGigabyteOfHolesKeepsTheRobotSmallAndARequestBehindItIsAnswered) {
    const Board board("--nodes 4");
    ASSERT_TRUE(board.simOk("login 3 'Ann Lee' --nick Ann"));
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
    (void)readRepliesUntil(board, 3, [](const auto& r) { return !r.empty(); });  // the greeting

    // A gigabyte that takes no disk: a hole, then one request from Ann.
    const std::string own = board.path("node/bbbsmsg.4");
    MsgRecord req;
    req.senderNode = 3;
    req.senderName = "Ann";
    req.text = "y2k";
    const std::string bytes = recordBytes(req, encodeMsgRecord);
    {
        int fd = ::open(own.c_str(), O_WRONLY | O_CREAT, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(1) << 30), ssize_t(bytes.size()));
        ::close(fd);
    }
    std::vector<Reply> got;
    EXPECT_TRUE(eventually(
        [&] {
        p.pump(50);
        for (const Reply& r : readReplies(board, 3))
            got.push_back(r);
        return !got.empty();
        },
        120000))
        << p.screenText();
    const long peakKb = peakResidentKb(p.pid());
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(10000), 0);
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 48 * 1024) << "peak resident memory in kB";
    size_t hugeLines = 0;
    for (const std::string& l : logLines(board.path("kx.log")))
        hugeLines += l.find("1024 MB, far more than any board's nodemessages") != std::string::npos;
    EXPECT_EQ(hugeLines, 1u);
}

}  // namespace
