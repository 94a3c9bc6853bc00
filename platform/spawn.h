// Child programs without a shell: a waited-for child whose output the caller draws,
// and a detached child that outlives us.
//
// A child gets an argv as given (no word splitting, no globbing, no quoting rules),
// standard input from /dev/null so that a program that asks a question cannot hang
// us, no descriptor of ours but its standard output and error, and the signal mask
// and dispositions of a fresh process. Its working directory is set for the child
// alone: our own current directory never changes, so no other thread is disturbed.
//
// A waited-for child runs in a session of its own, so it has no controlling
// terminal: a program that asks for a password on /dev/tty fails at once.
//
// A waited-for child dies with us (SIGKILL as its parent-death signal), also when we
// are killed and can end nothing ourselves; it is forked and exec'd by hand for that,
// since posix_spawn cannot set the signal. The signal is tied to the thread that
// forked, and that thread waits for the child, so only the end of the whole process
// sends it. What the child starts in turn is its own affair. A detached child is
// spawned without the signal: it is meant to outlive us.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Receives the child's standard output and error as they come, in pieces of any size.
using SpawnOutput = std::function<void(std::string_view bytes)>;

struct [[nodiscard]] SpawnResult {
    bool started = false;
    int startError = 0;  // errno of the failed start
    int exitCode = -1;   // -1 also when a signal ended the child
};

// Asked while waiting; true ends the child (SIGTERM, then SIGKILL after 2 s).
using SpawnCancel = std::function<bool()>;

// Limits set on the child before its exec.
struct SpawnLimits {
    uint64_t maxFileBytes = 0;  // RLIMIT_FSIZE: no file it writes grows past this; 0 none
};

// Runs argv[0] (found in PATH when it holds no "/") in workDir (empty: ours) and waits
// for it, handing its output to `output` while it runs.
SpawnResult spawnAndWait(const std::vector<std::string>& argv, const std::string& workDir,
                         const SpawnOutput& output, const SpawnCancel& cancel = {},
                         const SpawnLimits& limits = {});

// Starts argv[0] in a session of its own with its output discarded and returns at
// once; the child is reaped in the background. 0, or the errno of the failed start.
[[nodiscard]] int spawnDetached(const std::vector<std::string>& argv);

// True when PATH (or the path itself, when it holds a "/") names an executable file.
bool programInPath(std::string_view program);
