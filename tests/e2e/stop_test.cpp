// How the real robot stops when it is not asked at its console: on SIGTERM, SIGINT
// and SIGHUP (systemctl stop, Ctrl-C from a wrapper, a closed terminal), on a fatal
// error before its screen is drawn, and what it does while its own nodemessage file
// is locked at start-up.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "support/e2e.h"

namespace {

// The status column of `bbsim who` for a node ("Active", "Logged Off", ...).
std::string whoStatus(const Board& board, int node) {
    std::istringstream in(board.bbsim("who"));
    std::string line;
    const std::string number = std::to_string(node);
    while (std::getline(in, line))
        if (line.compare(0, number.size() + 1, number + " ") == 0) {
            std::string status = line.substr(5, 21);
            return status.erase(status.find_last_not_of(' ') + 1);
        }
    return "<no node " + number + ">";
}

// A board with Ann on node 3, so that the robot has someone to tell that it goes.
struct StopBoard : Board {
    StopBoard() {
        EXPECT_EQ(bbsim("login 3 'Ann Lee' --nick Ann").find("<failed>"), std::string::npos);
    }
    std::string annFile() const { return readBytes(path("node/bbbsmsg.3")); }
};

const std::string logoutNotice = "\x01=\x01Kestrix Robot (Kestrix)";

// The shutdown of a robot that was told to stop: its lines last in the log, its node
// logged off, its logout notice with the callers.
void expectOrderlyEnd(const StopBoard& board, const std::string& what) {
    std::vector<std::string> log = logTexts(board.path("kx.log"));
    ASSERT_GE(log.size(), 2u) << what;
    EXPECT_NE(log[log.size() - 2].find(" Exiting. Waiting for threads to end..."), std::string::npos)
        << what << "\n" << readBytes(board.path("kx.log"));
    EXPECT_NE(log.back().find(" Kestrix/2: normal termination."), std::string::npos) << what;
    EXPECT_EQ(whoStatus(board, 4), "Logged Off") << what;
    EXPECT_NE(board.annFile().find(logoutNotice), std::string::npos) << what;
}

TEST(RobotStop, EachStopSignalEndsTheRobotAsQuitDoes) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const std::string what = std::to_string(sig);
        StopBoard board;
        PtyProgram p;
        ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
        ASSERT_EQ(whoStatus(board, 4), "Active") << what;
        ASSERT_EQ(kill(p.pid(), sig), 0);
        EXPECT_EQ(p.waitExit(10000), 0) << what << "\n" << p.screenText();
        expectOrderlyEnd(board, what);
    }
}

TEST(RobotStop, AClosedTerminalEndsTheRobotAsQuitDoes) {
    StopBoard board;
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
    p.hangUp();
    EXPECT_EQ(p.waitExit(10000), 0);
    expectOrderlyEnd(board, "hang-up");
}

// The robot with its standard error in a file of the board: what a SysOp sees
// after the terminal is given back.
bool startWithStderr(PtyProgram& p, const Board& board) {
    PtyOptions o;
    o.argv = {"/bin/sh", "-c", "exec '" + testBinary("ambro") + "' 2>'" + board.path("err.txt") + "'"};
    o.workDir = board.dir.path();
    o.env = {{"KX_SOUND", "off"}};
    return p.start(o);
}

TEST(RobotStop, AFatalErrorBeforeTheScreenIsDrawnIsShownOnStandardError) {
    StopBoard board;
    // No node directory: the node's lock file, the first file the robot makes,
    // cannot be made.
    std::error_code ec;
    std::filesystem::remove_all(board.path("node"), ec);
    ASSERT_FALSE(ec) << ec.message();
    Board::configure(board.dir.path(), [](Config& c) { c.logFile = ""; });
    PtyProgram p;
    ASSERT_TRUE(startWithStderr(p, board));
    EXPECT_EQ(p.waitExit(5000), 1);
    const std::string err = readBytes(board.path("err.txt"));
    const std::string cantOpen = "Can't make or lock the lock file of node 4: No such file or directory.\nLock file: \"" +
                                 board.path("node/ambro.4.lock") + "\"";
    size_t at = err.find(cantOpen);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_NE(err.find("Kestrix/2: abnormal termination.", at), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << "plain lines, no screen codes";
}

// Holds an advisory lock on a file as another program would (BBBS, a backup tool).
struct HeldLock {
    int fd;
    explicit HeldLock(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    }
    ~HeldLock() { release(); }
    void release() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

TEST(RobotStop, AHeldLockOnTheOwnNodemessageFileAtStartShowsWaitAndTheRobotGoesOn) {
    StopBoard board;
    HeldLock lock(board.path("node/bbbsmsg.4"));
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.waitForPrompt = false}));
    EXPECT_TRUE(p.waitForText("WAIT!", 3000)) << p.screenText();
    EXPECT_FALSE(p.screenContains("Kestrix/2>"));
    lock.release();
    ASSERT_TRUE(p.waitForText("Kestrix/2>", 5000)) << p.screenText();
    EXPECT_FALSE(p.screenContains("WAIT!")) << p.screenText();
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0);
}

} // namespace
