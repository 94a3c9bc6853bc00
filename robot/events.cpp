#include "robot/events.h"

#include <mutex>
#include <set>

#include "bbbs/textlines.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "platform/asciitext.h"
#include "robot/clockjump.h"
#include "robot/external.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/state.h"

namespace {

// The schedule: written at start-up (main thread, before the clock thread runs)
// and afterwards by the clock thread alone; the main thread reads it for its
// start-up line and the console's commands. Every item below is under scheduleMtx.
std::mutex scheduleMtx;
ScheduledEvent scheduled;  // its command: positions 5 to end of the line
long scheduledDay = 0;     // days since 1970-01-01 of the day it is due on
// The minutes (days since 1970 * 1440 + minute of the day) at which an event has
// run: a clock set back over them must not run them again.
std::set<long> ranAt;
constexpr size_t ranAtKept = 2000;

long minuteOfDay(std::string_view hhmm) {
    return ((hhmm[0] - '0') * 10 + (hhmm[1] - '0')) * 60 + (hhmm[2] - '0') * 10 + (hhmm[3] - '0');
}

// The choice from the given day and time on, passing over the minutes at which an
// event has run; its dueDay is set.
EventChoice chooseNotRun(std::string_view content, long day, int hour, int minute,
                         const std::set<long>& ran, std::vector<int>* invalid) {
    for (size_t guard = 0; guard <= ran.size() + 1; guard++) {
        EventChoice c = chooseNextEvent(content, hour, minute, guard == 0 ? invalid : nullptr);
        if (c.number == 0)
            return c;
        c.dueDay = day + (c.tomorrow ? 1 : 0);
        const long t = minuteOfDay(c.line);
        if (!ran.count(c.dueDay * 1440 + t))
            return c;
        day = c.dueDay, hour = static_cast<int>(t / 60), minute = static_cast<int>(t % 60);
    }
    return {};
}

bool isDigits(std::string_view s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// hhmm of a real time of day.
bool validTime(std::string_view t) {
    if (t.size() != 4 || !isDigits(t))
        return false;
    return (t[0] - '0') * 10 + (t[1] - '0') <= 23 && (t[2] - '0') * 10 + (t[3] - '0') <= 59;
}

// An hourly event's "XX" made the hour at which its minute comes next.
std::string concreteHour(std::string line, int hour, int minute) {
    if (line.size() < 2 || UpperCase(line.substr(0, 2)) != "XX")
        return line;
    std::string mm = line.substr(2, 2);
    line.replace(0, 2, mm > TwoDigits(minute) ? TwoDigits(hour) : TwoDigits((hour + 1) % 24));
    return line;
}

// Two log lines, each its own print: the log file dates every print.
void logInvalidTime(int n) {
    logLineF(" `4*** `fError in event #" + IntToText(n) + "`4***");
    ConsolePrint(Target::Log, "      `fInvalid execution time!\r\n");
}

long scheduledDayNow() {
    std::lock_guard<std::mutex> lk(scheduleMtx);
    return scheduledDay;
}

void logNextEvent() {
    const std::string text = nextEventText();
    if (!text.empty())
        ConsolePrint(Target::Log, "      `7" + text + "\r\n");
}

void logEventError(int n) {
    logLineF(" `4*** `fError in event #" + IntToText(n) + "`4***");
    logNextEvent();
}

// The first word and the rest after its blank, trimmed; no blank: the word is all.
std::pair<std::string, std::string> splitAtBlank(std::string_view s) {
    size_t blank = s.find(' ');
    if (blank == std::string_view::npos)
        return {std::string(s), std::string()};
    return {std::string(s.substr(0, blank)), std::string(trimControls(s.substr(blank + 1)))};
}

// A nodemessage event: ">target text" or ">target -sender text". False when the
// target is no node number or nothing is left to send.
bool sendEventMessage(const std::string& command) {
    if (command.find(' ') == std::string::npos)
        return false;
    auto [target, text] = splitAtBlank(std::string_view(command).substr(1));
    if (!isDigits(target) || target.size() > 9 || text.empty())
        return false;
    std::string sender = cfg.robotNick;
    if (text[0] == '-') {
        auto [name, rest] = splitAtBlank(std::string_view(text).substr(1));
        sender = name.substr(0, 10);
        text = rest;
        if (text.empty())
            return false;
    }
    int node = static_cast<int>(TextToInt(target));
    if (node != 0) {
        sendNodeMessage(node, text, sender);
        return true;
    }
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++)
        if (isActiveNode(k))
            sendNodeMessage(k, text, sender);
    return true;
}

}  // namespace

ScheduledEvent scheduledEvent() {
    std::lock_guard<std::mutex> lk(scheduleMtx);
    return scheduled;
}

std::string nextEventText() {
    const ScheduledEvent e = scheduledEvent();
    if (e.number == 0)
        return std::string();
    return "Next event: #" + IntToText(e.number) + " at " + e.time.substr(0, 2) + ":" +
           e.time.substr(2, 2) + ".";
}

EventChoice chooseNextEvent(std::string_view content, int hour, int minute,
                            std::vector<int>* invalid) {
    const std::string now = TwoDigits(hour) + TwoDigits(minute);
    std::string bestLater = "9999", bestEarlier = "9999";
    EventChoice later, earlier;
    int n = 0;
    for (const TextLine& l : sectionLines(content, externalLineMax)) {
        if (l.section != "[events]")
            continue;
        n++;
        std::string line = concreteHour(l.text, hour, minute);
        std::string t = line.substr(0, 4);
        if (!validTime(t)) {
            if (invalid)
                invalid->push_back(n);
            continue;
        }
        if (t > now && t < bestLater)
            bestLater = t, later = {line, n, false};
        // An event of this very minute is tomorrow's: it has run, or the robot
        // started in its minute.
        if (t <= now && t < bestEarlier)
            bestEarlier = t, earlier = {line, n, true};
    }
    return later.number != 0 ? later : earlier;
}

namespace {

// A day and minute to choose the next event after.
struct ChooseAfter {
    long day;
    int hour, minute;
};

ChooseAfter after(const LocalTime& t) { return {dayNumber(t), t.hour, t.minute}; }

// The minute before t's, so that an event of t's own minute counts as still to come.
ChooseAfter minuteBefore(const LocalTime& t) {
    const int m = t.hour * 60 + t.minute - 1;
    if (m < 0)
        return {dayNumber(t) - 1, 23, 59};
    return {dayNumber(t), m / 60, m % 60};
}

EventChoice nextEventAfter(const ChooseAfter& from, bool reportInvalid) {
    const std::string path = externalConfigPath();
    if (WriteDefaultExternalConfig() == ExternalWrite::Failed) {
        logLineF(" `4*** `fCan't write \"" + logSafe(path) + "\": no event is scheduled `4***");
        return {};
    }
    std::string content;
    if (!readExternalConfig(content))
        return {};
    std::vector<int> invalid;
    std::set<long> ran;
    {
        std::lock_guard<std::mutex> lk(scheduleMtx);
        ran = ranAt;
    }
    EventChoice c = chooseNotRun(content, from.day, from.hour, from.minute, ran, &invalid);
    // A nodemessage goes to callers and a command comes as if typed: both are CP437.
    c.line = externalTextToCp437(content, std::move(c.line));
    if (reportInvalid)
        for (int n : invalid)
            logInvalidTime(n);
    return c;
}

void scheduleAfter(const ChooseAfter& from, bool reportInvalid) {
    EventChoice c = nextEventAfter(from, reportInvalid);
    std::lock_guard<std::mutex> lk(scheduleMtx);
    scheduled = ScheduledEvent{};
    if (c.number) {
        scheduled.number = c.number;
        scheduled.time = c.line.substr(0, 4);
        scheduled.command = std::string(trimControls(std::string_view(c.line).substr(4)));
    }
    scheduledDay = c.dueDay;
}

}  // namespace

EventChoice NextEventLine(bool reportInvalid) {
    return nextEventAfter(after(clockNow()), reportInvalid);
}

void ScheduleNextEvent(bool reportInvalid) { scheduleAfter(after(clockNow()), reportInvalid); }

void forgetRunEvents() {
    std::lock_guard<std::mutex> lk(scheduleMtx);
    ranAt.clear();
}

void eventsAfterClockJump(const LocalTime& now, bool tell) {
    long day;
    ScheduledEvent before;
    {
        std::lock_guard<std::mutex> lk(scheduleMtx);
        if (scheduled.number == 0)
            return;  // nothing to run until the next start
        day = scheduledDay, before = scheduled;
    }
    // The minute the clock came to is one that has come, unless an event ran in it.
    scheduleAfter(minuteBefore(now), tell);
    const ScheduledEvent after = scheduledEvent();
    if (tell &&
        (scheduledDayNow() != day || after.number != before.number || after.time != before.time))
        logNextEvent();
}

bool eventIsDue(const LocalTime& now) {
    std::lock_guard<std::mutex> lk(scheduleMtx);
    if (scheduled.number == 0)
        return false;
    long today = dayNumber(now);
    // A minute passed over by a stalled tick still runs the event, late, instead of
    // stopping every event until the next start. A clock set past it is no stall: the
    // clock thread has chosen anew from the new time before it asks.
    return today > scheduledDay ||
           (today == scheduledDay && TwoDigits(now.hour) + TwoDigits(now.minute) >= scheduled.time);
}

void RunDueEvent() {
    ScheduledEvent due;
    {
        std::lock_guard<std::mutex> lk(scheduleMtx);
        due = scheduled;
        if (due.number != 0) {
            ranAt.insert(scheduledDay * 1440 + minuteOfDay(due.time));
            if (ranAt.size() > ranAtKept)
                ranAt.erase(ranAt.begin());
        }
    }
    const int number = due.number;
    std::string command(trimControls(due.command));
    ScheduleNextEvent();
    if (number == 0)
        return;
    if (!command.empty() && command[0] == '>') {
        if (!sendEventMessage(command)) {
            logEventError(number);
            return;
        }
    } else if (!command.empty() && command[0] == '!') {
        setPendingCommand(std::string(1, static_cast<char>(cfg.robotNode)) + command.substr(1));
    }
    logLineF(" `7Event #" + IntToText(number) + " executed.");
    logNextEvent();
}
