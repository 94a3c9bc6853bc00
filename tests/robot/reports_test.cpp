/*
 * Checks the exact wording of the STAT, day, REC, SYSSTAT and HELP reports, and of the uptime,
 * stardate and help text functions. The function tests compare returned strings directly. The
 * report tests run on ReportBoard, whose send hook collects outgoing messages in sent; textsTo
 * then gives one node's messages in order, one per report line. Figures come from sampleWeek
 * unless a test installs another week with setCurrentStats before asking for the report. The ANSI
 * setting is global, so tests without the fixture set it back to false themselves.
 */
#include "robot/reports.h"

#include <algorithm>
#include <thread>

#include "common/texts.h"
#include "robot/reportboard.h"

namespace {

using Lines = std::vector<std::string>;

const std::string esc = "\x1b";

// Columns a text fills on a terminal: ANSI sequences take none.
size_t visibleWidth(const std::string& s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
            // Steps over ESC and the bracket, then the digits and semicolons; the loop's own i++
            // passes the final letter. For ESC[1;33mAb the result is 2.
            i += 2;
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ';'))
                i++;
            continue;  // the final letter
        }
        n++;
    }
    return n;
}

// "<n>d <n>h <n>min <n>sec" with whole numbers.
bool isUptimeText(const std::string& t) {
    unsigned long d, h, m, s;
    char tail[8];
    // A result of 4 means that nothing but blanks follows "sec", since other text would fill tail
    // and give 5. Rebuilding the string then refuses what sscanf lets through: a minus sign,
    // leading zeros or extra blanks.
    return std::sscanf(t.c_str(), "%lud %luh %lumin %lusec%7s", &d, &h, &m, &s, tail) == 4 &&
           t == std::to_string(d) + "d " + std::to_string(h) + "h " + std::to_string(m) + "min " +
                    std::to_string(s) + "sec";
}

// --- day labels, uptime and stardate

TEST(Uptime, SplitsMillisecondsAndWrapsDaysAtAYear) {
    cfg.useAnsi = false;
    resetRobotState();
    EXPECT_EQ(uptimeFromMillis(0), "0d 0h 0min 0sec");
    // 90061999 ms is 86400000 + 3600000 + 60000 + 1000 + 999, one of each unit; the last 999 ms
    // are dropped, not rounded up.
    EXPECT_EQ(uptimeFromMillis(90061999), "1d 1h 1min 1sec");
    // Days are counted modulo 365, so 366 days show as 1, and 59999 ms stay 59 seconds.
    EXPECT_EQ(uptimeFromMillis(366ull * 86400000 + 59999), "1d 0h 0min 59sec");
    // The largest 32-bit count: 49 days leave 61367295 ms, 17 hours leave 167295 ms, and that is 2
    // min 47 sec.
    EXPECT_EQ(uptimeFromMillis(0xFFFFFFFFull), "49d 17h 2min 47sec");
    cfg.useAnsi = true;
    resetRobotState();
    EXPECT_EQ(uptimeFromMillis(90061999), esc + "[0m" + esc + "[1m1" + esc + "[0md " + esc +
                                              "[1m1" + esc + "[0mh " + esc + "[1m1" + esc +
                                              "[0mmin " + esc + "[1m1" + esc + "[0msec");
    cfg.useAnsi = false;
    resetRobotState();
}

TEST(Uptime, RobotUptimeIsRightAcrossTheCounterWrap) {
    resetRobotState();
    // The start lies 0x1000 ms before the 32-bit counter returns to 0 and the reading 0x2000 ms
    // after it. The difference is 0x3000 = 12288 ms, so 12 seconds; a signed or wider subtraction
    // would not give this.
    setRobotStartMillis(0xFFFFF000u);
    EXPECT_EQ(robotUptimeAt(0x00002000u), "0d 0h 0min 12sec");  // 0x3000 ms later
    setRobotStartMillis(1000);
    // 3724000 - 1000 = 3723000 ms, which is 1 h 2 min 3 sec.
    EXPECT_EQ(robotUptimeAt(3724000), "0d 1h 2min 3sec");
    uptimeText(true);  // stores the counter as it reads now
    EXPECT_EQ(robotUptimeText(), "0d 0h 0min 0sec");
}

TEST(Uptime, SystemUptimeIsNeverNegative) {
    resetRobotState();
    // The value depends on the machine the test runs on, so only the form is checked; a negative
    // number fails it.
    std::string t = uptimeText(false);
    EXPECT_TRUE(isUptimeText(t)) << t;
}

struct StardateCase {
    LocalTime when;
    const char* stardate;
};

// The number after the bracket grows by 5 a day: from 1999 to 2000 it rises by 365 * 5 = 1825, and
// noon adds 2.50. Hundredths are cut off, not rounded: 10:30:15 is 2.188 units into the day and
// shows .18, and the last second of 2099 shows .99 instead of moving on to the next whole number.
TEST(Stardate, MatchesTheKnownDates) {
    const StardateCase cases[] = {
        {makeTime(1999, 1, 1, 0, 0, 0), "[-30]2310.00"},
        {makeTime(1998, 7, 15, 12, 0, 0), "[-30]1462.50"},
        {makeTime(2000, 1, 1, 0, 0, 0), "[-30]4135.00"},
        {makeTime(2024, 3, 9, 10, 30, 15), "[-26]8307.18"},
        // The last second a 32-bit count of seconds holds, and the seconds after it.
        {makeTime(2038, 1, 19, 3, 14, 7), "[-23]3625.67"},
        {makeTime(2038, 1, 19, 3, 14, 8), "[-23]3625.67"},
        {makeTime(2038, 1, 19, 12, 0, 0), "[-23]3627.50"},
        {makeTime(2040, 6, 1, 12, 0, 0), "[-23]7947.50"},
        {makeTime(2099, 12, 31, 23, 59, 59), "[-12]6759.99"},
    };
    for (const StardateCase& c : cases) {
        FrozenClock clock(c.when);
        EXPECT_EQ(stardateText(), c.stardate) << c.when.year << "-" << c.when.month;
    }
}

// --- the text table

TEST(ReportTexts, AnsiHelpLinesFollowTheColourRule) {
    // The plain command lines of the help; the coloured form of each one is stored 100 numbers
    // higher.
    std::vector<int> ruled;
    for (int n = 102; n <= 116; n++)
        ruled.push_back(n);
    for (int n : {157, 159, 160, 161, 162, 163, 164})
        ruled.push_back(n);
    for (int n : ruled) {
        std::string plain = textGet(n);
        // The width of the yellow command column: 10 characters for the lines below 150, 15 for
        // the longer local-only ones. The colour turns white after it, so a new line must keep its
        // description at that column.
        size_t cut = n < 150 ? 10 : 15;
        ASSERT_GT(plain.size(), cut) << n;
        EXPECT_EQ(textGet(n + 100), esc + "[0m" + esc + "[1;33m " + plain.substr(0, cut) + esc +
                                        "[37m" + plain.substr(cut))
            << n;
    }
    // One line spelled out in full, so the rule is not checked only against strings built from the
    // table itself. The blank added after the colour code and the one in the plain text make two
    // before the word.
    EXPECT_EQ(textGet(202), esc + "[0m" + esc + "[1;33m  stat     " + esc +
                                "[37mshow bbbs stats from last 7 days");
}

TEST(ReportTexts, TitleBarsAreSeventyNineColumnsWide) {
    for (int n : {201, 251, 400, 599})
        EXPECT_EQ(visibleWidth(textGet(n)), 79u) << n;
    // Text 1000 is a format string, so the date has to be filled in before its width can be
    // measured. The buffer has to hold the escape bytes too, which visibleWidth leaves out.
    char buf[200];
    std::snprintf(buf, sizeof buf, textGet(1000).c_str(), "05.09");
    EXPECT_EQ(visibleWidth(buf), 79u);
    EXPECT_EQ(textGet(200), std::string(13, ' '));
    EXPECT_FALSE(textExists(499));  // the title bar has no plain form
}

// An empty word stands for a line that documents no command, such as a title or a blank line.
struct HelpWordCase {
    bool ansi;
    std::string line;
    std::string word;
};

// In plain mode the word follows one leading blank. In ANSI mode it follows the colour codes and
// two blanks, which is how the title bar, with one blank after its codes, is told from a command
// line.
TEST(HelpLineCommand, FindsTheDocumentedWordOnly) {
    const HelpWordCase cases[] = {
        {false, " stat     show bbbs stats from last 7 days", "stat"},
        {false, " dd.mm    show detailed stats", "dd.mm"},
        {false, "Valid commands are:", ""},
        {false, " ", ""},
        {false, " stat", ""},  // no description, so no blank after the word
        {true, esc + "[0m" + esc + "[1;33m  y2k      " + esc + "[37mshow how many", "y2k"},
        {true, esc + "[0m" + esc + "[1;44m Valid commands are:    " + esc + "[0m", ""},
        {true, std::string(13, ' '), ""},
        {true, " stat     show", ""},  // one leading blank is not enough in ANSI mode
    };
    for (const HelpWordCase& c : cases) {
        cfg.useAnsi = c.ansi;
        EXPECT_EQ(helpLineCommand(c.line), c.word) << c.line;
    }
    cfg.useAnsi = false;
}

// --- the reports

class Reports : public ReportBoard {};

// Each figure is the user and the network counter added: on 30.08 there are 12 + 3 = 15 messages,
// 4 + 1 = 5 calls and 120 + 10 = 130 minutes. The averages divide the totals by 7 and round, as in
// 1199 / 7 = 171.29.
const Lines plainStat = {
    "Statistics of last 7 days:",
    "30.08   15 messages,   5 calls ( 130 minutes).",
    "31.08    0 messages,   2 calls (  35 minutes).",
    "01.09   65 messages,   9 calls ( 325 minutes).",
    "02.09   65 messages,   8 calls ( 180 minutes).",
    "03.09   65 messages,  10 calls ( 415 minutes).",
    "04.09    1 messages,   1 calls (   7 minutes).",
    "05.09   20 messages,   5 calls ( 107 minutes).",
    "Total 231 messages, 40 calls (1199 minutes),",
    "      33.00 messages, 5.71 calls (171.29 minutes) per day.",
};

TEST_F(Reports, StatPlainListsTheDaysInFileOrderWithTotalsAndAverages) {
    reportStat(3);
    EXPECT_EQ(textsTo(3), plainStat);
    EXPECT_EQ(logLines(), Lines{"10:30 Statistics sent to node 3"});
}

TEST_F(Reports, StatAnsiHasTheFrameAndTheBoldNumbers) {
    useAnsi(true);
    reportStat(3);
    const std::string b = esc + "[1m", n = esc + "[0m";
    Lines expected = {
        ansiPrefix + "Kestrix information follows:",
        "",
        textGet(400),
        n + b + "30.08   15 " + n + "messages, " + b + "  5 " + n + "calls (" + b + " 130 " + n +
            "minutes).",
    };
    Lines got = textsTo(3);
    // Three head lines, the seven days at 3 to 9, the total, the average and a closing empty line.
    // The size is asserted first because the indexes and iterators below rely on it.
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(Lines(got.begin(), got.begin() + 4), expected);
    EXPECT_EQ(got[10], n + "Total " + b + "231 " + n + "messages, " + b + "40 " + n + "calls (" +
                           b + "1199 " + n + "minutes),");
    EXPECT_EQ(got[11], n + b + "      33.00 " + n + "messages, " + b + "5.71 " + n + "calls (" + b +
                           "171.29 " + n + "minutes) per day.");
    EXPECT_EQ(got[12], "");
}

// STAT's lines made again on the same thread after the week's figures or the form
// changed are the new ones, as a STAT made afresh on another thread gives them.
TEST_F(Reports, StatAgainAfterTheFiguresOrTheFormChangedSaysWhatIsNow) {
    struct Step {
        const char* what;
        StatRecord week;
        bool ansi;
    };
    StatRecord oneCallMore = sampleWeek();
    // The smallest change that must show: the last day goes from 5 to 6 calls and the total from
    // 40 to 41, while messages and minutes stay the same.
    oneCallMore.days[6].userCalls++;
    const Step steps[] = {
        {"the sample week", sampleWeek(), false},
        {"every counter 0", emptyWeek(), false},
        {"one call more on the last day", oneCallMore, false},
        {"the same in ANSI", oneCallMore, true},
        {"the sample week again", sampleWeek(), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        setCurrentStats(std::make_shared<const StatRecord>(step.week));
        useAnsi(step.ansi);
        sent.clear();
        // The join comes before sent is read, because the hook fills that vector from the new
        // thread without a lock.
        std::thread([] { reportStat(3); }).join();
        const Lines afresh = textsTo(3);
        sent.clear();
        reportStat(3);
        EXPECT_EQ(textsTo(3), afresh);
        // Keeps two empty replies from passing as equal; 10 is the length of the plain form, the
        // shorter of the two.
        ASSERT_GE(afresh.size(), 10u);
    }
    // The last step is the sample week in plain form, so its lines can also be held against the
    // fixed list and not just against the other thread's.
    EXPECT_EQ(textsTo(3), plainStat);
}

TEST_F(Reports, StatLocalLogsLocal) {
    reportStat(cfg.robotNode);
    EXPECT_EQ(textsTo(cfg.robotNode), plainStat);
    // The blank after "local" is part of the expected log line; the REC and HELP tests expect the
    // word without it.
    EXPECT_EQ(logLines(), Lines{"10:30 Statistics sent to local "});
}

// A percentage is the day's figure against a seventh of the week's sum for the same group. The
// users wrote 90 messages in the week, so 14 on 05.09 give 1400 / (90 / 7) = 108.89. Day 6 is the
// last entry of sampleWeek.
TEST_F(Reports, DayPlainComparesWithTheWeeklyAverage) {
    reportDay(6, 3);
    Lines expected = {
        "Detailed statistics for 05.09:",
        "Users:",
        "   14 messages - 108.89% of last 7 days average",
        "    3 calls    -  67.74% of last 7 days average",
        "   95 minutes  -  59.53% of last 7 days average",
        "Fido:",
        "    6 messages -  29.79% of last 7 days average",
        "    2 calls    - 155.56% of last 7 days average",
        "   12 minutes  - 102.44% of last 7 days average",
        "Total:",
        "   20 messages -  60.61% of last 7 days average",
        "    5 calls    -  87.50% of last 7 days average",
        "  107 minutes  -  62.47% of last 7 days average",
    };
    EXPECT_EQ(textsTo(3), expected);
    EXPECT_EQ(logLines(), Lines{"10:30 Detailed statistics for 05.09 sent to node 3"});
    EXPECT_EQ(sent.front().logLinesBefore, 1u);  // logged before the first line
}

TEST_F(Reports, DayInAnEmptyWeekShowsZeroPercentEverywhere) {
    setCurrentStats(std::make_shared<const StatRecord>(emptyWeek()));
    reportDay(0, 3);
    Lines got = textsTo(3);
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got[0], "Detailed statistics for 30.08:");
    // The Users, Fido and Total headings stand at 1, 5 and 9, so the same kind of figure comes
    // back every four lines.
    for (size_t i : {2u, 6u, 10u})
        EXPECT_EQ(got[i], "    0 messages -   0.00% of last 7 days average");
    for (size_t i : {3u, 7u, 11u})
        EXPECT_EQ(got[i], "    0 calls    -   0.00% of last 7 days average");
    for (size_t i : {4u, 8u, 12u})
        EXPECT_EQ(got[i], "    0 minutes  -   0.00% of last 7 days average");
}

// A week's sum of 0 counts as 1, which avoids a division by zero, and the total uses the sums
// after that replacement. Here the users' 0 becomes 1 and the network has 70, so the total divides
// by 71 / 7 and shows 98.59 instead of 100.00.
TEST_F(Reports, DayTotalDividesByTheSumOfTheReplacedTotals) {
    // No user messages all week, 10 network messages a day.
    StatRecord r = emptyWeek();
    for (StatDay& d : r.days)
        d.netMessages = 10;
    setCurrentStats(std::make_shared<const StatRecord>(r));
    reportDay(6, 3);
    Lines got = textsTo(3);
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got[2], "    0 messages -   0.00% of last 7 days average");
    EXPECT_EQ(got[6], "   10 messages - 100.00% of last 7 days average");   // 1000 / (70 / 7)
    EXPECT_EQ(got[10], "   10 messages -  98.59% of last 7 days average");  // 1000 / (71 / 7)
}

TEST_F(Reports, DayAnsiHasTheFrameAndTheWideTitle) {
    useAnsi(true);
    reportDay(6, cfg.robotNode);
    Lines got = textsTo(cfg.robotNode);
    // The plain form's title gives way to three head lines, the twelve lines of the groups follow
    // at 3 to 14, and an empty line ends the report.
    ASSERT_EQ(got.size(), 16u);
    EXPECT_EQ(got[0], ansiPrefix + "Kestrix information follows:");
    EXPECT_EQ(got[1], "");
    // The title with its leading blank takes 31 columns, and 48 blanks fill the bar to 79.
    EXPECT_EQ(got[2], esc + "[0m" + esc + "[1;44m Detailed statistics for 05.09:" +
                          std::string(48, ' ') + esc + "[0m");
    EXPECT_EQ(got[3], esc + "[0m" + esc + "[1;33mUsers:");
    EXPECT_EQ(got[4], esc + "[0m" + esc + "[1m   14 " + esc + "[0mmessages - " + esc + "[1m108.89" +
                          esc + "[0m% of last 7 days average");
    EXPECT_EQ(got[7], esc + "[0m" + esc + "[1;33mFido:");
    EXPECT_EQ(got[11], esc + "[0m" + esc + "[1;33mTotal:");
    EXPECT_EQ(got[15], "");
    EXPECT_EQ(logLines(), Lines{"10:30 Detailed statistics for 05.09 sent to local "});
}

// Goes through the dispatcher, where the enabled list counts. A caller's disabled date is answered
// like an unknown word, while the robot's own node still gets the report.
TEST_F(Reports, DayWithDdMmDisabledGetsTheHintRemotelyButNotLocally) {
    enableAllBut({"DD.MM"});
    from(3, "05.09");
    EXPECT_EQ(textsTo(3), Lines{helpHint});
    ASSERT_FALSE(logLines().empty());
    EXPECT_EQ(logLines().back(), "      *** Unknown nodemessage");
    sent.clear();
    from(cfg.robotNode, "05.09");
    EXPECT_EQ(textsTo(cfg.robotNode).front(), "Detailed statistics for 05.09:");
}

// Three days have 65 messages: 01.09, 02.09 and 03.09. The split 25/40 belongs to the first alone,
// the others being 8/57 and 30/35, so a wrong choice shows in both lines.
TEST_F(Reports, RecNamesTheEarliestOfEqualBestDays) {
    reportRec(3);
    EXPECT_EQ(textsTo(3), (Lines{"Most messages written during last 7 days at 01.09:",
                                 "        Total 65 messages (25 local/40 Fido)"}));
    EXPECT_EQ(logLines(), Lines{"10:30 Most active info sent to node 3"});
}

// Unlike STAT, REC has no opening line, title bar or closing empty line in ANSI mode; both of its
// lines carry the reply prefix themselves.
TEST_F(Reports, RecAnsiHasOnlyThePrefix) {
    useAnsi(true);
    reportRec(cfg.robotNode);
    EXPECT_EQ(textsTo(cfg.robotNode),
              (Lines{ansiPrefix + "Most messages written during last 7 days at 01.09:",
                     ansiPrefix + "        Total 65 messages (25 local/40 Fido)"}));
    EXPECT_EQ(logLines(), Lines{"10:30 Most active info sent to local"});
}

// All seven days tie at 0 here, so the rule of the earliest best day would name 30.08; the report
// sends this single line instead.
TEST_F(Reports, RecWithoutMessagesSaysSoInOneLine) {
    setCurrentStats(std::make_shared<const StatRecord>(emptyWeek()));
    reportRec(3);
    EXPECT_EQ(textsTo(3), Lines{"No messages written during last 7 days."});
    EXPECT_EQ(logLines(), Lines{"10:30 Most active info sent to node 3"});
}

TEST_F(Reports, SysstatPlainHasFourLines) {
    // 3723000 ms back is 1 h 2 min 3 sec, the uptime expected in the second line.
    setRobotStartMillis(clockMillis() - 3723000);
    reportSysstat(3);
    Lines got = textsTo(3);
    ASSERT_EQ(got.size(), 4u);
    const std::string head = "System uptime is ";
    ASSERT_EQ(got[0].rfind(head, 0), 0u) << got[0];
    ASSERT_EQ(got[0].back(), '.') << got[0];
    // Cuts off the fixed words and the final full stop, both asserted above, and checks just the
    // form of what is left because the machine's uptime varies.
    EXPECT_TRUE(isUptimeText(got[0].substr(head.size(), got[0].size() - head.size() - 1)))
        << got[0];
    EXPECT_EQ(got[1], "Kestrix uptime is 0d 1h 2min 3sec.");
    // The same value as the 10:30:15 case of 9 March 2024 in the stardate test, so this line
    // depends on the time the fixture's clock shows.
    EXPECT_EQ(got[2], "The current stardate is [-26]8307.18.");
    EXPECT_EQ(got[3], "SysOp is not available.");
    EXPECT_EQ(logLines(), Lines{"10:30 System statistics sent to node 3"});
}

TEST_F(Reports, SysstatAnsiHasFrameAndTitleBar) {
    useAnsi(true);
    // Set after useAnsi, since that call resets the robot state.
    sysopAvailable = true;
    reportSysstat(cfg.robotNode);
    Lines got = textsTo(cfg.robotNode);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], ansiPrefix + "Kestrix information follows:");
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2], textGet(599));
    EXPECT_EQ(got[3].rfind(esc + "[0mSystem uptime is " + esc + "[0m" + esc + "[1m", 0), 0u)
        << got[3];
    EXPECT_EQ(got[5], esc + "[0mThe current stardate is " + esc + "[1m[-26]8307.18.");
    EXPECT_EQ(got[6], esc + "[0mSysOp is available.");
    EXPECT_EQ(got[7], "");
    EXPECT_EQ(logLines(), Lines{"10:30 System statistics sent to local "});
}

// Under --run the uptime line is the running robot's, or says that none runs.
TEST_F(Reports, SysstatSaysWhenNoRobotRuns) {
    const struct {
        bool ansi;
        RobotUptime source;
        std::string line;
    } cases[] = {
        {false, RobotUptime::NotRunning, "Kestrix is not running."},
        {false, RobotUptime::NotKnown, "Kestrix is running, but its uptime is not known here."},
        {true, RobotUptime::NotRunning, esc + "[0mKestrix is not running."},
        {true, RobotUptime::NotKnown,
         esc + "[0mKestrix is running, but its uptime is not known here."},
    };
    for (const auto& c : cases) {
        useAnsi(c.ansi);
        setRobotUptimeSource(c.source);
        reportSysstat(3);
        // Put back before the assertions, because a failing ASSERT leaves the test at once and
        // would skip it.
        setRobotUptimeSource(RobotUptime::Measured);
        Lines got = textsTo(3);
        ASSERT_EQ(got.size(), c.ansi ? 8u : 4u);
        // Three head lines come before the system uptime in ANSI mode, where the plain form has
        // none, so the robot's line moves from 1 to 4. The stardate and then the SysOp line follow
        // it in both.
        const size_t at = c.ansi ? 4 : 1;
        EXPECT_EQ(got[at], c.line);
        EXPECT_EQ(got[at + 2], std::string(c.ansi ? esc + "[0m" : "") + "SysOp is not available.");
        sent.clear();
    }
}

// What a caller sees with every command enabled, without the version line: a blank line, the
// heading and fifteen commands in table order.
const Lines plainCommandHelp = {
    " ",
    "Valid commands are:",
    " stat     show bbbs stats from last 7 days",
    " dd.mm    show detailed stats for day dd.mm (7 days)",
    " sysstat  show system (localhost) status",
    " rec      show most active message day during last 7 days",
    " list     show KX/2's list",
    " me       show your personal statistics",
    " ustat    show user statistics",
    " fullmoon something about moon phase",
    " y2k      show how many seconds left to year 2000",
    " yell     yell SysOp to chat with you",
    " age      show relatively ages of users",
    " horo     show horoskooppi-info",
    " busyhour show busy-percentages of node",
    " mstat    show messages entered today / yesterday",
    " sms      send SMS message",
};

TEST_F(Reports, HelpToACallerListsTheEnabledCommandsAndLogsLast) {
    enableAllBut({"STAT", "YELL", "SMS"});
    reportHelp(3);
    Lines expected = {"Kestrix/2 v0.20t."};
    // find gives 0 only when the line starts with the word, and the blanks around it keep "ustat",
    // "mstat" and "sysstat" in the list when STAT is off.
    for (const std::string& l : plainCommandHelp)
        if (l.find(" stat ") != 0 && l.find(" yell ") != 0 && l.find(" sms ") != 0)
            expected.push_back(l);
    EXPECT_EQ(textsTo(3), expected);
    EXPECT_EQ(logLines(), Lines{"10:30 Help sen to node 3"});
    // No log line existed yet when the last message went out, so the entry is written after the
    // whole list; for the local node it comes before the first message.
    EXPECT_EQ(sent.back().logLinesBefore, 0u);
}

TEST_F(Reports, HelpToTheLocalNodeAddsTheLocalCommandsAndLogsFirst) {
    enableAllBut({"WHO", "SHELL"});  // local-only lines are never filtered
    reportHelp(cfg.robotNode);
    Lines got = textsTo(cfg.robotNode);
    // The version line, the 17 lines a caller can get, and 15 local ones: a blank line, a heading
    // and 13 commands. WHO is disabled, yet its line is still expected at 28.
    ASSERT_EQ(got.size(), 1u + 17u + 15u);
    EXPECT_EQ(Lines(got.begin() + 1, got.begin() + 18), plainCommandHelp);
    EXPECT_EQ(got[18], " ");
    EXPECT_EQ(got[19], "Local-only commands:");
    EXPECT_EQ(got[28], " who           BBBS-alike who");
    EXPECT_EQ(got[32], " lc            re-create last callers bull and display it");
    EXPECT_EQ(logLines(), Lines{"10:30 Help sent to local"});
    EXPECT_EQ(sent.front().logLinesBefore, 1u);
}

TEST_F(Reports, HelpAnsiKeepsTitlesFiltersCommandsAndEndsWithAnEmptyLine) {
    useAnsi(true);
    enableAllBut({"DD.MM"});
    reportHelp(3);
    Lines got = textsTo(3);
    // The version line, texts 200 to 216 without the one disabled command, and the closing empty
    // line. After the gap at 203, text n stands at index n - 200, so 216 is at 16.
    ASSERT_EQ(got.size(), 1u + 16u + 1u);
    EXPECT_EQ(got[0], ansiPrefix + "Kestrix/2 v0.20t.");
    EXPECT_EQ(got[1], textGet(200));
    EXPECT_EQ(got[2], textGet(201));
    EXPECT_EQ(got[3], textGet(202));
    EXPECT_EQ(got[4], textGet(204));  // 203 (dd.mm) left out
    EXPECT_EQ(got[16], textGet(216));
    EXPECT_EQ(got[17], "");
}

}  // namespace
