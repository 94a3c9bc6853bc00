// bbsim play beside the real robot, as the demo runs them: the robot greets and
// answers the simulated callers, logs them in and out, and its infobar counts the
// calls that play adds to the statistics at each logout.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "common/config.h"
#include "common/process.h"
#include "common/statfile.h"
#include "support/fixture.h"
#include "support/pty.h"

namespace {

std::vector<std::string> splitLines(const std::string& text, const std::string& eol) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t end; (end = text.find(eol, pos)) != std::string::npos; pos = end + eol.size())
        out.push_back(text.substr(pos, end - pos));
    return out;
}

int countMatching(const std::vector<std::string>& lines, const std::regex& re) {
    int n = 0;
    for (const std::string& l : lines)
        n += std::regex_search(l, re) ? 1 : 0;
    return n;
}

TEST(PlayE2E, TheRobotServesThePlayedCallersAndCountsTheirCalls) {
    TempDir dir;
    ASSERT_EQ(std::system((testBinary("bbsim") + " init " + dir.path() + " >/dev/null").c_str()), 0);
    {
        // A short poll, so that the robot keeps up with callers on a fast beat.
        const std::string saved = startDirectory();
        setStartDirectory(dir.path());
        LoadConfigForEditor();
        cfg.nodemsgPollMs = 100;
        ASSERT_TRUE(SaveConfigTo(dir / "kxcfg3.000"));
        setStartDirectory(saved);
    }
    StatRecord week;
    ASSERT_TRUE(decodeStatRecord(readBytes(dir / "stat/bbbsstat.dat"), week));

    PtyProgram robot;
    PtyOptions o;
    o.argv = {testBinary("ambro")};
    o.workDir = dir.path();
    o.env.push_back({"KX_SOUND", "off"});
    std::string err;
    ASSERT_TRUE(robot.start(o, &err)) << err;
    ASSERT_TRUE(robot.waitForText("Kestrix/2>", 5000)) << robot.screenText();
    const std::regex bar(R"(^ Users: Call (\d+)/(\d+) )");
    std::smatch m;
    std::string row = robot.rowText(6);
    ASSERT_TRUE(std::regex_search(row, m, bar)) << row;
    EXPECT_EQ(std::stoi(m[1]), week.today().userCalls);

    std::string cmd = testBinary("bbsim") + " play '" + dir.path() +
                      "' --seconds 6 --seed 3 --beat-ms 200 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        out.append(buf, n);
    ASSERT_EQ(pclose(f), 0) << out;
    std::vector<std::string> played = splitLines(out, "\n");
    const int logins = countMatching(played, std::regex(R"(\) logged in on node [123]\.$)"));
    const int logouts = countMatching(played, std::regex(R"(\) logged out from node [123]\.$)"));
    const int commands = countMatching(played, std::regex(R"( \(node [123]\): )"));
    ASSERT_GE(logins, 2) << out;
    EXPECT_EQ(logouts, logins) << out;

    // The robot works through what is left in its file, then shows the new calls.
    const int calls = week.today().userCalls + logouts;
    ASSERT_TRUE(robot.waitFor(
        [&] {
            row = robot.rowText(6);
            return std::regex_search(row, m, bar) && std::stoi(m[1]) == calls;
        },
        8000))
        << row << "\n" << out;
    EXPECT_EQ(std::stoi(m[2]), week.yesterday().userCalls);
    robot.sendKeys("quit\r");
    EXPECT_EQ(robot.waitExit(5000), 0) << robot.screenText();

    // On this fast beat a caller may leave before the robot has read her last
    // messages; the robot drops those (nobody on line has the nick), but every
    // logout reaches it, and whatever it took it answered.
    std::vector<std::string> log = splitLines(readBytes(dir / "kx.log"), "\r\n");
    const int taken = countMatching(log, std::regex(R"( Nodemessage from [A-Za-z ]+/[123]: )"));
    EXPECT_EQ(countMatching(log, std::regex(R"( Logout: [A-Za-z ]+ \([A-Za-z]+\)$)")), logouts);
    const int greeted = countMatching(log, std::regex(R"( Login: [A-Za-z ]+ \([A-Za-z]+\)$)"));
    EXPECT_GE(greeted, 1);
    EXPECT_LE(greeted, logins);
    EXPECT_GE(taken, 1);
    EXPECT_LE(taken, commands);
    EXPECT_EQ(countMatching(log, std::regex(R"( sent? to node [123]$|\*\*\* Unknown nodemessage$)")), taken)
        << readBytes(dir / "kx.log");
}

} // namespace
