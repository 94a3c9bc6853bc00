// The dispatcher and the statistics reports with the real robot on a pseudo-terminal:
// a bbsim caller asks, `bbsim read --raw` gives back the records her node got, and
// the log file and the node status file show what the robot did. Also the console's
// own STAT and the one-robot rule between two robots on one board.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <thread>

#include "bbbs/noderecord.h"
#include "common/stats.h"
#include "platform/files.h"
#include "robot/reports.h"
#include "support/e2e.h"
#include "support/eventually.h"

namespace {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// A board where Ann, on node 3, reads what the robot sends her.
struct DispatchBoard : Board {
    DispatchBoard() {
        // A short poll keeps the tests quick; the robot still pauses 2 s after a file.
        configure(dir.path(), [](Config& c) { c.nodemsgPollMs = 100; });
    }

    std::vector<Reply> read3() const { return readReplies(*this, 3); }

    std::vector<Reply> readUntil(const std::function<bool(const std::vector<Reply>&)>& done) const {
        return readRepliesUntil(*this, 3, done);
    }

    // Ann says `text`; her node's records until `count` have come.
    std::vector<Reply> ask(const std::string& text, size_t count) const {
        EXPECT_EQ(bbsim("say 3 " + text), "");
        return readUntil([&](const std::vector<Reply>& r) { return r.size() >= count; });
    }

    StatRecord week() const {
        StatRecord rec;
        EXPECT_TRUE(decodeRecordFrom(readBytes(path("stat/bbbsstat.dat")), decodeStatRecord, rec));
        return rec;
    }

    NodeRecord node(int n) const {
        std::string bytes = readBytes(path("node/bbbsnode"));
        EXPECT_GE(bytes.size(), size_t(n) * nodeRecordSize);
        return decodeNodeRecord(recordSpan<nodeRecordSize>(bytes, size_t(n - 1) * nodeRecordSize));
    }

    // The log file's lines without the date.
    std::vector<std::string> log() const { return logTexts(path("kx.log")); }
};

std::vector<std::string> texts(const std::vector<Reply>& replies) { return replyTexts(replies); }

// Log lines (time stamp dropped where there is one) that end in `tail`.
int logged(const std::vector<std::string>& log, const std::string& tail) {
    return static_cast<int>(std::count_if(log.begin(), log.end(),
                                          [&](const std::string& l) { return endsWith(l, tail); }));
}

int32_t messagesOf(const StatDay& d) { return d.userMessages + d.netMessages; }
int32_t callsOf(const StatDay& d) { return d.userCalls + d.netCalls; }
int32_t minutesOf(const StatDay& d) { return d.userMinutes + d.netMinutes; }

// STAT's lines for the week in plain form, or with the ANSI texts and the frame.
std::vector<std::string> statLines(const StatRecord& w, bool ansi) {
    const std::string prefix = "\x1b[0m\x03"
                               "cu*Kestrix* \x03"
                               "cs";
    std::vector<std::string> out;
    if (ansi) {
        out.push_back(prefix + "Kestrix information follows:");
        out.push_back("");
        out.push_back("\x1b[0m\x1b[1;44m Statistics of last 7 days:" + std::string(52, ' ') +
                      "\x1b[0m");
    } else {
        out.push_back("Statistics of last 7 days:");
    }
    int32_t m = 0, k = 0, t = 0;
    for (const StatDay& d : w.days) {
        const char* fmt =
            ansi
                ? "\x1b[0m\x1b[1m%s  %3d \x1b[0mmessages, \x1b[1m%3d \x1b[0mcalls (\x1b[1m%4d \x1b[0mminutes)."
                : "%s  %3d messages, %3d calls (%4d minutes).";
        out.push_back(
            format(fmt, dayLabel(d.dayNumber).c_str(), messagesOf(d), callsOf(d), minutesOf(d)));
        m += messagesOf(d), k += callsOf(d), t += minutesOf(d);
    }
    out.push_back(format(
        ansi
            ? "\x1b[0mTotal \x1b[1m%d \x1b[0mmessages, \x1b[1m%d \x1b[0mcalls (\x1b[1m%d \x1b[0mminutes),"
            : "Total %d messages, %d calls (%d minutes),",
        m, k, t));
    out.push_back(format(
        ansi
            ? "\x1b[0m\x1b[1m      %.2f \x1b[0mmessages, \x1b[1m%.2f \x1b[0mcalls (\x1b[1m%.2f \x1b[0mminutes) per day."
            : "      %.2f messages, %.2f calls (%.2f minutes) per day.",
        m / 7.0, k / 7.0, t / 7.0));
    if (ansi)
        out.push_back("");
    return out;
}

const std::string helpHint = "You can use the command \">Kestrix HELP\" to get some help.";
const std::string ansiPrefix = "\x1b[0m\x03"
                               "cu*Kestrix* \x03"
                               "cs";

// Every line of a report the caller got in plain mode comes from the robot's node
// and nick.
void expectFromRobot(const std::vector<Reply>& replies, const std::string& sender) {
    for (const Reply& r : replies) {
        EXPECT_EQ(r.node, 4) << r.text;
        EXPECT_EQ(r.sender, sender) << r.text;
    }
}

TEST(DispatchE2E, CallerAsksEveryStatisticsReportAndLeaves) {
    DispatchBoard board;
    const StatRecord week = board.week();
    const std::string today = dayLabel(week.today().dayNumber);
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();

    // The robot's own record while it runs: active, its nick and name, no login time.
    NodeRecord own = board.node(4);
    EXPECT_EQ(own.status, 1);
    EXPECT_EQ(fieldText(own.nick), "Kestrix");
    EXPECT_EQ(fieldText(own.callerName), "Kestrix Robot");
    EXPECT_EQ(own.loginTime, 0xFFFF);

    ASSERT_EQ(board.bbsim("login 3 'Ann Lee' --nick Ann").find("<failed>"), std::string::npos);
    std::vector<Reply> hello = board.readUntil([](auto& r) { return !r.empty(); });
    EXPECT_EQ(texts(hello), std::vector<std::string>{"Hello Ann! I'll serve you on node 4."});
    expectFromRobot(hello, "Kestrix");

    std::vector<Reply> stat = board.ask("stat", 10);
    EXPECT_EQ(texts(stat), statLines(week, false));
    expectFromRobot(stat, "Kestrix");

    // Every command is enabled on the demo board: the banner, the blank line, the
    // title and fifteen command lines, and no local-only part.
    std::vector<std::string> help = texts(board.ask("help", 18));
    ASSERT_EQ(help.size(), 18u);
    EXPECT_EQ(help[0], "Kestrix/2 v0.20t.");
    EXPECT_EQ(help[1], " ");
    EXPECT_EQ(help[2], "Valid commands are:");
    EXPECT_EQ(help[3], " stat     show bbbs stats from last 7 days");
    for (size_t i = 3; i < help.size(); i++)
        EXPECT_TRUE(std::regex_match(help[i], std::regex(" [a-z.0-9]+ +[a-z].*"))) << help[i];
    EXPECT_EQ(help.back(), " sms      send SMS message");

    std::vector<std::string> sys = texts(board.ask("sysstat", 4));
    ASSERT_EQ(sys.size(), 4u);
    EXPECT_TRUE(
        std::regex_match(sys[0], std::regex(R"(System uptime is \d+d \d+h \d+min \d+sec\.)")))
        << sys[0];
    EXPECT_TRUE(std::regex_match(
        sys[1], std::regex(R"(Kestrix uptime is 0d 0h [0-5]?\dmin [0-5]?\dsec\.)")))
        << sys[1];
    EXPECT_TRUE(
        std::regex_match(sys[2], std::regex(R"(The current stardate is \[-?\d+\]\d{4}\.\d\d\.)")))
        << sys[2];
    EXPECT_EQ(sys[3], "SysOp is not available.");

    // Today's counters, each against its weekly average.
    std::vector<std::string> day = texts(board.ask(today, 13));
    ASSERT_EQ(day.size(), 13u);
    EXPECT_EQ(day[0], "Detailed statistics for " + today + ":");
    const StatDay& d = week.today();
    const int32_t values[9] = {d.userMessages, d.userCalls, d.userMinutes,
                               d.netMessages,  d.netCalls,  d.netMinutes,
                               messagesOf(d),  callsOf(d),  minutesOf(d)};
    const char* const words[3] = {"messages", "calls", "minutes"};
    const char* const titles[3] = {"Users:", "Fido:", "Total:"};
    for (int s = 0; s < 3; s++) {
        EXPECT_EQ(day[1 + s * 4], titles[s]);
        for (int l = 0; l < 3; l++) {
            const std::string& line = day[2 + s * 4 + l];
            std::smatch m;
            // A count is padded to three places and a share to six, each wider when
            // the figure needs it.
            ASSERT_TRUE(std::regex_match(
                line, m,
                std::regex(
                    R"(  (  \d| \d\d|\d{3,}) (\w+) +- (  \d\.\d\d| \d\d\.\d\d|\d{3,}\.\d\d)% of last 7 days average)")))
                << line;
            EXPECT_EQ(std::stoi(m[1]), values[s * 3 + l]) << line;
            EXPECT_EQ(m[2], words[l]) << line;
        }
    }

    // The first of the days with the most messages.
    size_t best = 0;
    for (size_t k = 1; k < statDayCount; k++)
        if (messagesOf(week.days[k]) > messagesOf(week.days[best]))
            best = k;
    const StatDay& b = week.days[best];
    std::vector<std::string> rec = texts(board.ask("rec", 2));
    EXPECT_EQ(rec, (std::vector<std::string>{
                       "Most messages written during last 7 days at " + dayLabel(b.dayNumber) + ":",
                       format("        Total %d messages (%d local/%d Fido)", messagesOf(b),
                              b.userMessages, b.netMessages)}));

    std::vector<Reply> hint = board.ask("weather", 1);
    EXPECT_EQ(texts(hint), std::vector<std::string>{helpHint});
    expectFromRobot(hint, "Kestrix");

    ASSERT_EQ(board.bbsim("logout 3").find("<failed>"), std::string::npos);
    std::vector<std::string> log;
    ASSERT_TRUE(
        p.waitFor([&] { return logged(log = board.log(), " Logout: Ann Lee (Ann)") == 1; }, 5000))
        << readBytes(board.path("kx.log"));

    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
    EXPECT_EQ(board.node(4).status, 0);
    EXPECT_TRUE(board.read3().empty()) << "nothing came after the hint";

    log = board.log();
    for (const char* line :
         {" Login: Ann Lee (Ann)", " Nodemessage from Ann Lee/3: stat",
          " Statistics sent to node 3", " Help sen to node 3", " System statistics sent to node 3",
          " Most active info sent to node 3", " Nodemessage from Ann Lee/3: weather",
          "      *** Unknown nodemessage", " Logout: Ann Lee (Ann)"})
        EXPECT_EQ(logged(log, line), 1) << line << "\n" << readBytes(board.path("kx.log"));
    EXPECT_EQ(logged(log, " Detailed statistics for " + today + " sent to node 3"), 1);
    // Each answer is logged once and in the order asked.
    auto at = [&](const std::string& tail) {
        return std::find_if(log.begin(), log.end(),
                            [&](const std::string& l) { return endsWith(l, tail); }) -
               log.begin();
    };
    EXPECT_LT(at(" Login: Ann Lee (Ann)"), at(" Statistics sent to node 3"));
    EXPECT_LT(at(" Statistics sent to node 3"), at(" Help sen to node 3"));
    EXPECT_LT(at(" Help sen to node 3"), at(" System statistics sent to node 3"));
    EXPECT_LT(at(" Most active info sent to node 3"), at("      *** Unknown nodemessage"));
    EXPECT_LT(at("      *** Unknown nodemessage"), at(" Logout: Ann Lee (Ann)"));
}

TEST(DispatchE2E, AnsiModeFramesTheReportsAndPrefixesTheReplies) {
    DispatchBoard board;
    Board::configure(board.dir.path(), [](Config& c) { c.useAnsi = true; });
    const StatRecord week = board.week();
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
    ASSERT_EQ(board.bbsim("login 3 'Ann Lee' --nick Ann").find("<failed>"), std::string::npos);
    EXPECT_EQ(texts(board.readUntil([](auto& r) { return !r.empty(); })),
              std::vector<std::string>{ansiPrefix + "Hello Ann! I'll serve you on node 4."});

    std::vector<Reply> stat = board.ask("stat", 13);
    EXPECT_EQ(texts(stat), statLines(week, true));
    // In ANSI mode the prefix names the robot; the records carry no sender name.
    expectFromRobot(stat, "");

    std::vector<std::string> help = texts(board.ask("help", 19));
    ASSERT_EQ(help.size(), 19u);
    EXPECT_EQ(help[0], ansiPrefix + "Kestrix/2 v0.20t.");
    EXPECT_EQ(help[1], std::string(13, ' '));
    EXPECT_EQ(help[2], "\x1b[0m\x1b[1;44m Valid commands are:" + std::string(59, ' ') + "\x1b[0m");
    EXPECT_EQ(help[3], "\x1b[0m\x1b[1;33m  stat     \x1b[37mshow bbbs stats from last 7 days");
    for (size_t i = 3; i + 1 < help.size(); i++)
        EXPECT_TRUE(std::regex_match(
            help[i], std::regex("\x1b\\[0m\x1b\\[1;33m  [a-z.0-9]+ +\x1b\\[37m[a-z].*")))
            << help[i];
    EXPECT_EQ(help.back(), "");

    std::vector<std::string> sys = texts(board.ask("sysstat", 8));
    ASSERT_EQ(sys.size(), 8u);
    EXPECT_EQ(sys[0], ansiPrefix + "Kestrix information follows:");
    EXPECT_EQ(sys[1], "");
    EXPECT_EQ(sys[2], "\x1b[0m\x1b[1;44m Localhost status" + std::string(62, ' ') + "\x1b[0m");
    const std::string n = "\x1b\\[1m\\d+\x1b\\[0m";
    EXPECT_TRUE(std::regex_match(sys[3], std::regex("\x1b\\[0mSystem uptime is \x1b\\[0m" + n +
                                                    "d " + n + "h " + n + "min " + n + "sec\\.")))
        << sys[3];
    EXPECT_TRUE(std::regex_match(sys[4], std::regex("\x1b\\[0mKestrix uptime is .*sec\\.")))
        << sys[4];
    EXPECT_TRUE(std::regex_match(
        sys[5],
        std::regex("\x1b\\[0mThe current stardate is \x1b\\[1m\\[-?\\d+\\]\\d{4}\\.\\d\\d\\.")))
        << sys[5];
    EXPECT_EQ(sys[6], "\x1b[0mSysOp is not available.");
    EXPECT_EQ(sys[7], "");

    EXPECT_EQ(texts(board.ask("weather", 1)), std::vector<std::string>{ansiPrefix + helpHint});

    // Ann is still on line when the robot ends: she gets its logout notice.
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
    EXPECT_EQ(texts(board.read3()), std::vector<std::string>{"\x01=\x01Kestrix Robot (Kestrix)"});
}

TEST(DispatchE2E, ConsoleStatShowsTheReportOnTheLocalScreen) {
    DispatchBoard board;
    const StatRecord week = board.week();
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
    p.sendKeys("stat\r");
    std::vector<std::string> want = statLines(week, false);
    ASSERT_TRUE(p.waitForText(want.back(), 5000)) << p.screenText();
    // The console shows each line after the robot's nick, the lines in order.
    int first = 0;
    for (int row = 1; row <= 25 && first == 0; row++)
        if (p.rowText(row) == "*Kestrix* " + want[0])
            first = row;
    ASSERT_NE(first, 0) << p.screenText();
    ASSERT_LE(first + static_cast<int>(want.size()) - 1, 25) << p.screenText();
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(p.rowText(first + static_cast<int>(i)), "*Kestrix* " + want[i]) << p.screenText();
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
    EXPECT_EQ(logged(board.log(), " Statistics sent to local "), 1)
        << readBytes(board.path("kx.log"));
}

TEST(DispatchE2E, ASecondRobotOnTheBoardStopsAndTheFirstRunsOn) {
    DispatchBoard board;
    // The second robot: node 2 of the same BBBS, its own directory and log.
    TempDir second;
    Board::configure(
        second.path(),
        [&](Config& c) {
        c.robotNode = 2;
        c.bbbsNodeCfg = 2;
        c.logFile = second / "kx.log";
        c.workDir = second / "work/";
        },
        board.dir.path());
    ASSERT_TRUE(makeDirectories(second / "work"));

    PtyProgram first;
    ASSERT_TRUE(startRobot(first, board.dir.path())) << first.screenText();
    ASSERT_EQ(board.bbsim("login 3 'Ann Lee' --nick Ann").find("<failed>"), std::string::npos);
    ASSERT_EQ(board.readUntil([](auto& r) { return !r.empty(); }).size(), 1u);

    PtyProgram other;
    ASSERT_TRUE(startRobot(other, second.path(), {.waitForPrompt = false}));
    EXPECT_EQ(other.waitExit(15000), 0) << other.screenText();
    EXPECT_GE(other.bellCount(), 1) << "the second robot sounds the alarm";
    std::vector<std::string> log2 = logTexts(second / "kx.log");
    EXPECT_EQ(logged(log2, " Kestrix already running on node 4"), 1)
        << readBytes(second / "kx.log");
    EXPECT_EQ(logged(log2, " Kestrix/2: normal termination."), 1) << readBytes(second / "kx.log");
    EXPECT_EQ(board.node(2).status, 0) << "the second robot left its node logged off";

    // The first robot runs on, still answers, and told what happened.
    EXPECT_TRUE(first.running());
    std::vector<std::string> log1 = board.log();
    EXPECT_EQ(logged(log1, " Another copy of Kestrix started!"), 1)
        << readBytes(board.path("kx.log"));
    EXPECT_EQ(logged(log1, " Closing Kestrix from node 2"), 1) << readBytes(board.path("kx.log"));
    EXPECT_EQ(board.node(4).status, 1);
    // Ann, on line, heard the second robot (its nick made unique) come and go.
    std::vector<Reply> heard = board.read3();
    EXPECT_EQ(texts(heard),
              (std::vector<std::string>{"\x02KX?\x02@", "\x01<\x01Kestrix Robot (Kestrix2)",
                                        "\x01=\x01Kestrix Robot (Kestrix2)"}));
    for (const Reply& r : heard) {
        EXPECT_EQ(r.node, 2);
        EXPECT_EQ(r.sender, "Kestrix2");
    }
    EXPECT_EQ(texts(board.ask("rec", 2)).size(), 2u);
    // The next caller on the second robot's node is the first robot's caller like
    // any other: no skip is left over to swallow the login.
    ASSERT_EQ(board.bbsim("login 2 'Bob Day' --nick Bob").find("<failed>"), std::string::npos);
    EXPECT_TRUE(
        first.waitFor([&] { return logged(board.log(), " Login: Bob Day (Bob)") == 1; }, 5000))
        << readBytes(board.path("kx.log"));
    first.sendKeys("quit\r");
    EXPECT_EQ(first.waitExit(5000), 0) << first.screenText();
    log1 = board.log();
    EXPECT_EQ(logged(log1, " Kestrix/2: normal termination."), 1);
    // The first robot dropped what the stopping one still sent.
    EXPECT_EQ(logged(log1, " Login: Kestrix Robot (Kestrix2)"), 0)
        << readBytes(board.path("kx.log"));
    EXPECT_EQ(logged(log1, " Logout: Kestrix Robot (Kestrix2)"), 0)
        << readBytes(board.path("kx.log"));
}

// The robot looks as soon as a request is written, so with a poll of 10 s the
// greeting and the answers still come within a moment of the request.
TEST(DispatchE2E, RepliesComeAtOnceWithATenSecondPoll) {
    DispatchBoard board;
    Board::configure(board.dir.path(), [](Config& c) { c.nodemsgPollMs = 10000; });
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
    using Clock = std::chrono::steady_clock;
    auto secondsSince = [](Clock::time_point t0) {
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // Well inside the poll: the notice, not the poll, brought each look.
    const double atOnce = 5.0;
    auto t0 = Clock::now();
    ASSERT_EQ(board.bbsim("login 3 'Ann Lee' --nick Ann").find("<failed>"), std::string::npos);
    std::vector<Reply> hello = board.readUntil([](auto& r) { return !r.empty(); });
    EXPECT_EQ(texts(hello), std::vector<std::string>{"Hello Ann! I'll serve you on node 4."});
    EXPECT_LT(secondsSince(t0), atOnce);
    for (int i = 0; i < 2; i++) {
        t0 = Clock::now();
        EXPECT_EQ(board.ask("stat", 10).size(), 10u) << i;
        EXPECT_LT(secondsSince(t0), atOnce) << i;
    }
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
}


// The SysOp rotates the log while the robot runs, by renaming it away (as logrotate
// does, with a new file or none) or by copying and truncating it: the lines before
// the rotation stay in the rotated file and the next request's lines start the log
// at its name, whole, with no gap of zero bytes.
TEST(DispatchE2E, TheLogRotatedWhileTheRobotRunsGoesOnAtItsName) {
    struct Case {
        const char* name;
        const char* command;  // run in the board's directory
    };
    const Case cases[] = {
        {"renamed, a new file made", "mv kx.log kx.log.1 && : > kx.log"},
        {"renamed, no new file", "mv kx.log kx.log.1"},
        {"copied and truncated", "cp kx.log kx.log.1 && : > kx.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DispatchBoard board;
        PtyProgram p;
        ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
        ASSERT_EQ(board.bbsim("login 3 'Ann Lee' --nick Ann").find("<failed>"), std::string::npos);
        ASSERT_FALSE(board.ask("stat", 10).empty());
        ASSERT_TRUE(
            eventually([&] { return logged(board.log(), "Statistics sent to node 3") == 1; }));
        const std::string before = readBytes(board.path("kx.log"));
        ASSERT_EQ(std::system(("cd '" + board.dir.path() + "' && " + c.command).c_str()), 0);
        EXPECT_EQ(board.bbsim("say 3 sysstat"), "");
        ASSERT_TRUE(eventually(
            [&] { return logged(board.log(), "System statistics sent to node 3") == 1; }));
        const std::string now = readBytes(board.path("kx.log"));
        EXPECT_EQ(now.find('\0'), std::string::npos);
        EXPECT_EQ(logged(board.log(), "Statistics sent to node 3"), 0);
        EXPECT_TRUE(now.starts_with(before.substr(0, 7))) << now;
        EXPECT_EQ(readBytes(board.path("kx.log.1")), before);
        p.sendKeys("quit\r");
        EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
    }
}

}  // namespace
