// External programs: the unpackers and the virus scanner as waited-for children in
// the work directory, the SysOp's shell in a window of its own, and the macros of an
// unpack command line.
//
// A command line is split into words at its blanks before any macro is replaced, so
// that a value (a file name with blanks or "%p" in it) is always one argument and
// never reaches a shell: there is none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The words of a command line, split at blanks.
std::vector<std::string> splitCommandLine(std::string_view line);

// The line with its macros replaced (%e escape, %r CR, %p the upload's absolute path,
// %f %d "*.*", %F %D "*", %c COMSPEC), in that order, cut to 255 characters.
std::string ExpandCommandMacros(std::string_view line, std::string_view name);
// The same per word, each word uncut: a path must never lose its end.
std::vector<std::string> expandCommandWords(std::string_view line, std::string_view name);
// The upload's absolute path: a child runs in the work directory.
std::string uploadPath(std::string_view name);

// Runs the program with its arguments and waits: ">>>" and the command line on the
// console, the child's output there as it comes, then "Return=" and its exit code
// (-1 after a signal), or "Execution error #" and -1 when it does not start.
[[nodiscard]] int RunProgram(const std::vector<std::string>& argv);
// The same with the work directory as the child's current directory.
[[nodiscard]] int RunInWorkDirectory(const std::vector<std::string>& argv);
// What a waited-for child may use, and why it ended.
struct ChildBudget {
    std::string what;           // for the log: "unpacker", "virus scanner", ...
    int seconds = 0;            // 0: no time limit
    uint64_t maxFileBytes = 0;  // RLIMIT_FSIZE; 0: none
    uint64_t maxTreeBytes = 0;  // the work directory's total; 0: not watched
};
enum class ChildEnd { Exited, NotStarted, Stopped, TimedOut, TooMuch };
struct ChildOutcome {
    int exitCode = -1;
    ChildEnd end = ChildEnd::NotStarted;
    // True only when the child ended by itself with an exit code to judge.
    bool answered() const { return end == ChildEnd::Exited; }
};
// RunInWorkDirectory within a budget: past its time, or once the work directory
// holds more than allowed, the child's process group is ended (SIGTERM, then
// SIGKILL) and the console and the log say why.
[[nodiscard]] ChildOutcome RunLimitedInWorkDirectory(const std::vector<std::string>& argv,
                                                     const ChildBudget& budget);
// The same in a directory of the caller's choice (each scan has one of its own
// below the work directory); the budget's tree is that directory.
[[nodiscard]] ChildOutcome RunLimitedIn(const std::string& dir,
                                        const std::vector<std::string>& argv,
                                        const ChildBudget& budget);
// The work directory as an absolute path without its trailing "/".
std::string workDirectoryPath();

// Opens program with its inputs in a window of its own, titled, and returns at once:
// a new tmux window inside tmux, else a terminal emulator when a display is there.
// The log says why when neither can be had.
void StartSession(const std::string& program, const std::string& inputs, const std::string& title);
// The SysOp's shell: COMSPEC, else SHELL, else /bin/sh.
std::string shellProgram();

// A line in the console's grey, cut into pieces of the console's width, one row each.
void consolePrintRows(const std::string& text);

// A child's output made fit for the console: UTF-8 to code page 437, control codes
// as visible caret forms, no colour codes.
std::string consoleSafe(std::string_view text);
