// BBBS's per-node log: a text file with a dated line for every event of the node.
// Of a line only three fields are fixed: the date (columns 1-6, six characters
// compared as text), the event's time (columns 8-12, "hh:mm") and the event word
// (columns 14-19, "Login:" or "Logout"). Empty lines and continuation lines (six
// leading blanks) carry no date.
#pragma once

#include <string>
#include <string_view>

enum class NodeLogEvent { Other, Login, Logout };

struct NodeLogLine {
    bool dated = false;      // false for an empty or continuation line: skip it whole
    std::string_view date;   // columns 1-6 (shorter when the line is)
    std::string_view time;   // columns 8-12, as written
    NodeLogEvent event = NodeLogEvent::Other;
};

// Splits one line (without its line end) into the fields; views into `line`.
NodeLogLine parseNodeLogLine(std::string_view line);

// Minutes since midnight of an "hh:mm" text with hour 0-23 and minute 0-59, or -1.
int nodeLogClockMinutes(std::string_view time);

// A line as BBBS writes it: date "yymmdd", time "hh:mm", event word, and the rest.
std::string nodeLogLineText(std::string_view date, std::string_view time, NodeLogEvent event,
                            std::string_view rest);
