// What the information reports share: printf over the program's own texts, the
// numbered text in the configured form, and the one log line every report writes.
#pragma once

#include <string>

// printf over one of the program's own texts (never a caller's), cut to a short
// string of 255 characters.
std::string formatText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The same over a text from the table; arguments are passed as printf takes them.
template <typename... Args> std::string formatReport(const std::string& fmt, Args... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    return formatText(fmt.c_str(), args...);
#pragma GCC diagnostic pop
}

// Report text N in the form the configuration asks for (plain N, ANSI N + 100).
std::string reportText(int n);

bool isLocalNode(int node);  // the robot's own node: the SysOp at the console

// A report's log line: head + localTail for the robot's own node, otherwise
// head + remoteTail + the node number.
void logReportSent(const std::string& head, const char* localTail, const char* remoteTail,
                   int node);

// The opening of the report frame: in ANSI mode the information line behind the
// reply prefix and an empty line; nothing in plain mode.
void sendFrameOpen(int node);

// The closing of the report frame: an empty line in ANSI mode; nothing in plain mode.
void sendFrameClose(int node);
