// The log file, held open between lines and written with one write a line; other
// programs may read it and rotate it while the robot runs (by renaming it away or
// by copying and truncating it). And the texts every log line is made of.
#pragma once

#include <string>
#include <string_view>

// The log file; "NUL" (or empty) discards the log.
void consoleSetLogFile(const std::string& path);
std::string consoleLogFile();
// Appends bytes as they are, in one write; true when written (or discarded). An
// append looks at the name first: a log renamed away or deleted is let go, and the
// name's file (made when missing) is written instead. Outside a LogBatch every
// append looks; inside one, see there.
[[nodiscard]] bool appendLogFile(const std::string& bytes);

// While one is held on a thread (the lines of one look at the nodemessages), that
// thread's appends look at the name at the batch's first line and then at most once
// every `recheckMs` milliseconds, not before every line: lines written in the short
// while after a rotation by rename still go to the renamed file, as a rotation tool
// expects of a program that holds its log open (it waits, or signals). A rotation by
// copy and truncate needs no look: every line goes to the end of the file as it is
// then. Batches nest: an inner one is part of the outer one.
class LogBatch {
public:
    explicit LogBatch(int recheckMs = 100);
    ~LogBatch();
    LogBatch(const LogBatch&) = delete;
    LogBatch& operator=(const LogBatch&) = delete;

private:
    bool outer_ = false;
};

std::string TimeStamp();      // "hh:mm"
std::string LogDatePrefix();  // "yymmdd "
void WriteLogSeparator();
// Creates the log when missing, never cutting one that exists; then the separator.
[[nodiscard]] bool OpenLogAtStart();  // false when the log can be neither opened nor created

// A caller's text made fit for one log line: control codes (below 32, and 127)
// become visible caret forms (CR "^M", LF "^J", ESC "^["), so that no caller
// can break a log line or forge one.
std::string logSafe(std::string_view text);
