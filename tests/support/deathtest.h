// What the death tests of a stop share. A death test's child runs the test again
// from its start, so they make no temporary directory (its name would differ in
// the child, and the child's copy would never be removed) and log to no file: the
// child shows what the stop left by writing the screen's rows to stderr as it exits.
#pragma once

#include <sys/wait.h>

#include "common/console.h"
#include "platform/screen.h"
#include "support/layout.h"

// A screen wide enough that no message wraps, the log window on it, no log file.
inline void startDeathTestScreen() {
    screenInit(160, 25);
    consoleSetLayout(layoutFor(160, 25));
    consoleSetLogFile("NUL");
}

inline bool exitedNonZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }
