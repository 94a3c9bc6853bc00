// The log file: one open, write and close per append, so that other programs can
// read or rotate it between prints; and the texts every log line is made of.
#pragma once

#include <string>
#include <string_view>

// The log file; "NUL" (or empty) discards the log.
void consoleSetLogFile(const std::string& path);
std::string consoleLogFile();
// Appends bytes as they are; true when written (or discarded).
[[nodiscard]] bool appendLogFile(const std::string& bytes);

std::string TimeStamp();      // "hh:mm"
std::string LogDatePrefix();  // "yymmdd "
void WriteLogSeparator();
// Creates the log when missing, never cutting one that exists; then the separator.
[[nodiscard]] bool OpenLogAtStart();  // false when the log can be neither opened nor created

// A caller's text made fit for one log line: control codes (below 32, and 127)
// become visible caret forms (CR "^M", LF "^J", ESC "^["), so that no caller
// can break a log line or forge one.
std::string logSafe(std::string_view text);
