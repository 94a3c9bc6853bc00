#include "bbbs/nodelog.h"

namespace {

constexpr size_t dateWidth = 6, timeAt = 7, timeWidth = 5, wordAt = 13, wordWidth = 6;

std::string_view field(std::string_view line, size_t at, size_t width) {
    return at >= line.size() ? std::string_view() : line.substr(at, width);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

NodeLogLine parseNodeLogLine(std::string_view line) {
    NodeLogLine out;
    std::string_view date = field(line, 0, dateWidth);
    if (date.empty() || date.find_first_not_of(' ') == std::string_view::npos)
        return out;
    out.dated = true;
    out.date = date;
    out.time = field(line, timeAt, timeWidth);
    std::string_view word = field(line, wordAt, wordWidth);
    if (word == "Login:")
        out.event = NodeLogEvent::Login;
    else if (word == "Logout")
        out.event = NodeLogEvent::Logout;
    return out;
}

int nodeLogClockMinutes(std::string_view t) {
    if (t.size() != 5 || !isDigit(t[0]) || !isDigit(t[1]) || t[2] != ':' || !isDigit(t[3]) ||
        !isDigit(t[4]))
        return -1;
    int h = (t[0] - '0') * 10 + (t[1] - '0');
    int m = (t[3] - '0') * 10 + (t[4] - '0');
    if (h > 23 || m > 59)
        return -1;
    return h * 60 + m;
}

std::string nodeLogLineText(std::string_view date, std::string_view time, NodeLogEvent event,
                            std::string_view rest) {
    const char* word = event == NodeLogEvent::Login    ? "Login:"
                       : event == NodeLogEvent::Logout ? "Logout"
                                                       : "      ";
    std::string s(date);
    s += ' ';
    s += time;
    s += ' ';
    s += word;
    if (!rest.empty()) {
        s += ' ';
        s += rest;
    }
    return s;
}
