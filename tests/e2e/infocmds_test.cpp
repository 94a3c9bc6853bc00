// The information commands with the real robot on a bbsim board: a caller asks for
// the busy hours, the message areas, the moon, the year 2000, the topic list and the
// two charts, and reads the answers back from her node's nodemessage file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>

#include "bbbs/user.h"
#include "common/convert.h"
#include "platform/clock.h"
#include "robot/y2k.h"
#include "support/e2e.h"

namespace {

using Lines = std::vector<std::string>;

struct InfoBoard : Board {
    // The day bbsim made the board, which its node logs count back from (a test
    // running over midnight asks on the next).
    const LocalTime made = clockNow();

    explicit InfoBoard(bool fullmoon = false) {
        configure(dir.path(), [fullmoon](Config& c) {
            c.nodemsgPollMs = 100;
            c.fullmoonStatus = fullmoon;
        });
        // BBBS's users: the SysOp, Mira and Ann, with dates of birth as they typed them.
        std::string bytes;
        for (auto [name, born] : {std::pair{"SYSOP", "1.1.60"},
                                  {"MIRA TALVI", "21.3.80"},
                                  {"ANN LEE", "12/24/75"},
                                  {"OLLI HAAPANEN", "unknown"}}) {
            UserRecord r;
            r.name = name;
            r.birthDate = born;
            bytes += recordBytes(r, encodeUserRecord);
        }
        writeBytes(path("stat/bbbsuser.dat"), bytes);
    }

    Lines ask(const std::string& text, size_t count) const {
        EXPECT_EQ(bbsim("say 3 " + text), "");
        return replyTexts(readRepliesUntil(
            *this, 3, [&](const std::vector<Reply>& r) { return r.size() >= count; }));
    }

    bool logHas(const std::string& tail) const {
        for (const std::string& l : logTexts(path("kx.log")))
            if (endsWith(l, tail))
                return true;
        return false;
    }
};

std::string dateDaysBefore(const LocalTime& t, int days) {
    struct tm tm {};
    tm.tm_year = t.year - 1900, tm.tm_mon = t.month - 1, tm.tm_mday = t.day - days;
    tm.tm_hour = 12;
    mktime(&tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

TEST(InfoCommandsE2E, ACallerAsksForEveryInformationCommand) {
    InfoBoard board;
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
    ASSERT_EQ(board.bbsim("login 3 'Ann Lee' --nick Ann").find("<failed>"), std::string::npos);
    readRepliesUntil(board, 3, [](auto& r) { return !r.empty(); });  // the greeting

    // The demo board's node logs begin 13 days ago.
    Lines busy = board.ask("busyhour", 31);
    ASSERT_EQ(busy.size(), 31u);
    EXPECT_EQ(busy[0],
              "Kestrix BusyHour for node 03. Calculated since " + dateDaysBefore(board.made, 13));
    EXPECT_EQ(busy[4].substr(0, 10), " 00 - 01 \xB3");
    busy = board.ask("busyhour 1+2 3", 62);
    ASSERT_EQ(busy.size(), 62u);
    EXPECT_EQ(busy[0].substr(0, 36), "Kestrix BusyHour for nodes 1 and 2. ");
    EXPECT_EQ(busy[31].substr(0, 29), "Kestrix BusyHour for node 3. ");
    // Every hour from 06:00 on the demo callers come: some of it is busy.
    EXPECT_NE(busy[4 + 20].find('\xCD'), std::string::npos) << busy[4 + 20];
    EXPECT_TRUE(board.logHas("Busyhour sent to node 3"));

    // Ann (user 2) reads areas 0, 1, 2, 4 and 7 of the ten; area 3 (Linux) is not hers.
    Lines mstat = board.ask("mstat", 10);
    ASSERT_EQ(mstat.size(), 10u);
    EXPECT_EQ(mstat[0], "                               Messages Entered");
    EXPECT_EQ(mstat[3].substr(0, 22), "Local chat            ");
    EXPECT_EQ(mstat[6].substr(0, 22), "Fido netmail          ");
    EXPECT_EQ(mstat[7].substr(0, 22), "Market place          ");
    EXPECT_EQ(mstat[9].substr(0, 22), "5                     ");
    EXPECT_TRUE(board.logHas("Messagearea statistics sent to node 3"));

    EXPECT_EQ(board.ask("fullmoon", 1), Lines{"It's about 14 days to next full moon."});
    // The seconds since 2000 as the robot's clock counts them while it answers.
    const int64_t before = UnixNow64() - year2000;
    Lines y2k = board.ask("y2k", 1);
    const int64_t after = UnixNow64() - year2000;
    ASSERT_EQ(y2k.size(), 1u);
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(y2k[0], m, std::regex(R"(It's only (\d+) seconds from year 2000\.)")))
        << y2k[0];
    EXPECT_GE(std::stoll(m[1]), before) << y2k[0];
    EXPECT_LE(std::stoll(m[1]), after) << y2k[0];

    EXPECT_EQ(board.ask("list", 11).front(), "Kestrix/2 List");
    EXPECT_EQ(board.ask("list topic", 4),
              (Lines{"List, Available topics are:", "  bbslist", "  bbbs", "  rules"}));
    EXPECT_EQ(board.ask("list RUL", 2),
              (Lines{":rules", "1. Be kind.  2. No warez.  3. Have fun."}));
    EXPECT_TRUE(board.logHas("List (keyword \"RUL\", 1 topics found) sent to node 3"));

    Lines age = board.ask("age", 27);
    ASSERT_EQ(age.size(), 27u);
    EXPECT_EQ(age[0].substr(0, 26), "Kestrix Agebar, 3 users (a");
    EXPECT_TRUE(board.logHas("Agebar sent to node 3"));
    Lines horo = board.ask("horo", 19);
    ASSERT_EQ(horo.size(), 19u);
    // 21 March (day 80), 1 January (1) and 24 December (358): day 146 is 26 May.
    EXPECT_EQ(horo[0], "Kestrix Horoskooppi, 3 users (average birthday is 26.05)");
    EXPECT_EQ(horo[4].substr(0, 18), "Oinas        \xB3  1 ");
    EXPECT_TRUE(board.logHas("Horoskooppi-info sent to node 3"));
}

TEST(InfoCommandsE2E, OnAFullMoonNightTheRobotSaysSoEverywhere) {
    InfoBoard board(true);
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.clock = "1999-12-22 21:00:00"}))
        << p.screenText();
    EXPECT_TRUE(board.logHas("I'm loosing my mind!"));
    ASSERT_EQ(board.bbsim("login 3 'Ann Lee' --nick Ann").find("<failed>"), std::string::npos);
    Lines hello = replyTexts(readRepliesUntil(board, 3, [](auto& r) { return r.size() >= 2; }));
    ASSERT_EQ(hello.size(), 2u);
    EXPECT_EQ(hello[1], "You're lucky, it's full moon tonight!");
    EXPECT_EQ(board.ask("fullmoon", 1),
              Lines{"It's full moon right now! I'm losing my mind, I can feel it"});
    Lines y2k = board.ask("y2k", 1);
    ASSERT_EQ(y2k.size(), 1u);
    EXPECT_EQ(y2k[0].substr(0, 10), "It's only ");
    EXPECT_TRUE(endsWith(y2k[0], " seconds remaining to year 2000."));
}

}  // namespace
