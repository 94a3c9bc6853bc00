#include "robot/reports.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <memory>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/reportfigures.h"
#include "common/stats.h"
#include "common/texts.h"
#include "common/version.h"
#include "platform/asciitext.h"
#include "platform/clock.h"
#include "robot/commandset.h"
#include "robot/nodemsg.h"
#include "robot/reporttext.h"
#include "robot/state.h"

namespace {

// The counter reading at start-up; the robot's uptime is measured from it.
std::atomic<uint32_t> robotStartMs{0};
std::atomic<RobotUptime> robotUptimeSource{RobotUptime::Measured};

// REC's lines are the same in both modes, so they have no ANSI twin in the table.
constexpr const char* recBestDay = "%sMost messages written during last 7 days at %s:";
constexpr const char* recTotals = "%s        Total %d messages (%d local/%d Fido)";
constexpr const char* recNoMessages = "%sNo messages written during last 7 days.";
constexpr const char* helpBanner = "%s%s.";

// Both ranges are inclusive and hold plain numbers. reportText adds the mode's offset, so the
// general help runs over 100..116 in plain mode and 200..216 in ANSI mode.
constexpr int helpFirst = 100, helpLast = 116;
constexpr int localHelpFirst = 150, localHelpLast = 164;

bool ansiMode() { return cfg.useAnsi; }
bool isLocal(int node) { return node == cfg.robotNode; }
void send(int node, const std::string& line) { sendNodeMessage(node, line); }

// STAT's lines of figures as this thread made them last, and what they were made
// from: a burst of requests in one look asks for the same figures in the same texts
// again and again, and gets the lines made once. Anything changed makes them anew.
struct StatLines {
    StatFigures figures;
    std::string day, totals, averages;  // texts 301 to 303 in the form used
    std::shared_ptr<const std::vector<std::string>> lines;
};
thread_local StatLines lastStatLines;

std::shared_ptr<const std::vector<std::string>> statLines(const StatFigures& f) {
    StatLines& s = lastStatLines;
    std::string day = reportText(301), totals = reportText(302), averages = reportText(303);
    if (s.lines && s.figures == f && s.day == day && s.totals == totals && s.averages == averages)
        return s.lines;
    auto lines = std::make_shared<std::vector<std::string>>();
    for (const DayTotals& d : f.days)
        lines->push_back(
            formatReport(day, dayLabel(d.dayNumber).c_str(), d.messages, d.calls, d.minutes));
    lines->push_back(formatReport(totals, f.messages, f.calls, f.minutes));
    lines->push_back(formatReport(averages, f.messagesPerDay, f.callsPerDay, f.minutesPerDay));
    s = StatLines{f, std::move(day), std::move(totals), std::move(averages), std::move(lines)};
    return s.lines;
}

// One line of text 901: a day's value against the weekly total's daily average.
void sendDayLine(int node, const DayValue& v, const char* word) {
    send(node, formatReport(reportText(901), v.value, word, v.percent));
}

void sendDaySection(int node, int title, const DaySection& s) {
    send(node, reportText(title));
    sendDayLine(node, s.messages, "messages");
    sendDayLine(node, s.calls, "calls");
    sendDayLine(node, s.minutes, "minutes");
}

// Seconds since boot from the kernel; the wrapping millisecond counter when that
// cannot be read.
uint64_t systemUptimeMillis() {
    std::ifstream f("/proc/uptime");
    double seconds = 0;
    // The first number in the file is the uptime; the rest is not read. A failed open makes the
    // read fail too, so a missing file also ends at the counter below.
    if (f >> seconds && seconds >= 0)
        return static_cast<uint64_t>(seconds * 1000.0);
    return clockMillis();
}

std::string zeroPadded(int32_t value, size_t width) {
    std::string s = IntToText(value);
    while (s.size() < width)
        s.insert(0, "0");
    return s;
}

// Drops every ANSI sequence: from an ESC up to and including the next "m".
std::string withoutAnsi(const std::string& s) {
    std::string out;
    bool inSequence = false;
    for (char c : s) {
        if (inSequence) {
            // Only an "m" ends the skipping, so an ESC with no "m" after it drops the rest of the
            // line.
            inSequence = c != 'm';
            continue;
        }
        if (c == '\x1b') {
            inSequence = true;
            continue;
        }
        out += c;
    }
    return out;
}

bool isEnabledHelpWord(const std::string& word) {
    for (const std::string& e : enabledCommands)
        if (!e.empty() && lowerAscii(e) == word)
            return true;
    return false;
}

// Text 502 with the uptime, or what --run says instead of it.
std::string robotUptimeLine(const SysstatFigures& f) {
    switch (f.robotSource) {
    case RobotUptime::NotRunning: return reportText(505);
    case RobotUptime::NotKnown: return reportText(506);
    default: return formatReport(reportText(502), uptimeFromMillis(f.robotRanMs).c_str());
    }
}

}  // namespace

int dayLabelIndex(const std::string& word) {
    auto stats = currentStats();
    for (size_t k = 0; k < statDayCount; k++)
        if (dayLabel(stats->days[k].dayNumber) == word)
            return static_cast<int>(k);
    return -1;
}

std::string uptimeFromMillis(uint64_t ms) {
    return formatReport(reportText(500), static_cast<int>((ms / 86400000) % 365),
                        static_cast<int>((ms / 3600000) % 24), static_cast<int>((ms / 60000) % 60),
                        static_cast<int>((ms / 1000) % 60));
}

// The text returned is the system's uptime whether or not store is set. robotMain passes true
// once, before it starts the clock and polling threads, and reportSysstat passes false so that a
// report never resets the start time.
std::string uptimeText(bool store) {
    if (store)
        robotStartMs = clockMillis();
    return uptimeFromMillis(systemUptimeMillis());
}

std::string robotUptimeAt(uint32_t nowMs) {
    // Started at 4294967000 and read at 704, the difference is 1000 ms, one second.
    uint32_t ran = nowMs - robotStartMs.load();  // modulo 2^32: right across a wrap
    return uptimeFromMillis(ran);
}

std::string robotUptimeText() { return robotUptimeAt(clockMillis()); }

void setRobotStartMillis(uint32_t ms) { robotStartMs = ms; }

uint32_t robotStartMillis() { return robotStartMs; }

void setRobotUptimeSource(RobotUptime source) { robotUptimeSource = source; }

std::string stardateText() {
    LocalTime now = clockNow();
    // In 64-bit steps: up to 2038-01-19 03:14:07 every step fits 32 bits and gives what
    // 32-bit steps give; after it a 32-bit count of seconds would wrap to negative dates.
    const int64_t t = daysFromCivil(now.year, now.month, now.day) * 86400 + now.hour * 3600 +
                      now.minute * 60 + now.second;
    auto f = static_cast<int64_t>(std::trunc(static_cast<double>((t % 17280) * 3125) / 54.0));
    auto s = static_cast<int64_t>(std::trunc(static_cast<double>(t) / 17280.0 + 9350.0));
    int64_t issue = static_cast<int64_t>(std::trunc(static_cast<double>(s) / 10000.0)) - 36;
    s = s % 10000;
    f = static_cast<int64_t>(std::trunc(static_cast<double>(f) / 10000.0));
    std::string fraction = (f < 10 ? "0" : "") + IntToText(f);
    return "[" + IntToText(issue) + "]" + zeroPadded(static_cast<int32_t>(s), 4) + "." + fraction;
}

std::string helpLineCommand(const std::string& line) {
    std::string s = withoutAnsi(line);
    // Colour codes are removed first because they may stand before the indent, and the indent is
    // what marks a command line: two blanks in ANSI mode, one in plain mode.
    bool documented = ansiMode() ? s.compare(0, 2, "  ") == 0 : s.compare(0, 1, " ") == 0;
    if (!documented)
        return std::string();
    size_t a = 0, b = s.size();
    // Without the cast, a char above 127 is negative where char is signed, and accented or
    // line-drawing characters would be trimmed as if they were blanks.
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ')
        a++;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ')
        b--;
    s = s.substr(a, b - a);
    size_t blank = s.find(' ');
    // A word with nothing after it counts as no command: " stat counts" gives "stat", but " stat"
    // alone gives an empty string.
    return blank == std::string::npos ? std::string() : s.substr(0, blank);
}

void reportHelp(int node) {
    if (isLocal(node))
        logLineF(" `7Help sent to local");
    send(node, formatReport(helpBanner, replyPrefix().c_str(), versionBanner));
    for (int n = helpFirst; n <= helpLast; n++) {
        std::string line = reportText(n);
        std::string word = helpLineCommand(line);
        // A line without a command word, such as a title, goes out unconditionally. A line that
        // documents a command goes out only while enabledCommands holds that command.
        if (word.empty() || isEnabledHelpWord(word))
            send(node, line);
    }
    // The extra lines for the robot's own node are not checked against enabledCommands.
    if (isLocal(node)) {
        for (int n = localHelpFirst; n <= localHelpLast; n++)
            send(node, reportText(n));
    } else {
        logLineF(" `7Help sen to node " + IntToText(node));
    }
    if (ansiMode())
        send(node, "");
}

void reportStat(int node) {
    const StatFigures f = statFigures(*currentStats());
    sendFrameOpen(node);
    send(node, reportText(300));
    // Held for the sends: a send that waits may let this thread make another STAT.
    const std::shared_ptr<const std::vector<std::string>> lines = statLines(f);
    for (const std::string& line : *lines)
        send(node, line);
    sendFrameClose(node);
    logReportSent(" `7Statistics sent to ", "local ", "node ", node);
}

void reportDay(int dayIndex, int node) {
    const std::optional<DayFigures> f = dayFigures(*currentStats(), dayIndex);
    if (!f)
        return;
    std::string label = dayLabel(f->dayNumber);
    logReportSent(" `7Detailed statistics for " + label, " sent to local ", " sent to node ", node);
    sendFrameOpen(node);
    send(node, formatReport(reportText(900), label.c_str()));
    sendDaySection(node, 902, f->users);
    sendDaySection(node, 903, f->net);
    sendDaySection(node, 904, f->all);
    sendFrameClose(node);
}

void reportRec(int node) {
    const RecFigures f = recFigures(*currentStats());
    std::string prefix = replyPrefix();
    if (!f.found) {
        send(node, formatReport(recNoMessages, prefix.c_str()));
    } else {
        send(node, formatReport(recBestDay, prefix.c_str(), dayLabel(f.dayNumber).c_str()));
        send(node,
             formatReport(recTotals, prefix.c_str(), f.messages, f.userMessages, f.netMessages));
    }
    logReportSent(" `7Most active info sent to ", "local", "node ", node);
}

SysstatFigures sysstatFigures() {
    SysstatFigures f;
    f.systemUptimeMs = systemUptimeMillis();
    f.robotSource = robotUptimeSource.load();
    f.robotRanMs = clockMillis() - robotStartMs.load();  // modulo 2^32: right across a wrap
    f.stardate = stardateText();
    f.sysopAvailable = sysopAvailable;
    return f;
}

void reportSysstat(int node) {
    const SysstatFigures f = sysstatFigures();
    if (ansiMode()) {
        sendFrameOpen(node);
        send(node, textGet(599));
    }
    send(node, formatReport(reportText(501), uptimeFromMillis(f.systemUptimeMs).c_str()));
    send(node, robotUptimeLine(f));
    send(node, formatReport(reportText(503), f.stardate.c_str()));
    send(node, formatReport(reportText(504), f.sysopAvailable ? "" : "not "));
    sendFrameClose(node);
    logReportSent(" `7System statistics sent to ", "local ", "node ", node);
}
