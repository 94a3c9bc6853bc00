// The stop signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT): taken by one thread that waits for
// them, so that what they start (the robot's orderly shutdown) runs as ordinary code
// and not in a signal handler.
//
// Invariants:
//  1. stopSignalsBlock runs before any other thread exists: every thread inherits
//     the block, so no thread ever dies by one of these signals and the waiting
//     thread alone receives them.
//  2. SIGPIPE is ignored: a write to a reader that has gone fails with EPIPE and is
//     handled where it happens. A child program starts with the signals of a fresh
//     process (platform/spawn.h gives it the default actions and an empty mask).
//  3. The first stop signal runs `first` on the waiting thread; every later one runs
//     `again` (by default: the process ends at once, exit code 128 + signal), so a
//     shutdown that hangs can still be ended.
#pragma once

#include <functional>

using StopSignalAction = std::function<void(int signo)>;

// Blocks the stop signals in the calling thread and ignores SIGPIPE. False when the
// mask could not be set.
[[nodiscard]] bool stopSignalsBlock();

// Starts the waiting thread. False when it could not be started (the signals then
// stay blocked and pending; the caller decides whether to go on).
[[nodiscard]] bool stopSignalsStart(StopSignalAction first, StopSignalAction again = {});

// Ends the waiting thread (at the very end of the shutdown, and in tests). Signals
// that arrive later stay blocked.
void stopSignalsEnd();

// How many stop signals the waiting thread has taken since it started.
int stopSignalsTaken();

// The signal's name for a log line: "SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT", else "signal".
const char* stopSignalName(int signo);
