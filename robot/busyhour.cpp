#include "robot/busyhour.h"

#include <cstring>

#include "bbbs/nodelog.h"
#include "bbbs/bbbscfg.h"
#include "common/boardpaths.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "platform/lines.h"
#include "robot/chart.h"
#include "robot/nodemsg.h"
#include "robot/reporttext.h"

namespace {

constexpr int dayMinutes = 1440;
constexpr const char* allowedInArgs = " +0123456789";
constexpr const char* abortText = "%sFile not found at UTIL://busyhour. Command aborted.";
constexpr const char* headingText = "%sKestrix BusyHour for node%s. Calculated since %s";

std::string clockText(int minute) {
    char t[6] = {char('0' + minute / 600), char('0' + minute / 60 % 10), ':',
                 char('0' + minute % 60 / 10), char('0' + minute % 10), 0};
    return t;
}

// The first minute of the day whose "hh:mm" does not come before `logout` in text
// order, or 1440 when every one does. The texts of the day's minutes rise with the
// minutes, so a search finds it for any text.
int firstMinuteNotBefore(std::string_view logout) {
    int lo = 0, hi = dayMinutes;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (clockText(mid) < logout)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

inline int callMinutes(int login, std::string_view logout) {
    // A logout time goes on past midnight: 22:00 to 01:00 is three hours, and a
    // logout at an earlier clock time than the login means the night has passed.
    int exact = nodeLogClockMinutes(logout);
    if (exact >= 0) {
        int minutes = exact - login;
        if (minutes < 0)
            minutes += dayMinutes;
        return minutes == 0 ? 1 : minutes;
    }
    // Any other text is compared with the clock's texts as they come, up to a day.
    int stop = firstMinuteNotBefore(logout);
    if (stop >= dayMinutes)
        return dayMinutes;
    if (login == dayMinutes - 1)
        return stop + 1;  // from 23:59 the next minute is 00:00
    return stop > login ? stop - login : 1;
}

// Adds a call's minutes hour by hour, on past midnight.
void countMinutes(BusyGroup& g, int from, int count) {
    int hour = from / 60, minute = from - hour * 60;
    while (count > 0) {
        int take = std::min(count, 60 - minute);
        g.minutes[static_cast<size_t>(hour)] += take;
        count -= take;
        minute = 0;
        if (++hour == 24)
            hour = 0;
    }
}

bool sameDate(std::string_view a, std::string_view b) {
    if (a.size() == 6 && b.size() == 6)
        return std::memcmp(a.data(), b.data(), 6) == 0;
    return a == b;
}

// One log's reading: the login time and the previous date start empty for each.
struct LogScan {
    BusyGroup& g;
    int login = -1;  // minute of the last login line, -1 when none or not a time
    std::string previousDate;

    void line(std::string_view text) {
        NodeLogLine l = parseNodeLogLine(text);
        if (!l.dated)
            return;
        // The date of the line before has been weighed against the earliest already.
        if (!sameDate(l.date, previousDate)) {
            if (l.date < std::string_view(g.earliest))
                g.earliest = std::string(l.date);
            previousDate.assign(l.date);
            g.days++;
        }
        if (l.event == NodeLogEvent::Login)
            login = nodeLogClockMinutes(l.time);
        else if (l.event == NodeLogEvent::Logout && login >= 0)
            countMinutes(g, login, callMinutes(login, l.time));
    }
};

bool validArgs(const std::string& a) {
    return !a.empty() && a.find_first_not_of(allowedInArgs) == std::string::npos;
}

std::vector<std::string> splitAt(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = s.find(sep, start)) != std::string::npos; start = p + 1)
        out.push_back(s.substr(start, p - start));
    out.push_back(s.substr(start));
    return out;
}

void addToHeading(BusyGroup& g, const std::string& t, bool last) {
    if (!last)
        g.heading = g.heading.empty() ? "s " + t : g.heading + ", " + t;
    else
        g.heading = g.heading.empty() ? " " + t : g.heading + " and " + t;
}

// Node 0 would name BBBS's main configuration, which holds no node's log.
std::string logPathOf(const std::string& nodeText) {
    int32_t n = nodeText.empty() ? notANumber : TextToInt(nodeText);
    if (n == notANumber || n < 1)
        return std::string();
    DataFileOpener opener(Flavour::GiveUp);
    return ReadNodeLogPath(boardPaths(), n, opener);
}

void sendGroup(const BusyGroup& g, int node) {
    std::string prefix = replyPrefix();
    sendNodeMessage(node, formatText(headingText, prefix.c_str(), g.heading.c_str(),
                                     g.earliest.c_str()));
    sendNodeMessage(node, "");
    sendNodeMessage(node, reportText(2000));
    sendNodeMessage(node, reportText(2001));
    const std::string row = reportText(2002);
    for (int h = 0; h < 24; h++) {
        double p = g.percent[static_cast<size_t>(h)];
        std::string bar = chartBar(
            p, 65, 64, [](int j) { return j * 100.0 / 65; },
            [](int j) { return (j - 0.5) * 100.0 / 65; });
        auto s = chartSegments(bar, wideChartColumns());
        sendNodeMessage(node, formatReport(row, TwoDigits(h).c_str(),
                                           TwoDigits((h + 1) % 24).c_str(), s[0].c_str(),
                                           s[1].c_str(), s[2].c_str(), s[3].c_str(),
                                           s[4].c_str(), s[5].c_str(), s[6].c_str(),
                                           s[7].c_str()));
    }
    sendNodeMessage(node, reportText(2001));
    sendNodeMessage(node, reportText(2003));
    sendNodeMessage(node, "");
}

// Reads one group's logs and sends its report; false when a log could not be read.
bool reportGroup(const std::string& group, int node) {
    BusyGroup g;
    std::vector<std::string> nodes = splitAt(group, '+');
    for (size_t k = 0; k < nodes.size(); k++) {
        std::string path = logPathOf(nodes[k]);
        if (path.empty() || !scanNodeLog(path, g)) {
            sendNodeMessage(node, formatText(abortText, replyPrefix().c_str()));
            return false;
        }
        addToHeading(g, nodes[k], k + 1 == nodes.size());
        mergeBusyNode(g);
    }
    if (g.earliest == "::::::")
        g.earliest = "dawn of time";
    sendGroup(g, node);
    return true;
}

} // namespace

int busyCallMinutes(int login, std::string_view logout) { return callMinutes(login, logout); }

bool scanNodeLog(const std::string& path, BusyGroup& group) {
    OpenMessages msgs;
    msgs.cantOpen = "Can't open \"%s\" for \"rt\".";
    msgs.sectorNotFound = "Sector not found while reading file \"%s\".";
    msgs.generalFailure = "General failure while reading file \"%s\".";
    FileHandle file = OpenDataFileReadOnly(path, "rt", Flavour::GiveUp, msgs);
    if (!file)
        return false;
    LogScan scan{group, -1, {}};
    FileError err = forEachLine(file, [&](std::string_view line) {
        scan.line(line);
        return true;
    });
    if (err == FileError::None)
        return true;
    logLineF(" `7General failure while reading file \"" + path + "\".");
    return false;
}

void mergeBusyNode(BusyGroup& g) {
    g.nodes++;
    for (size_t h = 0; h < 24; h++) {
        double share = g.days == 0 ? 0.0 : g.minutes[h] / double(g.days) * 100 / 60;
        g.percent[h] = (g.percent[h] + share) / g.nodes;
        if (g.percent[h] > 100)
            g.percent[h] = 100;
        g.minutes[h] = 0;
    }
}

Answer reportBusyHour(const std::string& args, int node) {
    std::string a = validArgs(args) ? args : TwoDigits(node);
    // Runs of blanks would make empty groups; they name no node and are passed over.
    for (const std::string& group : splitAt(a, ' '))
        if (!group.empty() && !reportGroup(group, node))
            return Answer::CouldNot;
    logReportSent(" `7Busyhour sent to ", "local", "node ", node);
    return Answer::Done;
}
