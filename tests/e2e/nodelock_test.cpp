// One robot per node with the real programs: a second robot for the node of a
// running one stops before it changes anything, a killed robot's node is taken over
// at the next start, and `ambro --run sysstat` tells the running robot's figures
// from those a killed one left.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

#include "bbbs/noderecord.h"
#include "platform/files.h"
#include "platform/lockfile.h"
#include "support/e2e.h"

namespace {

constexpr const char* clock = "2026-12-22 10:15:00";
const std::string takeOver = " Node 4 was left active by a robot that did not log off: taken over.";

// Every file below dir with its bytes: what a start that stops must leave as it was.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (!e.is_directory())
            files[e.path().string()] = readBytes(e.path().string());
    return files;
}

int statusOfNode4(const Board& board) {
    std::string bytes = readBytes(board.path("node/bbbsnode"));
    if (bytes.size() < 4 * nodeRecordSize)
        return -1;
    return decodeNodeRecord(recordSpan<nodeRecordSize>(bytes, 3 * nodeRecordSize)).status;
}

int logged(const Board& board, const std::string& tail) {
    std::vector<std::string> log = logTexts(board.path("kx.log"));
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [&](const std::string& l) { return endsWith(l, tail); }));
}

std::string runSysstat(const Board& board) {
    std::string out;
    EXPECT_EQ(
        runCommand("cd '" + board.dir.path() + "' && " + testBinary("ambro") + " --run sysstat",
                   &out),
        0);
    return out;
}

// The seconds of "Kestrix uptime is Dd Hh Mmin Ssec.", or -1 when there is no such line.
long robotUptimeSeconds(const std::string& report) {
    const size_t at = report.find("Kestrix uptime is ");
    long d, h, m, s;
    if (at == std::string::npos ||
        std::sscanf(report.c_str() + at, "Kestrix uptime is %ldd %ldh %ldmin %ldsec.", &d, &h, &m,
                    &s) != 4)
        return -1;
    return ((d * 24 + h) * 60 + m) * 60 + s;
}

// A board with Ann on node 3, and the robot's node polled often.
struct LockBoard : Board {
    LockBoard() {
        configure(dir.path(), [](Config& c) { c.nodemsgPollMs = 100; });
        simOk("login 3 'Ann Lee' --nick Ann");
    }
};

// The case: a second robot beside the first answered requests twice and,
// when it quit, logged the node off under the first. Now it stops at once, from
// the same directory or from another configured to the same node, and the first
// robot's requests, record, log and files are as they were.
TEST(NodeLockE2E, ASecondRobotForTheNodeStopsBeforeItChangesAnything) {
    LockBoard board;
    TempDir other;
    Board::configure(
        other.path(),
        [&](Config& c) {
        c.logFile = other / "kx.log";
        c.workDir = other / "work/";
        },
        board.dir.path());

    PtyProgram first;
    ASSERT_TRUE(startRobot(first, board.dir.path(), {.clock = clock})) << first.screenText();
    // The first robot stands still with a request waiting in its file.
    ASSERT_EQ(kill(first.pid(), SIGSTOP), 0);
    ASSERT_TRUE(board.simOk("say 3 y2k"));
    const auto before = snapshot(board.dir.path());
    ASSERT_FALSE(readBytes(board.path("node/bbbsmsg.4")).empty());

    const std::string message = "Kestrix/2: another robot (pid " + std::to_string(first.pid()) +
                                ") is running on node 4; this one does not start.";
    for (const std::string& startDir : {board.dir.path(), other.path()}) {
        PtyProgram second;
        ASSERT_TRUE(startRobot(second, startDir, {.clock = clock, .waitForPrompt = false}));
        EXPECT_EQ(second.waitExit(5000), 1) << startDir << "\n" << second.output();
        EXPECT_NE(second.output().find(message), std::string::npos) << second.output();
        EXPECT_NE(second.output().find(board.path("node/ambro.4.lock")), std::string::npos)
            << second.output();
        EXPECT_TRUE(snapshot(board.dir.path()) == before) << "started in " << startDir;
    }
    EXPECT_EQ(snapshot(other.path()).size(), 1u) << "only its configuration: no log, no files";

    // The first robot goes on and answers the request it kept.
    ASSERT_EQ(kill(first.pid(), SIGCONT), 0);
    std::vector<Reply> replies = readRepliesUntil(board, 3, [](const std::vector<Reply>& r) {
        return std::any_of(r.begin(), r.end(), [](const Reply& x) {
            return x.text.find("year 2000") != std::string::npos;
        });
    });
    EXPECT_FALSE(replies.empty());
    first.sendKeys("quit\r");
    EXPECT_EQ(first.waitExit(5000), 0) << first.screenText();
    EXPECT_EQ(statusOfNode4(board), 0);
}

// A robot killed where it stood leaves its record on line and its status file; the
// kernel took its lock, so the next start is not blocked, takes the node over and
// says so, and --run meanwhile does not believe the figures left behind.
TEST(NodeLockE2E, AKilledRobotBlocksNoStartAndItsNodeIsTakenOver) {
    LockBoard board;
    PtyProgram killed;
    ASSERT_TRUE(startRobot(killed, board.dir.path(), {.clock = clock})) << killed.screenText();
    killed.kill();  // SIGKILL
    EXPECT_EQ(statusOfNode4(board), 1);
    EXPECT_TRUE(fileExists(board.path("ambro.status")));
    EXPECT_NE(runSysstat(board).find("Kestrix is not running."), std::string::npos);

    PtyProgram next;
    ASSERT_TRUE(startRobot(next, board.dir.path(), {.clock = clock})) << next.screenText();
    EXPECT_TRUE(next.waitFor(
        [&] { return statusOfNode4(board) == 1 && logged(board, takeOver) == 1; }, 5000))
        << readBytes(board.path("kx.log"));
    EXPECT_GE(robotUptimeSeconds(runSysstat(board)), 0);
    next.sendKeys("quit\r");
    EXPECT_EQ(next.waitExit(5000), 0) << next.screenText();
    EXPECT_FALSE(fileExists(board.path("ambro.status"))) << "removed at the orderly stop";
    EXPECT_NE(runSysstat(board).find("Kestrix is not running."), std::string::npos);

    // After an orderly stop there is nothing to take over.
    PtyProgram again;
    ASSERT_TRUE(startRobot(again, board.dir.path(), {.clock = clock})) << again.screenText();
    again.sendKeys("quit\r");
    EXPECT_EQ(again.waitExit(5000), 0) << again.screenText();
    EXPECT_EQ(logged(board, takeOver), 1) << readBytes(board.path("kx.log"));
}

// The node directory may be writable by others: a link put in the lock file's place
// is refused, and what it points at is left alone.
TEST(NodeLockE2E, ALinkInPlaceOfTheLockFileIsRefused) {
    LockBoard board;
    writeBytes(board.path("precious"), "keep me");
    ASSERT_EQ(symlink(board.path("precious").c_str(), board.path("node/ambro.4.lock").c_str()), 0);
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.clock = clock, .waitForPrompt = false}));
    EXPECT_EQ(p.waitExit(5000), 1) << p.output();
    const size_t at =
        p.output().find("The lock file of node 4 is refused: it is a symbolic link.\r\nRemove \"" +
                        board.path("node/ambro.4.lock") + "\" and start again.");
    EXPECT_NE(at, std::string::npos) << p.output();
    EXPECT_NE(p.output().find("Kestrix/2: abnormal termination.", at), std::string::npos)
        << p.output();
    EXPECT_EQ(readBytes(board.path("precious")), "keep me");
    EXPECT_FALSE(fileExists(board.path("kx.log")));
}

// --run takes no lock: it runs beside the robot, and gives the robot's own uptime
// (not the machine's) and its SysOp flag as AVA set it.
TEST(NodeLockE2E, RunBesideTheRobotGivesTheRobotsFigures) {
    LockBoard board;
    PtyProgram robot;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(startRobot(robot, board.dir.path(), {.clock = clock})) << robot.screenText();
    robot.sendKeys("ava\r");
    ASSERT_TRUE(robot.waitFor(
        [&] {
        return readBytes(board.path("ambro.status")).find("sysop-available=yes") !=
               std::string::npos;
        },
        5000));
    const std::string report = runSysstat(board);
    const long ran =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count();
    EXPECT_NE(report.find("SysOp is available."), std::string::npos) << report;
    const long uptime = robotUptimeSeconds(report);
    EXPECT_GE(uptime, 0) << report;
    EXPECT_LE(uptime, ran + 1) << report;
    EXPECT_TRUE(robot.running());
    robot.sendKeys("quit\r");
    EXPECT_EQ(robot.waitExit(5000), 0) << robot.screenText();
}

// A robot killed between a fork and its child's exec leaves the child sharing the
// lock for a moment: the next start waits for it instead of taking it for a robot
// that runs. The holder here writes its pid, forks, and is gone at once; the child
// keeps the lock for 400 ms.
TEST(NodeLockE2E, AChildLeftByAKilledRobotIsWaitedForNotTakenForARobot) {
    LockBoard board;
    const std::string lockPath = board.path("node/ambro.4.lock");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        LockFile lock;
        if (lock.take(lockPath).state != LockFileState::Taken)
            _exit(1);
        if (fork() == 0) {
            close(ready[0]);
            (void)!write(ready[1], "y", 1);
            close(ready[1]);
            usleep(400 * 1000);
            _exit(0);
        }
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(lockFileProbe(lockPath).held) << "the child shares the lock";
    ASSERT_TRUE(lockFileHolderGone(lockFileProbe(lockPath).holderPid));

    PtyProgram robot;
    ASSERT_TRUE(startRobot(robot, board.dir.path(), {.clock = clock})) << robot.output();
    EXPECT_EQ(robot.output().find("another robot"), std::string::npos) << robot.output();
    robot.sendKeys("quit\r");
    EXPECT_EQ(robot.waitExit(5000), 0) << robot.screenText();
}

}  // namespace
