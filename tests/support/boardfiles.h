// What the robot's own files on a board must look like however the robot stopped:
// the shapes that the long-running tests (a robot killed at random, a robot under
// load for minutes) check after every stop and at the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A log line without its CR LF: "yymmdd " and either the time "hh:mm " or six blanks
// (a continuation line), then printable text; or the dated separator line.
bool wellFormedLogLine(std::string_view line);

struct LogShape {
    size_t lines = 0;                    // ended lines
    std::vector<std::string> malformed;  // ended lines that are not well formed
    std::string tail;                    // bytes after the last CR LF
};
LogShape logShape(const std::string& bytes);

// The hidden temporary files that a whole-file replacement leaves while it writes
// (".kx-NAME.XXXXXX"), in `dir` and the directories below it; paths relative to dir.
std::vector<std::string> replaceTemporaries(const std::string& dir);

// The texts of the "Nodemessage from" lines of the log: every request the robot read.
std::vector<std::string> answeredTexts(const std::string& logPath);
// How many log lines hold `what`.
size_t logLinesWith(const std::string& logPath, const std::string& what);

// Resident memory of a running process in kB (VmRSS), -1 when it cannot be read.
long residentKb(int pid);
