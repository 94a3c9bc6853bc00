// bbsim play beside the real robot, as the demo runs them: the robot greets and
// answers the simulated callers, logs them in and out, and its infobar counts the
// calls that play adds to the statistics at each logout.
#include <gtest/gtest.h>

#include <regex>

#include "common/stats.h"
#include "support/e2e.h"

namespace {

int countMatching(const std::vector<std::string>& lines, const std::regex& re) {
    int n = 0;
    for (const std::string& l : lines)
        n += std::regex_search(l, re) ? 1 : 0;
    return n;
}

TEST(PlayE2E, TheRobotServesThePlayedCallersAndCountsTheirCalls) {
    Board board;
    // A short poll, so that the robot keeps up with callers on a fast beat.
    Board::configure(board.dir.path(), [](Config& c) { c.nodemsgPollMs = 100; });
    StatRecord week;
    ASSERT_TRUE(
        decodeRecordFrom(readBytes(board.path("stat/bbbsstat.dat")), decodeStatRecord, week));

    PtyProgram robot;
    ASSERT_TRUE(startRobot(robot, board.dir.path())) << robot.screenText();
    const std::regex bar(R"(^ Users: Call (\d+)/(\d+) )");
    std::smatch m;
    std::string row = robot.rowText(6);
    ASSERT_TRUE(std::regex_search(row, m, bar)) << row;
    EXPECT_EQ(std::stoi(m[1]), week.today().userCalls);

    std::string cmd = testBinary("bbsim") + " play '" + board.dir.path() +
                      "' --seconds 6 --seed 3 --beat-ms 200 2>&1";
    std::string out;
    ASSERT_EQ(runCommand(cmd, &out), 0) << out;
    std::vector<std::string> played = splitLines(out, "\n");
    const int logins = countMatching(played, std::regex(R"(\) logged in on node [123]\.$)"));
    const int logouts = countMatching(played, std::regex(R"(\) logged out from node [123]\.$)"));
    const int commands = countMatching(played, std::regex(R"( \(node [123]\): )"));
    ASSERT_GE(logins, 2) << out;
    EXPECT_EQ(logouts, logins) << out;

    // The robot works through what is left in its file, then shows the new calls.
    // The infobar may count them from the statistics before the last logouts are
    // read, so the wait is for those too: a quit would drop them.
    const int calls = week.today().userCalls + logouts;
    const std::regex logout(R"( Logout: [A-Za-z ]+ \([A-Za-z]+\)$)");
    auto loggedOut = [&] {
        return countMatching(splitLines(readBytes(board.path("kx.log")), "\r\n"), logout);
    };
    ASSERT_TRUE(robot.waitFor(
        [&] {
        row = robot.rowText(6);
        return std::regex_search(row, m, bar) && std::stoi(m[1]) == calls && loggedOut() == logouts;
        },
        8000))
        << row << "\n"
        << out;
    EXPECT_EQ(std::stoi(m[2]), week.yesterday().userCalls);
    robot.sendKeys("quit\r");
    EXPECT_EQ(robot.waitExit(5000), 0) << robot.screenText();

    // On this fast beat a caller may leave before the robot has read her last
    // messages; the robot drops those (nobody on line has the nick), but every
    // logout reaches it, and whatever it took it answered.
    std::vector<std::string> log = splitLines(readBytes(board.path("kx.log")), "\r\n");
    const int taken = countMatching(log, std::regex(R"( Nodemessage from [A-Za-z ]+/[123]: )"));
    EXPECT_EQ(countMatching(log, logout), logouts) << readBytes(board.path("kx.log")) << out;
    const int greeted = countMatching(log, std::regex(R"( Login: [A-Za-z ]+ \([A-Za-z]+\)$)"));
    EXPECT_GE(greeted, 1);
    EXPECT_LE(greeted, logins);
    EXPECT_GE(taken, 1);
    EXPECT_LE(taken, commands);
    EXPECT_EQ(
        countMatching(log, std::regex(R"( sent? to node [123]$|\*\*\* Unknown nodemessage$)")),
        taken)
        << readBytes(board.path("kx.log"));
}

}  // namespace
