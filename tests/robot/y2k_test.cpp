/*
 * Checks the y2k command with a frozen clock: it counts the seconds between local time and the
 * start of 2000 and words the answer by the side it is on. Each run compares the text sent to a
 * node, and the log is checked for who asked.
 */
#include "robot/y2k.h"

#include "robot/reportboard.h"

namespace {

using Lines = std::vector<std::string>;

class Y2k : public ReportBoard {};

// Midnight itself, with 0 seconds, already counts as "from".
TEST_F(Y2k, SecondsToAndFromLocalMidnightOfTheYear2000) {
    struct Case {
        LocalTime at;
        std::string answer;
    } cases[] = {
        {makeTime(1999, 12, 31, 23, 59, 59), "It's only 1 seconds remaining to year 2000."},
        {makeTime(2000, 1, 1, 0, 0, 0), "It's only 0 seconds from year 2000."},
        {makeTime(2000, 1, 2, 0, 0, 1), "It's only 86401 seconds from year 2000."},
        {makeTime(1999, 12, 31, 0, 0, 0), "It's only 86400 seconds remaining to year 2000."},
        // The board's 32-bit time ends at 05:14:07 local on 19 January 2038; the count goes on.
        {makeTime(2038, 1, 19, 5, 14, 7), "It's only 1200806047 seconds from year 2000."},
        {makeTime(2038, 1, 19, 5, 14, 8), "It's only 1200806048 seconds from year 2000."},
        {makeTime(2040, 6, 1, 12, 0, 0), "It's only 1275480000 seconds from year 2000."},
    };
    for (const Case& c : cases) {
        clockFreeze(c.at);
        // Without this, textsTo(3) would still hold the earlier cases' answers.
        sent.clear();
        from(3, "y2k");
        EXPECT_EQ(textsTo(3), Lines{c.answer});
    }
    EXPECT_TRUE(logHas(TimeStamp() + " y2k counter sent to node 3"));
}

TEST_F(Y2k, AnsiModeAddsTheReplyPrefixAndTheConsoleLogsLocal) {
    clockFreeze(makeTime(2000, 1, 1, 0, 1, 0));
    useAnsi(true);
    local("y2k");
    EXPECT_EQ(textsTo(4), Lines{ansiPrefix + "It's only 60 seconds from year 2000."});
    // The console's log line ends with a space after "local".
    EXPECT_TRUE(logHas(TimeStamp() + " y2k counter sent to local "));
}

}  // namespace
