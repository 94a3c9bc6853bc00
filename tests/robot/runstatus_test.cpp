/*
 * Checks the status file through which a running robot shows its figures to ambro --run: its text
 * form, when it is written and when it is believed. runStatusStart writes the file, the note calls
 * change figures in memory, runStatusTick writes them out if something is new, and runStatusRemove
 * deletes the file and ends the updates. findRunningRobot reads it back and weighs it against the
 * node lock. The figures are shared by the whole process, so the file tests clean up after
 * themselves.
 */
#include "robot/runstatus.h"

#include <unistd.h>

#include "platform/dirtree.h"
#include "platform/lockfile.h"
#include "platform/replace.h"
#include "robot/localcmds.h"
#include "robot/nodelock.h"
#include "robot/reports.h"
#include "robot/nodeboard.h"

namespace {

// The start-ms here is the largest 32-bit value, and the scanned name holds a raw 8-bit byte; both
// must survive the trip unchanged. The escape \x84 ends at the G because G is no hex digit: a name
// going on with A to F would need the literal split there.
const std::string sample = "# Kestrix/2 is running: its figures for ambro --run\n"
                           "pid=12345\n"
                           "node=4\n"
                           "nick=Kestrix4\n"
                           "started=2027-01-03 17:20:00\n"
                           "start-ms=4294967295\n"
                           "sysop-available=yes\n"
                           "requests-day=2027-01-03\n"
                           "requests-today=12\n"
                           "last-request=2027-01-03 17:31:02\n"
                           "last-scan=J\x84GER.ZIP\n"
                           "last-scan-time=2027-01-03 17:40:00\n"
                           "last-scan-verdict=quarantined\n"
                           "last-scan-description=Infected: EICAR\n"
                           "lost-log-lines=3\n"
                           "faults-logged=2\n";

// The text is compared byte for byte, so the heading and the order of the lines are fixed too. A
// figure added to the encoder needs a line in the sample.
TEST(RunStatusCodec, EncodesEveryFigureOnALineOfItsOwn) {
    RunStatus s;
    s.pid = 12345;
    s.node = 4;
    s.nick = "Kestrix4";
    s.started = "2027-01-03 17:20:00";
    s.startMillis = 0xFFFFFFFFu;
    s.sysopAvailable = true;
    s.requestsDay = "2027-01-03";
    s.requestsToday = 12;
    s.lastRequest = "2027-01-03 17:31:02";
    s.lastScan = "J\x84GER.ZIP";
    s.lastScanTime = "2027-01-03 17:40:00";
    s.lastScanVerdict = "quarantined";
    s.lastScanDescription = "Infected: EICAR";
    s.lostLogLines = 3;
    s.faultsLogged = 2;
    EXPECT_EQ(encodeRunStatus(s), sample);
    std::optional<RunStatus> back = decodeRunStatus(sample);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pid, 12345);
    EXPECT_EQ(back->node, 4);
    EXPECT_EQ(back->nick, "Kestrix4");
    EXPECT_EQ(back->started, "2027-01-03 17:20:00");
    EXPECT_EQ(back->startMillis, 0xFFFFFFFFu);
    EXPECT_TRUE(back->sysopAvailable);
    EXPECT_EQ(back->requestsDay, "2027-01-03");
    EXPECT_EQ(back->requestsToday, 12);
    EXPECT_EQ(back->lastRequest, "2027-01-03 17:31:02");
    EXPECT_EQ(back->lastScan, "J\x84GER.ZIP");
    EXPECT_EQ(back->lastScanTime, "2027-01-03 17:40:00");
    EXPECT_EQ(back->lastScanVerdict, "quarantined");
    EXPECT_EQ(back->lastScanDescription, "Infected: EICAR");
    EXPECT_EQ(back->lostLogLines, 3);
    EXPECT_EQ(back->faultsLogged, 2);
}

// A board's text holding a line end cannot add a figure of its own to the file.
TEST(RunStatusCodec, ATextWithALineEndStaysOnItsLine) {
    RunStatus s;
    // The decoder refuses a pid of 0, so the record needs a real one before the line end can be
    // tested.
    s.pid = 1;
    s.startMillis = 1;
    s.lastScan = "A.ZIP\nfaults-logged=99";
    std::optional<RunStatus> back = decodeRunStatus(encodeRunStatus(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->faultsLogged, 0);
    EXPECT_EQ(back->lastScan, "A.ZIP faults-logged=99");
}

TEST(RunStatusCodec, ReadsInAnyOrderAndPassesOverWhatItDoesNotKnow) {
    // The last line has no line end and still counts. The nick is absent, which leaves it empty
    // and does not spoil the rest.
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
    // After the empty text, each row spoils one figure. 4294967296 is 2 to the power 32, one more
    // than the start-ms the sample carries. The missing nick is not what fails them, as the test
    // above shows.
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
    // The file lies in the board's directory, so it goes before the board is taken down. The start
    // milliseconds go back to 0 so that the next test does not inherit them.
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
    // The test process plays both parts: it holds the lock as the robot does and looks for the
    // robot as --run does. That is why its own pid is the one believed.
    LockFile robotLock;
    ASSERT_EQ(robotLock.take(nodeLockPath()).state, LockFileState::Taken);
    // The lock's name carries the node number but the status file's name does not, so the node
    // inside the file has to be compared as well.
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
    EXPECT_FALSE(findRunningRobot().status.sysopAvailable)
        << "written at the next tick, not at once";
    runStatusTick();
    r = findRunningRobot();
    ASSERT_EQ(r.presence, RobotPresence::Running);
    EXPECT_TRUE(r.status.sysopAvailable);

    runStatusRemove();
    EXPECT_FALSE(fileExists(path()));
    toggleAvailable();
    runStatusTick();
    EXPECT_FALSE(fileExists(path())) << "no update after the orderly stop";
    // The lock is still held here, so a robot is there but its figures are not: NotKnown, where a
    // free lock would give NotRunning.
    EXPECT_EQ(findRunningRobot().presence, RobotPresence::NotKnown);
}

TEST_F(RunStatusFile, AKilledRobotsFileIsNotBelieved) {
    // Everything in this record fits the present process and node, so the lock alone decides the
    // first answer.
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
    // This pid need not belong to a living process; it just has to differ from the one holding the
    // lock.
    stale.pid = getpid() + 1;
    writeBytes(path(), encodeRunStatus(stale));
    EXPECT_EQ(findRunningRobot().presence, RobotPresence::NotKnown);
    // Now the pid is right and the node wrong: one match does not make up for the other.
    stale.pid = getpid();
    stale.node = 5;
    writeBytes(path(), encodeRunStatus(stale));
    EXPECT_EQ(findRunningRobot().presence, RobotPresence::NotKnown) << "another node's figures";
}

// The file is believed only under a living robot's lock, so it is never worth a wait
// for the disk: neither at the start nor at the clock's tick. Replaced whole all the
// same, so that a reader never sees it half written.
TEST_F(RunStatusFile, TheFileIsReplacedWholeWithoutWaitingForTheDisk) {
    // Counted before the start, so that the first write and the tick's write both fall inside the
    // comparison at the end.
    const unsigned long syncs = replaceSyncs();
    runStatusStart();
    const std::string atStart = readBytes(path());
    ASSERT_TRUE(decodeRunStatus(atStart));
    // The change gives the tick something to write; without it the file would stay as it was and
    // the comparison below would fail.
    toggleAvailable();
    runStatusTick();
    EXPECT_NE(readBytes(path()), atStart);
    EXPECT_TRUE(decodeRunStatus(readBytes(path())));
    EXPECT_EQ(replaceSyncs(), syncs);
}

// A file that cannot be written is said in the log; the robot goes on.
TEST_F(RunStatusFile, AFileThatCannotBeWrittenIsLogged) {
    // A directory in the file's place makes the write fail even for root, whom permission bits
    // would not stop.
    ASSERT_TRUE(makeDirectories(path()));
    runStatusStart();
    EXPECT_EQ(logLines(),
              std::vector<std::string>{"10:30 Can't write \"" + path() +
                                       "\": ambro --run does not see this robot's figures."});
}

// Before the robot's start (tests, --run) the flag changes write nothing.
TEST_F(RunStatusFile, NothingIsWrittenBeforeTheStart) {
    // All three calls come without runStatusStart, so even the tick must leave the directory
    // alone.
    toggleAvailable();
    runStatusNoteRequest();
    runStatusTick();
    EXPECT_FALSE(fileExists(path()));
}

// A burst of requests is one write at the next tick, and a tick with nothing new
// writes nothing; the log's figures count as new.
TEST_F(RunStatusFile, ABurstOfFiguresIsWrittenOnceAtTheNextTick) {
    runStatusStart();
    const std::string atStart = readBytes(path());
    for (int i = 0; i < 50; i++)
        runStatusNoteRequest();
    EXPECT_EQ(readBytes(path()), atStart) << "nothing written before the tick";
    runStatusTick();
    std::optional<RunStatus> s = decodeRunStatus(readBytes(path()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->requestsToday, 50);
    EXPECT_EQ(s->requestsDay, "2024-03-09");
    EXPECT_EQ(s->lastRequest, "2024-03-09 10:30:15");

    // The file is removed because a rewrite with the same figures would leave the same bytes; its
    // absence after the tick proves that nothing was written.
    ASSERT_TRUE(removeFile(path()));
    runStatusTick();
    EXPECT_FALSE(fileExists(path())) << "a tick with nothing new writes nothing";

    // The log's counters run on through the whole process, so the test compares with their values
    // from before its own lines.
    const LogFigures before = consoleLogFigures();
    // Of these two lines the one marked with *** counts as a fault, which gives before.faults + 1.
    logLineF(" `4*** `fSomething failed `4***");
    logLineF(" `7An ordinary line");
    runStatusTick();
    s = decodeRunStatus(readBytes(path()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->faultsLogged, before.faults + 1);
    EXPECT_EQ(s->lostLogLines, before.lostLines);
}

TEST_F(RunStatusFile, TheLastScanAndItsVerdictAreKept) {
    runStatusStart();
    // Actions 0 to 2 have names of their own; 7 stands for a number outside them, which is still
    // recorded and not dropped.
    const struct {
        int action;
        const char* verdict;
    } cases[] = {{0, "ok"}, {1, "quarantined"}, {2, "destroyed"}, {7, "unknown action"}};
    for (const auto& c : cases) {
        runStatusNoteScan("GAME.ZIP", c.action, "Scanned.");
        runStatusTick();
        std::optional<RunStatus> s = decodeRunStatus(readBytes(path()));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->lastScan, "GAME.ZIP");
        EXPECT_EQ(s->lastScanVerdict, c.verdict);
        EXPECT_EQ(s->lastScanDescription, "Scanned.");
        EXPECT_EQ(s->lastScanTime, "2024-03-09 10:30:15");
    }
}

// Today's count starts again on a new day.
TEST_F(RunStatusFile, TheRequestsOfANewDayAreCountedFromOne) {
    runStatusStart();
    runStatusNoteRequest();
    runStatusNoteRequest();
    // Five seconds past midnight, with two requests already noted for the 9th: the next one gives
    // 1 for the 10th, not 3. No tick falls between, so the count cannot rely on one having seen
    // the day change.
    clockFreeze(makeTime(2024, 3, 10, 0, 0, 5));
    runStatusNoteRequest();
    runStatusTick();
    std::optional<RunStatus> s = decodeRunStatus(readBytes(path()));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->requestsDay, "2024-03-10");
    EXPECT_EQ(s->requestsToday, 1);
}

// A log file that does not take a line counts it as lost.
TEST_F(RunStatusFile, LostLogLinesAreCounted) {
    const LogFigures before = consoleLogFigures();
    // The directories of this path do not exist, so the log cannot be opened and each of the two
    // lines is lost.
    consoleSetLogFile(dir / "no/such/dir/kx.log");
    logLineF(" `7one");
    logLineF(" `7two");
    EXPECT_EQ(consoleLogFigures().lostLines, before.lostLines + 2);
    // The log path outlasts this call, so it is set back; lines logged later would otherwise be
    // counted as lost too.
    consoleSetLogFile(dir / "kx.log");
}

}  // namespace
