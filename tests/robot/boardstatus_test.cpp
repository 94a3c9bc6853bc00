#include "robot/boardstatus.h"

#include <nlohmann/json.hpp>

#include "platform/lockfile.h"
#include "robot/nodelock.h"
#include "robot/reports.h"
#include "robot/nodeboard.h"

namespace {

using nlohmann::json;

class BoardStatusTest : public NodeBoard {
protected:
    void TearDown() override {
        runStatusRemove();
        setRobotStartMillis(0);
        NodeBoard::TearDown();
    }
    // The JSON as a reader takes it: the library refuses invalid UTF-8 on parsing.
    json parsed() { return json::parse(boardStatusJson(gatherBoardStatus())); }
};

// CP437 0x84 is "ä", 0x94 is "ö": both come out as UTF-8.
const std::string cp437Name = "J\x84ger \x94"
                              "berg";
const std::string utf8Name = "J\xc3\xa4ger \xc3\xb6"
                             "berg";

TEST_F(BoardStatusTest, NoRobotGivesItsShapeWithNoFiguresAndTheCallersOnLine) {
    writeNodes(
        {{2, "J\x84g", cp437Name}, {3, "Ann", "Ann Lee", 0}, {4, "Kestrix", "Kestrix Robot"}});
    const json j = parsed();
    EXPECT_EQ(j["version"], 1);
    EXPECT_EQ(j["running"], false);
    EXPECT_EQ(j["figures_known"], false);
    EXPECT_EQ(j["node"], 4);
    for (const char* none : {"pid", "nick", "started", "sysop_available", "requests_today",
                             "last_request", "last_scan", "log_lines_lost", "faults_logged"}) {
        ASSERT_TRUE(j.contains(none)) << none;
        EXPECT_TRUE(j[none].is_null()) << none;
    }
    // Node 3 is logged off and node 4 is the robot's own.
    ASSERT_EQ(j["callers_online"].size(), 1u) << j.dump();
    EXPECT_EQ(j["callers_online"][0]["node"], 2);
    EXPECT_EQ(j["callers_online"][0]["name"], utf8Name);
    EXPECT_EQ(j["callers_online"][0]["nick"], "J\xc3\xa4g");
    EXPECT_EQ(boardStatusText(gatherBoardStatus()),
              "Robot: not running on node 4.\nCallers online: 1:\n  node 2  " + utf8Name +
                  " (J\xc3\xa4g)\n");
}

TEST_F(BoardStatusTest, ARunningRobotsFiguresComeFromItsFile) {
    writeNodes({});
    LockFile robotLock;
    ASSERT_EQ(robotLock.take(nodeLockPath()).state, LockFileState::Taken);
    cfg.robotNick = "Kestrix4";
    runStatusStart();
    runStatusNoteRequest();
    runStatusNoteRequest();
    runStatusNoteScan("G\x84ME.ZIP", 1, "Infected: " + cp437Name);
    const LogFigures log = consoleLogFigures();
    runStatusTick();
    const json j = parsed();
    EXPECT_EQ(j["running"], true);
    EXPECT_EQ(j["figures_known"], true);
    EXPECT_EQ(j["pid"], getpid());
    EXPECT_EQ(j["nick"], "Kestrix4");
    EXPECT_EQ(j["started"], "2024-03-09 10:30:15");
    EXPECT_EQ(j["sysop_available"], false);
    EXPECT_EQ(j["requests_today"], 2);
    EXPECT_EQ(j["last_request"], "2024-03-09 10:30:15");
    EXPECT_EQ(j["last_scan"]["file"], "G\xc3\xa4ME.ZIP");
    EXPECT_EQ(j["last_scan"]["verdict"], "quarantined");
    EXPECT_EQ(j["last_scan"]["description"], "Infected: " + utf8Name);
    EXPECT_EQ(j["log_lines_lost"], log.lostLines);
    EXPECT_EQ(j["faults_logged"], log.faults);
    EXPECT_TRUE(j["callers_online"].is_array());
    EXPECT_TRUE(j["callers_online"].empty());
}

// The file of a robot whose day ended: its count is of yesterday, not today's.
TEST_F(BoardStatusTest, ACountOfAnEarlierDayIsNoneToday) {
    BoardStatus s;
    s.today = "2024-03-10";
    s.figures.requestsDay = "2024-03-09";
    s.figures.requestsToday = 40;
    EXPECT_EQ(requestsToday(s), 0);
    s.figures.requestsDay = s.today;
    EXPECT_EQ(requestsToday(s), 40);
}

// A held lock with no status file of the holder's: a robot runs, its figures are
// not known, and the pid is the lock file's.
TEST_F(BoardStatusTest, AHeldLockWithoutTheHoldersFileStillRuns) {
    writeNodes({});
    LockFile robotLock;
    ASSERT_EQ(robotLock.take(nodeLockPath()).state, LockFileState::Taken);
    const json j = parsed();
    EXPECT_EQ(j["running"], true);
    EXPECT_EQ(j["figures_known"], false);
    EXPECT_EQ(j["pid"], getpid());
    EXPECT_TRUE(j["requests_today"].is_null());
}

}  // namespace
