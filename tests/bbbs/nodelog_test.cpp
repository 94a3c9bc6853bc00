/*
 * Checks that a node log line is built and parsed by fixed columns: the date at 0, the time at 7
 * and the event at 13. Clock texts are turned into minutes separately.
 */
#include "bbbs/nodelog.h"

#include <gtest/gtest.h>

namespace {

TEST(NodeLog, LinesKeepTheirFieldsInTheirColumns) {
    std::string login = nodeLogLineText("241224", "10:58", NodeLogEvent::Login, "ANN LEE");
    EXPECT_EQ(login, "241224 10:58 Login: ANN LEE");
    NodeLogLine l = parseNodeLogLine(login);
    EXPECT_TRUE(l.dated);
    EXPECT_EQ(l.date, "241224");
    EXPECT_EQ(l.time, "10:58");
    EXPECT_EQ(l.event, NodeLogEvent::Login);
    std::string logout = nodeLogLineText("241224", "11:02", NodeLogEvent::Logout, "4 min");
    l = parseNodeLogLine(logout);
    EXPECT_EQ(l.event, NodeLogEvent::Logout);
    EXPECT_EQ(l.time, "11:02");
}

TEST(NodeLog, EmptyAndContinuationLinesCarryNoDate) {
    // A line counts as dated only if it starts with something other than a blank; a date cut short
    // still counts, and is kept as it stands.
    EXPECT_FALSE(parseNodeLogLine("").dated);
    EXPECT_FALSE(parseNodeLogLine("      10:00 Login: X").dated);
    EXPECT_FALSE(parseNodeLogLine("   ").dated);
    NodeLogLine shortLine = parseNodeLogLine("9812");
    EXPECT_TRUE(shortLine.dated);
    EXPECT_EQ(shortLine.date, "9812");
    EXPECT_EQ(shortLine.event, NodeLogEvent::Other);
    // An event needs its exact word, with the colon and the capital letter.
    EXPECT_EQ(parseNodeLogLine("981224 10:00 Logins").event, NodeLogEvent::Other);
    EXPECT_EQ(parseNodeLogLine("981224 10:00 login: x").event, NodeLogEvent::Other);
}

TEST(NodeLog, ClockMinutesOnlyOfWholeTimes) {
    EXPECT_EQ(nodeLogClockMinutes("00:00"), 0);
    EXPECT_EQ(nodeLogClockMinutes("23:59"), 1439);
    // Midnight is a valid 0, so -1 marks a text that is no time.
    for (const char* bad : {"24:00", "12:60", "1:00", "12-00", "12:0", "", "ab:cd", "12:00 "})
        EXPECT_EQ(nodeLogClockMinutes(bad), -1) << bad;
}

}  // namespace
