// The log file, held open between lines and written with one write a line; other
// programs may read it and rotate it while the robot runs (by renaming it away or
// by copying and truncating it). And the texts every log line is made of.
#pragma once

#include <string>
#include <string_view>

// The log file; "NUL" (or empty) discards the log.
void consoleSetLogFile(const std::string& path);
std::string consoleLogFile();
// Appends bytes as they are, in one write; true when written (or discarded). Each
// append looks at the name first: a log renamed away or deleted is let go, and the
// name's file (made when missing) is written instead.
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
