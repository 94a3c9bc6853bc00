#include "robot/busyhour.h"

#include <array>
#include <random>

#include "common/boardpaths.h"
#include "bbbs/tagged.h"
#include "common/texts.h"
#include "robot/chartmarks.h"
#include "robot/reportboard.h"
#include "support/readfault.h"

namespace {

using Lines = std::vector<std::string>;

std::string clockText(int h, int m) {
    char t[8];
    std::snprintf(t, sizeof t, "%02d:%02d", h % 100, m % 100);
    return t;
}

// The count minute by minute, as the clock runs from the login: up to the minute
// the logout time shows, or for a text that is no time as long as the clock's text
// comes before it; never more than a day. The reference for the fast count.
int steppedMinutes(int login, const std::string& logout) {
    int h = login / 60, m = login % 60, counted = 0;
    bool isTime = logout.size() == 5 && logout[2] == ':' && std::isdigit(logout[0]) &&
                  std::isdigit(logout[1]) && std::isdigit(logout[3]) && std::isdigit(logout[4]) &&
                  logout < "24:00" && logout.substr(3) < "60";
    for (;;) {
        counted++;
        if (++m == 60) {
            m = 0;
            if (++h == 24)
                h = 0;
        }
        std::string now = clockText(h, m);
        bool stop = isTime ? (now == logout || clockText(login / 60, login % 60) == logout)
                           : !(now < logout);
        if (stop || counted == 1440)
            return counted;
    }
}

int at(int h, int m) { return h * 60 + m; }

struct CallCase {
    int login;
    std::string logout;
    int minutes;
};

TEST(BusyCallMinutes, CountsFromLoginUpToTheMinuteBeforeLogout) {
    const CallCase cases[] = {
        {at(10, 58), "11:02", 4},
        {at(10, 58), "10:58", 1},  // same minute: the login minute alone
        {at(23, 59), "00:01", 2},  // across midnight
        {at(23, 59), "00:00", 1},
        {at(23, 59), "23:59", 1},
        {at(22, 0), "01:00", 180},   // passes midnight
        {at(11, 0), "10:00", 1380},  // an earlier clock time: the night has passed
        {at(0, 0), "xx:yy", 1440},   // never comes
        {at(0, 0), "24:00", 1440},
        {at(12, 0), "", 1},     // every time text is not before an empty one
        {at(12, 0), "13", 60},  // a cut time: "13:00" is the first not before it
        {at(12, 0), "12:5", 50},
        {at(12, 0), "1", 1},     // "12:01" is not before "1"
        {at(23, 59), "01", 61},  // on from 00:00 to the first text not before "01"
    };
    for (const CallCase& c : cases) {
        EXPECT_EQ(busyCallMinutes(c.login, c.logout), c.minutes) << c.login << " " << c.logout;
        EXPECT_EQ(steppedMinutes(c.login, c.logout), c.minutes) << "reference " << c.logout;
    }
}

TEST(BusyCallMinutes, AgreesWithTheMinuteByMinuteRuleForAnyText) {
    std::mt19937 rng(7);
    const std::string alphabet = "0123456789:9 a";
    for (int k = 0; k < 4000; k++) {
        int login = int(rng() % 1440);
        std::string logout;
        size_t len = rng() % 6;
        for (size_t i = 0; i < len; i++)
            logout += alphabet[rng() % alphabet.size()];
        if (k % 2 == 0) {  // half of them well-formed times
            char t[6];
            std::snprintf(t, sizeof t, "%02u:%02u", unsigned(rng() % 26), unsigned(rng() % 62));
            logout = t;
        }
        ASSERT_EQ(busyCallMinutes(login, logout), steppedMinutes(login, logout))
            << login << " '" << logout << "'";
    }
}

class BusyHour : public ReportBoard {
protected:
    void SetUp() override {
        ReportBoard::SetUp();
        cfg.bbbsDir = dir.path();
    }

    // A node's log with the given lines, and its bbbscfg4.NNN pointing at it.
    void nodeLog(int node, const Lines& lines) {
        std::string path = dir / ("node" + IntToText(node) + ".log");
        std::string text;
        for (const std::string& l : lines)
            text += l + "\r\n";
        writeBytes(path, text);
        pointAt(node, path);
    }
    void pointAt(int node, const std::string& path) {
        std::string item;
        WriteConfigItem(item, 8, path);
        writeBytes(boardPaths().nodeConfig(node), item);
    }

    BusyGroup scan(const Lines& lines) {
        nodeLog(1, lines);
        BusyGroup g;
        EXPECT_TRUE(scanNodeLog(dir / "node1.log", g));
        return g;
    }

    // The 24 chart rows of the report that starts at `first`.
    Lines rows(const Lines& got, size_t first) {
        return Lines(got.begin() + long(first) + 4, got.begin() + long(first) + 28);
    }
};

// What a log gives when every call is counted minute by minute, line by line as
// written: the reference for the scan, which counts a call hour by hour.
struct SteppedLog {
    std::array<int32_t, 24> minutes{};
    int32_t days = 0;
    std::string earliest = "::::::";
};

SteppedLog steppedLog(const std::string& text) {
    SteppedLog r;
    std::string previous;
    int login = -1;
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string date = line.substr(0, 6);
        if (line.empty() || date.find_first_not_of(' ') == std::string::npos)
            continue;  // empty, or a continuation line
        if (date != previous) {
            r.days++;
            previous = date;
        }
        r.earliest = std::min(r.earliest, date);
        const std::string time = line.size() > 7 ? line.substr(7, 5) : "";
        const std::string word = line.size() >= 19 ? line.substr(13, 6) : "";
        if (word == "Login:") {
            login = time.size() == 5 && std::isdigit(time[0]) && std::isdigit(time[1]) &&
                            time[2] == ':' && std::isdigit(time[3]) && std::isdigit(time[4]) &&
                            time < "24:00" && time.substr(3) < "60"
                        ? std::stoi(time.substr(0, 2)) * 60 + std::stoi(time.substr(3))
                        : -1;
        } else if (word == "Logout" && login >= 0) {
            int n = steppedMinutes(login, time);
            for (int k = 0; k < n; k++)
                r.minutes[size_t((login + k) / 60 % 24)]++;
        }
    }
    return r;
}

// A log of calls of every kind: across midnight, over the hour, of no length,
// overlapping, logouts before their logins, bad times, the first and last minute of
// the day, dates out of order, continuation and empty lines, CR-LF and LF ends.
std::string randomLog(std::mt19937& rng, size_t lines) {
    const char* const dates[] = {"981224", "981225", "981223", "990101", "98122", "      "};
    const char* const odd[] = {"00:00", "23:59", "24:00", "1a:00", "12:60", "ab:cd", "", "13"};
    std::string text;
    for (size_t k = 0; k < lines; k++) {
        unsigned kind = rng() % 16;
        std::string time = rng() % 8 == 0 ? odd[rng() % 8] : clockText(rng() % 24, rng() % 60);
        std::string date = dates[rng() % 4 == 0 ? rng() % 6 : 0];
        std::string line;
        if (kind == 0)
            line = "";
        else if (kind == 1)
            line = "       continued 10:00 Logout";
        else if (kind == 2)
            line = date.substr(0, rng() % 7);  // a short dated line
        else
            line = date + " " + time + " " +
                   (kind < 9    ? "Login:"
                    : kind < 15 ? "Logout"
                                : "Other ") +
                   " CALLER " + std::to_string(k);
        text += line + (rng() % 2 ? "\r\n" : "\n");
    }
    if (rng() % 2)
        text += "981226 23:58 Logout at the end without a line end";
    return text;
}

TEST_F(BusyHour, ScanAgreesWithTheMinuteByMinuteCountOnRandomLogs) {
    std::mt19937 rng(25);
    // Read in parts at once, every log joined to the figures of the logs before, as
    // the logs of a group are.
    BusyGroup allInTurn, allInParts;
    for (int round = 0; round < 300; round++) {
        // A few logs big enough to be read in many blocks, lines cut at their edges.
        const size_t lines = round == 0 ? 70000 : 1 + rng() % 60;
        const std::string text = randomLog(rng, lines);
        writeBytes(dir / "node1.log", text);
        BusyGroup g;
        ASSERT_TRUE(scanNodeLog(dir / "node1.log", g));
        const SteppedLog want = steppedLog(text);
        ASSERT_EQ(g.minutes, want.minutes) << "round " << round;
        ASSERT_EQ(g.days, want.days) << "round " << round;
        ASSERT_EQ(g.earliest, want.earliest) << "round " << round;
        const int parts = 2 + round % 5;
        FileHandle inTurn, inParts;
        ASSERT_EQ(fileOpen(dir / "node1.log", false, inTurn), FileError::None);
        ASSERT_EQ(fileOpen(dir / "node1.log", false, inParts), FileError::None);
        ASSERT_EQ(addNodeLog(inTurn, allInTurn), FileError::None);
        ASSERT_EQ(addNodeLogInParts(inParts, allInParts, parts), FileError::None);
        ASSERT_EQ(allInParts.minutes, allInTurn.minutes) << "round " << round << ", " << parts;
        ASSERT_EQ(allInParts.days, allInTurn.days) << "round " << round << ", " << parts;
        ASSERT_EQ(allInParts.earliest, allInTurn.earliest) << "round " << round;
    }
}

TEST_F(BusyHour, ScanCountsMinutesPerHourDaysAndTheEarliestDate) {
    BusyGroup g = scan({
        "981224 10:58 Login: ANN LEE", "       continued text that has no date 23:00 Logout", "",
        "981224 11:02 Logout ANN LEE",
        "981223 23:59 Login: BOB",  // an earlier date further down
        "981225 00:01 Logout BOB", "981225 12:00 Other event",
        "981224 00:30 Logout again",  // the login time stays: 23:59 to 00:30 again
    });
    EXPECT_EQ(g.days, 4);  // 981224, 981223, 981225, 981224
    EXPECT_EQ(g.earliest, "981223");
    EXPECT_EQ(g.minutes[10], 2);
    EXPECT_EQ(g.minutes[11], 2);
    // 23:59 -> 00:01 and 23:59 -> 00:30 both count from the last login
    EXPECT_EQ(g.minutes[23], 2);
    EXPECT_EQ(g.minutes[0], 1 + 30);
    EXPECT_EQ(g.minutes[1], 0);
}

TEST_F(BusyHour, LogoutBeforeAnyLoginOrAfterABadLoginTimeCountsNothing) {
    BusyGroup g = scan({
        "981224 10:00 Logout nobody logged in",
        "981224 25:00 Login: bad hour",
        "981224 11:00 Logout",
        "981224 1a:00 Login: bad digit",
        "981224 12:00 Logout",
    });
    for (int32_t m : g.minutes)
        EXPECT_EQ(m, 0);
    EXPECT_EQ(g.days, 1);
}

TEST_F(BusyHour, ALogoutTimeThatNeverComesStopsAtADay) {
    BusyGroup g = scan({"981224 10:00 Login: X", "981224 ab:cd Logout"});
    for (int32_t m : g.minutes)
        EXPECT_EQ(m, 60);
}

TEST_F(BusyHour, PercentagesOfOneNodeAndTheMergeOfTwo) {
    BusyGroup g = scan({"981224 10:00 Login: X", "981224 11:00 Logout", "981225 10:00 Login: X",
                        "981225 10:30 Logout"});
    mergeBusyNode(g);
    EXPECT_DOUBLE_EQ(g.percent[10], 90.0 / 2 * 100 / 60);  // 75 %
    EXPECT_EQ(g.minutes[10], 0);
    // A second node with the same two days, busy the whole hour on both.
    nodeLog(2, {"981224 10:00 Login: Y", "981224 11:00 Logout", "981225 10:00 Login: Y",
                "981225 11:00 Logout"});
    ASSERT_TRUE(scanNodeLog(dir / "node2.log", g));
    EXPECT_EQ(g.days, 4);  // the day count goes on across the group's logs
    mergeBusyNode(g);
    EXPECT_DOUBLE_EQ(g.percent[10], (75.0 + 120.0 / 4 * 100 / 60) / 2);
    EXPECT_EQ(g.nodes, 2);
}

TEST_F(BusyHour, ShareAboveAllIsCutToAHundred) {
    // Two overlapping calls in one hour of one day: 120 minutes in hour 10.
    BusyGroup g = scan({"981224 10:00 Login: X", "981224 11:00 Logout", "981224 10:00 Login: Y",
                        "981224 11:00 Logout"});
    mergeBusyNode(g);
    EXPECT_DOUBLE_EQ(g.percent[10], 100.0);
}

TEST_F(BusyHour, ReportOfTheRequestersOwnNodeWithAFullHour) {
    nodeLog(3, {"981224 10:00 Login: ANN LEE", "981224 11:00 Logout ANN LEE"});
    reportBusyHour("", 3);
    Lines got = textsTo(3);
    ASSERT_EQ(got.size(), 31u);
    EXPECT_EQ(got[0], "Kestrix BusyHour for node 03. Calculated since 981224");
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2], textGet(2000));
    EXPECT_EQ(got[3], textGet(2001));
    Lines r = rows(got, 0);
    std::string blankRow = " 09 - 10 " + vbar + repeat("      " + vbar, 7) + "   \xBA";
    EXPECT_EQ(r[9], blankRow);
    // 64 columns of "═" and a blank 65th; the plain form shows six of each eight.
    EXPECT_EQ(r[10],
              " 10 - 11 " + vbar + repeat(repeat(full, 6) + vbar, 7) + full + full + " \xBA");
    EXPECT_EQ(r[23].substr(0, 9), " 23 - 00 ");
    EXPECT_EQ(got[28], textGet(2001));
    EXPECT_EQ(got[29], textGet(2003));
    EXPECT_EQ(got[30], "");
    EXPECT_TRUE(logHas(TimeStamp() + " Busyhour sent to node 3"));
}

TEST_F(BusyHour, HalfMarksAndTheAnsiRowShowEightColumnsASegment) {
    // 30 minutes on one day: 50 %, columns 1..32 full, and 33 half (32.5 / 65 * 100 = 50).
    nodeLog(4, {"981224 10:00 Login: A", "981224 10:30 Logout"});
    useAnsi(true);
    reportBusyHour("", cfg.robotNode);
    Lines got = textsTo(4);
    ASSERT_EQ(got.size(), 31u);
    EXPECT_EQ(got[0], ansiPrefix + "Kestrix BusyHour for node 04. Calculated since 981224");
    std::string segs[8] = {
        repeat(full, 8), repeat(full, 8), repeat(full, 8), repeat(full, 6) + "  ",
        "        ",      "        ",      "        ",      "   "};
    // 50 is not above 50, so column 33 stays blank; 32 full columns then the blank rest.
    std::string expected = "\x1b[0;1m 10 - 11 \x1b[0;34m\xDB";
    for (int k = 0; k < 7; k++)
        expected += "\x1b[1;36m" + segs[k] + "\x1b[0;34m" + vbar;
    expected += "\x1b[1;36m" + segs[7] + "\x1b[0;34m\xDB\x1b[1;30m\xDB\x1b[0m";
    EXPECT_EQ(rows(got, 0)[10], expected);
    EXPECT_TRUE(logHas(TimeStamp() + " Busyhour sent to local"));
}

TEST_F(BusyHour, AHalfColumnShowsAsTheThinLine) {
    // 34 minutes: 56.67 %, full up to column 36 (36 * 100 / 65 = 55.4), half in 37
    // (36.5 * 100 / 65 = 56.15), blank from 38 (37.5 * 100 / 65 = 57.7).
    nodeLog(4, {"981224 10:00 Login: A", "981224 10:34 Logout"});
    reportBusyHour("", cfg.robotNode);
    std::string row = rows(textsTo(4), 0)[10];
    std::string expect = " 10 - 11 " + vbar + repeat(repeat(full, 6) + vbar, 4) + full + half +
                         "    " + vbar + repeat("      " + vbar, 2) + "   \xBA";
    EXPECT_EQ(row, expect);
}

TEST_F(BusyHour, GroupsAtBlanksAndNodesJoinedByPlus) {
    for (int n = 1; n <= 3; n++)
        nodeLog(n, {"98122" + IntToText(n) + " 10:00 Login: A"});
    reportBusyHour("1+2 3", 3);
    Lines got = textsTo(3);
    ASSERT_EQ(got.size(), 62u);
    EXPECT_EQ(got[0], "Kestrix BusyHour for nodes 1 and 2. Calculated since 981221");
    EXPECT_EQ(got[31], "Kestrix BusyHour for node 3. Calculated since 981223");
    sent.clear();
    reportBusyHour("01+2+3", 3);
    got = textsTo(3);
    ASSERT_EQ(got.size(), 31u);
    EXPECT_EQ(got[0], "Kestrix BusyHour for nodes 01, 2 and 3. Calculated since 981221");
}

TEST_F(BusyHour, ArgumentsWithAnyOtherCharacterMeanTheOwnNode) {
    nodeLog(2, {"981202 10:00 Login: A"});
    nodeLog(3, {"981203 10:00 Login: A"});
    for (const char* cmd : {"2,3", "2+x", "two", ""}) {
        sent.clear();
        reportBusyHour(cmd, 3);
        Lines got = textsTo(3);
        ASSERT_EQ(got.size(), 31u) << cmd;
        EXPECT_EQ(got[0], "Kestrix BusyHour for node 03. Calculated since 981203") << cmd;
    }
}

TEST_F(BusyHour, ALogWithoutDatesIsCalculatedSinceTheDawnOfTime) {
    nodeLog(3, {"", "      only a continuation"});
    reportBusyHour("", 3);
    Lines got = textsTo(3);
    ASSERT_EQ(got.size(), 31u);
    EXPECT_EQ(got[0], "Kestrix BusyHour for node 03. Calculated since dawn of time");
    for (const std::string& r : rows(got, 0))
        EXPECT_EQ(r.find(full), std::string::npos);
}

TEST_F(BusyHour, AnUnreadableLogAbortsAfterTheGroupsAlreadySent) {
    nodeLog(1, {"981224 10:00 Login: A"});
    pointAt(2, dir / "missing.log");
    reportBusyHour("1 2 1", 3);
    Lines got = textsTo(3);
    ASSERT_EQ(got.size(), 32u);
    EXPECT_EQ(got[0], "Kestrix BusyHour for node 1. Calculated since 981224");
    EXPECT_EQ(got[31], "File not found at UTIL://busyhour. Command aborted.");
    EXPECT_TRUE(logHas(TimeStamp() + " Can't open \"" + dir / "missing.log" + "\" for \"rt\"."));
    for (const std::string& l : logLines())
        EXPECT_EQ(l.find("Busyhour sent"), std::string::npos) << l;
}

TEST_F(BusyHour, AReadFaultInTheMiddleOfALogAbortsLikeAMissingLog) {
    nodeLog(3, {"981224 10:00 Login: A", "981224 10:30 Logout"});
    ReadFaults faults(dir / "node3.log", {0, EIO});  // the first block reads, the next fails
    reportBusyHour("3", 3);
    EXPECT_EQ(textsTo(3), Lines{"File not found at UTIL://busyhour. Command aborted."});
    EXPECT_TRUE(
        logHas(TimeStamp() + " General failure while reading file \"" + dir / "node3.log" + "\"."));
}

TEST_F(BusyHour, NodesWithoutAConfigurationOrNumberAbort) {
    for (const char* cmd : {"9", "1++2", "0", "1+"}) {
        nodeLog(1, {"981224 10:00 Login: A"});
        sent.clear();
        reportBusyHour(cmd, 3);
        Lines got = textsTo(3);
        ASSERT_FALSE(got.empty()) << cmd;
        EXPECT_EQ(got.back(), "File not found at UTIL://busyhour. Command aborted.") << cmd;
    }
}

TEST_F(BusyHour, RunsOfBlanksMakeNoEmptyGroups) {
    nodeLog(1, {"981224 10:00 Login: A"});
    nodeLog(2, {"981224 10:00 Login: A"});
    reportBusyHour("1   2", 3);
    EXPECT_EQ(textsTo(3).size(), 62u);
}

}  // namespace
