#include "robot/runstatus.h"

#include <unistd.h>

#include "platform/lockfile.h"
#include "robot/localcmds.h"
#include "robot/nodelock.h"
#include "robot/reports.h"
#include "robot/nodeboard.h"

namespace {

const std::string sample =
    "# Kestrix/2 is running: its figures for ambro --run\n"
    "pid=12345\n"
    "node=4\n"
    "nick=Kestrix4\n"
    "started=2027-01-03 17:20:00\n"
    "start-ms=4294967295\n"
    "sysop-available=yes\n";

TEST(RunStatusCodec, EncodesEveryFigureOnALineOfItsOwn) {
    RunStatus s;
    s.pid = 12345;
    s.node = 4;
    s.nick = "Kestrix4";
    s.started = "2027-01-03 17:20:00";
    s.startMillis = 0xFFFFFFFFu;
    s.sysopAvailable = true;
    EXPECT_EQ(encodeRunStatus(s), sample);
    std::optional<RunStatus> back = decodeRunStatus(sample);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pid, 12345);
    EXPECT_EQ(back->node, 4);
    EXPECT_EQ(back->nick, "Kestrix4");
    EXPECT_EQ(back->started, "2027-01-03 17:20:00");
    EXPECT_EQ(back->startMillis, 0xFFFFFFFFu);
    EXPECT_TRUE(back->sysopAvailable);
}

TEST(RunStatusCodec, ReadsInAnyOrderAndPassesOverWhatItDoesNotKnow) {
    std::optional<RunStatus> s =
        decodeRunStatus("sysop-available=no\n# a note\n\ncolour=blue\nstart-ms=7\nnode=12\npid=99");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pid, 99);
    EXPECT_EQ(s->node, 12);
    EXPECT_EQ(s->startMillis, 7u);
    EXPECT_FALSE(s->sysopAvailable);
    EXPECT_EQ(s->nick, "");
}

// A half-written or foreign file gives no figures rather than wrong ones.
TEST(RunStatusCodec, AFileWithAFigureMissingOrWrongGivesNone) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no pid", "node=4\nstart-ms=1\nsysop-available=no\n"},
        {"pid 0", "pid=0\nnode=4\nstart-ms=1\nsysop-available=no\n"},
        {"pid not a number", "pid=12a\nnode=4\nstart-ms=1\nsysop-available=no\n"},
        {"negative node", "pid=1\nnode=-4\nstart-ms=1\nsysop-available=no\n"},
        {"counter beyond 32 bits", "pid=1\nnode=4\nstart-ms=4294967296\nsysop-available=no\n"},
        {"flag neither yes nor no", "pid=1\nnode=4\nstart-ms=1\nsysop-available=maybe\n"},
        {"no flag", "pid=1\nnode=4\nstart-ms=1\n"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decodeRunStatus(c.text)) << c.name;
}

class RunStatusFile : public NodeBoard {
protected:
    void TearDown() override {
        runStatusRemove();
        setRobotStartMillis(0);
        NodeBoard::TearDown();
    }
    std::string path() const { return dir / "ambro.status"; }
};

// The robot's figures as --run finds them: believed only while the node lock is
// held, and only from the process that holds it.
TEST_F(RunStatusFile, TheHoldersFiguresAreBelievedAndFollowTheSysOpFlag) {
    LockFile robotLock;
    ASSERT_EQ(robotLock.take(nodeLockPath()).state, LockFileState::Taken);
    EXPECT_EQ(nodeLockPath(), dir / "ambro.4.lock");
    cfg.robotNick = "Kestrix4";
    setRobotStartMillis(123456);
    runStatusStart();
    RunningRobot r = findRunningRobot();
    ASSERT_EQ(r.presence, RobotPresence::Running);
    EXPECT_EQ(r.status.pid, getpid());
    EXPECT_EQ(r.status.node, 4);
    EXPECT_EQ(r.status.nick, "Kestrix4");
    EXPECT_EQ(r.status.started, "2024-03-09 10:30:15");
    EXPECT_EQ(r.status.startMillis, 123456u);
    EXPECT_FALSE(r.status.sysopAvailable);

    toggleAvailable();  // AVA
    r = findRunningRobot();
    ASSERT_EQ(r.presence, RobotPresence::Running);
    EXPECT_TRUE(r.status.sysopAvailable);

    runStatusRemove();
    EXPECT_FALSE(fileExists(path()));
    toggleAvailable();
    EXPECT_FALSE(fileExists(path())) << "no update after the orderly stop";
    EXPECT_EQ(findRunningRobot().presence, RobotPresence::NotKnown);
}

TEST_F(RunStatusFile, AKilledRobotsFileIsNotBelieved) {
    RunStatus stale;
    stale.pid = getpid();
    stale.node = 4;
    stale.startMillis = 5;
    stale.sysopAvailable = true;
    writeBytes(path(), encodeRunStatus(stale));
    EXPECT_EQ(findRunningRobot().presence, RobotPresence::NotRunning) << "no lock: no robot";
    EXPECT_FALSE(fileExists(nodeLockPath())) << "the test makes no lock file";

    // A robot holds the node now, but the file here was another process's.
    LockFile otherRobot;
    ASSERT_EQ(otherRobot.take(nodeLockPath()).state, LockFileState::Taken);
    stale.pid = getpid() + 1;
    writeBytes(path(), encodeRunStatus(stale));
    EXPECT_EQ(findRunningRobot().presence, RobotPresence::NotKnown);
    stale.pid = getpid();
    stale.node = 5;
    writeBytes(path(), encodeRunStatus(stale));
    EXPECT_EQ(findRunningRobot().presence, RobotPresence::NotKnown) << "another node's figures";
}

// A file that cannot be written is said in the log; the robot goes on.
TEST_F(RunStatusFile, AFileThatCannotBeWrittenIsLogged) {
    ASSERT_TRUE(makeDirectories(path()));
    runStatusStart();
    EXPECT_EQ(logLines(), std::vector<std::string>{"10:30 Can't write \"" + path() +
                                                   "\": ambro --run does not see this robot's figures."});
}

// Before the robot's start (tests, --run) the flag changes write nothing.
TEST_F(RunStatusFile, NothingIsWrittenBeforeTheStart) {
    toggleAvailable();
    EXPECT_FALSE(fileExists(path()));
}

} // namespace
