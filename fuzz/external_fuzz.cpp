// Feeds arbitrary external.kx files at an arbitrary minute: the chosen event is a
// line of the events section with a real time of day, the earliest one still to come
// today or, when none is, the earliest of tomorrow; every other event line with a bad
// time is reported; the scanner's command and its result entries are lines of their
// own sections; and running the chosen event on a board sends only to the board's
// own text and nothing else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/convert.h"
#include "fuzz/board.h"
#include "robot/events.h"
#include "robot/external.h"

namespace {

struct Line {
    std::string section, text;
};

bool control(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The file's lines as a SysOp reads them: sections by their "[...]" headers.
std::vector<Line> linesOf(std::string_view text) {
    std::vector<Line> out;
    std::string section;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view l = text.substr(0, std::min(end, externalLineMax));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!l.empty() && control(l.front()))
            l.remove_prefix(1);
        while (!l.empty() && control(l.back()))
            l.remove_suffix(1);
        if (l.empty() || l[0] == ';')
            continue;
        if (l[0] == '[') {
            section.clear();
            for (char c : l)
                section += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
            continue;
        }
        out.push_back({section, std::string(l)});
    }
    return out;
}

bool digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

bool realTime(std::string_view t) {
    return t.size() == 4 && digits(t) && (t[0] - '0') * 10 + (t[1] - '0') <= 23 &&
           (t[2] - '0') * 10 + (t[3] - '0') <= 59;
}

std::string two(int v) { return std::string(1, char('0' + v / 10)) + char('0' + v % 10); }

void checkEvents(std::string_view file, const std::vector<Line>& lines, int hour, int minute) {
    std::vector<std::string> events;
    for (const Line& l : lines)
        if (l.section == "[events]")
            events.push_back(l.text);
    std::vector<int> invalid;
    const EventChoice c = chooseNextEvent(file, hour, minute, &invalid);
    const std::string now = two(hour) + two(minute);
    std::string later = "9999", earliest = "9999";
    size_t bad = 0;
    for (size_t k = 0; k < events.size(); k++) {
        std::string e = events[k];
        if (e.size() >= 2 && (e[0] == 'x' || e[0] == 'X') && (e[1] == 'x' || e[1] == 'X'))
            e.replace(0, 2, e.substr(2, 2) > two(minute) ? two(hour) : two((hour + 1) % 24));
        const std::string t = e.substr(0, 4);
        if (!realTime(t)) {
            check(bad < invalid.size() && invalid[bad++] == int(k + 1));
            continue;
        }
        if (t > now)
            later = std::min(later, t);
        earliest = std::min(earliest, t);
    }
    check(bad == invalid.size());
    if (earliest == "9999") {
        check(c.number == 0 && c.line.empty());
        return;
    }
    check(c.number >= 1 && size_t(c.number) <= events.size());
    const std::string& source = events[size_t(c.number - 1)];
    check(c.line.size() == source.size() && c.line.substr(2) == source.substr(2));
    check(c.line.substr(0, 4) == (later != "9999" ? later : earliest));
    check(c.tomorrow == (later == "9999"));
}

void checkScanner(std::string_view file, const std::vector<Line>& lines) {
    const std::string command = scannerCommandIn(file);
    bool seen = command.empty();
    for (const Line& l : lines)
        seen = seen || (l.section == "[upscan.cmd]" && l.text == command);
    check(seen);
    for (int level : {-1, 0, 1, 2, 3, 255, 65535}) {
        const std::string entry = scanResultEntryIn(file, level);
        if (entry.empty())
            continue;
        check(level >= 0);
        bool found = false;
        for (const Line& l : lines)
            found = found || (l.section == "[upscan.err]" && l.text == entry);
        check(found);
        check(TextToInt(entry.substr(0, entry.find(' '))) == level);
        const ScanAction a = scanEntryFields(entry);
        check(entry.find(a.description) != std::string::npos);
    }
}

// The event chosen runs at its minute; what it sends goes to the board's nodes only.
void runEvent(FuzzBoard& board, std::string_view file, int hour, int minute) {
    writeBytes(board / "external.kx", std::string(file));
    clockFreeze(makeTime(2024, 3, 9, hour, minute, 0));
    // Each input is a robot of its own: no event has run yet.
    forgetRunEvents();
    ScheduleNextEvent();
    const ScheduledEvent next = scheduledEvent();
    if (next.number == 0)
        return;
    const std::string& t = next.time;
    const std::string& command = next.command;
    const int h = (t[0] - '0') * 10 + (t[1] - '0'), m = (t[2] - '0') * 10 + (t[3] - '0');
    clockFreeze(makeTime(2024, 3, 9 + (h * 60 + m <= hour * 60 + minute), h, m, 0));
    check(eventIsDue(clockNow()));
    RunDueEvent();
    for (const SentMessage& s : board.sent) {
        check(command[0] == '>');
        check(command.find(s.text) != std::string::npos);
    }
    board.checkLog();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzBoard board;
    if (size < 2)
        return 0;
    const int hour = data[0] % 24, minute = data[1] % 60;
    std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::vector<Line> lines = linesOf(file);
    checkEvents(file, lines, hour, minute);
    checkScanner(file, lines);
    board.reset();
    runEvent(board, file, hour, minute);
    takePendingCommand();
    return 0;
}
