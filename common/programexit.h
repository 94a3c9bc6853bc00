// Ending the process: the one place that does, and that prints the termination
// text of a start that cannot go on.
#pragma once

#include <string>

// Ends the process (exit code `code`): flushes the screen and lets the exit hook
// give the terminal back (then, for a code other than 0, the last log messages go
// to standard error), or prints the screen's rows when no hook is set.
[[noreturn]] void ExitProgram(int code);
[[noreturn]] void AbortProgram();  // ExitProgram(1)
// Ends the program at start-up: sets the quit flag, prints the text and
// "Kestrix/2: abnormal termination." on the screen, exit code 1.
[[noreturn]] void abnormalExit(const std::string& text);
// The program's way of giving the terminal back, run first on the way out.
void consoleSetExitHook(void (*hook)());
// Prints the screen's rows down to the cursor as UTF-8 on standard output.
void dumpScreen();
