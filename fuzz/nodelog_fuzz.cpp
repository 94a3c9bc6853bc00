// Feeds arbitrary lines to the node-log line reader and the clock-time reader: the
// fields must lie inside the line, a dated line must have a date that is not all
// blanks, and a clock time must come back as a minute of the day or -1.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bbbs/nodelog.h"
#include "fuzz/check.h"

namespace {

bool inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view line(reinterpret_cast<const char*>(data), size);
    NodeLogLine l = parseNodeLogLine(line);
    check(inside(l.date, line) && inside(l.time, line));
    check(l.date.size() <= 6 && l.time.size() <= 5);
    if (l.dated)
        check(l.date.find_first_not_of(' ') != std::string_view::npos);
    else
        check(l.event == NodeLogEvent::Other);
    int m = nodeLogClockMinutes(line.substr(0, 5));
    check(m >= -1 && m < 1440);
    return 0;
}
