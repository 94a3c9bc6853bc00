// What every information report is made of: its numbered texts in the configured
// form, printf over them cut to a short string, the frame around an ANSI report,
// and the one log line that names where the report went.
#pragma once

#include <string>

// Report text N in the form the configuration asks for (plain N, ANSI N + 100).
std::string reportText(int n);

// printf over one of the program's own texts (never a caller's), cut to a short
// string.
std::string formatReportText(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
template <typename... Args>
std::string formatReport(const std::string& fmt, Args... args) {
    return formatReportText(fmt.c_str(), args...);
}

// In ANSI mode a report opens with the banner line and a blank line, and closes
// with a blank line; plain reports have no frame.
void reportFrameOpen(int node);
void reportFrameClose(int node);

// One report's log line: the head, then the local tail, or the remote tail and the
// node number.
void logReportSent(const std::string& head, const char* localTail, const char* remoteTail,
                   int node);
