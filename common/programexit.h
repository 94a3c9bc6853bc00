// Ending the process: the one place that does, and the one that prints the text
// of a stop that is not normal. Library code returns its failures; the program
// decides to come here.
#pragma once

// Ends the process (exit code `code`): flushes the screen and lets the program give
// its terminal back (ProgramServices::giveTerminalBack; then, for a code other than
// 0, the last log messages go to standard error), or prints the screen's rows when
// the program holds no terminal.
[[noreturn]] void ExitProgram(int code);
[[noreturn]] void AbortProgram();  // ExitProgram(1)
// Ends the process at once (exit code `code`), flushing nothing and giving nothing
// back: for a second stop signal while the shutdown runs, after the caller put the
// terminal's modes back itself. Safe on any thread whatever locks it holds.
[[noreturn]] void ExitProgramAtOnce(int code);
// Where a stop that is not normal shows "Kestrix/2: abnormal termination.": while
// the program runs it is a log line with its time stamp, beside the failure the log
// already holds; at start-up, before the log and the screen frame exist, it goes
// straight to the screen after the program's own reason.
enum class StopPhase { Starting, Running };
// The one place that prints the termination text; then ExitProgram(1). Telling the
// program's threads to stop is the caller's part, as only the program knows them.
[[noreturn]] void abnormalExit(StopPhase phase);
// Prints the screen's rows down to the cursor as UTF-8 on standard output.
void dumpScreen();
