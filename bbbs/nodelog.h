// BBBS's per-node log: a text file with a dated line for every event of the node.
// Of a line only three fields are fixed: the date (columns 1-6, six characters
// compared as text), the event's time (columns 8-12, "hh:mm") and the event word
// (columns 14-19, "Login:" or "Logout"). Empty lines and continuation lines (six
// leading blanks) carry no date.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

enum class NodeLogEvent { Other, Login, Logout };

struct NodeLogLine {
    bool dated = false;     // false for an empty or continuation line: skip it whole
    std::string_view date;  // columns 1-6 (shorter when the line is)
    std::string_view time;  // columns 8-12, as written
    NodeLogEvent event = NodeLogEvent::Other;
};

// Splits one line (without its line end) into the fields; views into `line`. Inline,
// with fixed-width compares, since a busy node's log has millions of lines.
inline NodeLogLine parseNodeLogLine(std::string_view line) {
    NodeLogLine out;
    if (line.empty())
        return out;
    std::string_view date = line.substr(0, 6);
    if (line[0] == ' ' && date.find_first_not_of(' ') == std::string_view::npos)
        return out;  // a continuation line
    out.dated = true;
    out.date = date;
    if (line.size() > 7)
        out.time = line.substr(7, 5);
    if (line.size() >= 19) {
        const char* word = line.data() + 13;
        if (std::memcmp(word, "Login:", 6) == 0)
            out.event = NodeLogEvent::Login;
        else if (std::memcmp(word, "Logout", 6) == 0)
            out.event = NodeLogEvent::Logout;
    }
    return out;
}

// Minutes since midnight of an "hh:mm" text with hour 0-23 and minute 0-59, or -1.
inline int nodeLogClockMinutes(std::string_view t) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (t.size() != 5 || !digit(t[0]) || !digit(t[1]) || t[2] != ':' || !digit(t[3]) ||
        !digit(t[4]))
        return -1;
    int h = (t[0] - '0') * 10 + (t[1] - '0');
    int m = (t[3] - '0') * 10 + (t[4] - '0');
    return h > 23 || m > 59 ? -1 : h * 60 + m;
}

// A line as BBBS writes it: date "yymmdd", time "hh:mm", event word, and the rest.
std::string nodeLogLineText(std::string_view date, std::string_view time, NodeLogEvent event,
                            std::string_view rest);
