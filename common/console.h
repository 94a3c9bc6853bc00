// Colour-coded output to the screen areas and the log file.
//
// Screen areas (rows from 1): title line 1; log window 2..logBottom; infobar
// logBottom+1; console window logBottom+2..logBottom+consoleRows. Every print holds
// the screen lock from start to end, so two threads' texts never mix inside a line;
// a log print appends to the log file after letting the lock go (one open, write and
// close each), so that a slow disk never stops the screen.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

enum class Target { Console = 0, Log = 1, Direct = 2 };

// Layout state; changed only at start-up, by the infobar move and by CLS.
extern std::atomic<int> screenWidth;
extern std::atomic<int> logBottom;
extern std::atomic<int> consoleRows;
extern std::atomic<int> logLine;
extern std::atomic<int> consoleLine;

// Sets the layout for a screen of the given size (logBottom 5, console to the end).
void consoleSetLayout(int cols, int rows);
// The log file; "NUL" (or empty) discards the log.
void consoleSetLogFile(const std::string& path);
std::string consoleLogFile();

void ConsolePrint(Target target, std::string_view text);
std::string TimeStamp();      // "hh:mm"
std::string LogDatePrefix();  // "yymmdd "
void WriteLogSeparator();
bool OpenLogAtStart();        // false when the log can be neither opened nor created
// At a full page (lineNumber a multiple of it): "--More--" and the key typed, in upper
// case (0 for named keys), claimed from readers on other threads; 0 elsewhere.
int MorePause(int lineNumber);
// Batch runs have no keyboard to answer "--More--": with paging off MorePause
// never stops.
void consoleSetPaging(bool on);
// An ANSI text on the console line; its bells sound after the screen lock is let go.
void ConsolePrintAnsi(std::string_view text);

// Selects the console window (whole width) as the current window.
void selectConsoleWindow();
// Positions the cursor where the next console text goes (scrolling when needed).
void placeConsoleCursor();

// A message in the house style: "`f" time " `7" text "\r\n", to the log.
void logLineF(std::string_view text);
// A caller's text made fit for one log line: control codes (below 32, and 127)
// become visible caret forms (CR "^M", LF "^J", ESC "^["), so that no caller
// can break a log line or forge one.
std::string logSafe(std::string_view text);

// Ends the process after a fatal error (exit code 1): flushes the screen, restores
// the terminal. The exit hook lets the terminal layer restore itself first.
[[noreturn]] void AbortProgram();
[[noreturn]] void ExitProgram(int code);
void consoleSetExitHook(void (*hook)());
// The console's line input redraws its row (the window's last) after every console
// print, since a print at the bottom scrolls the window and the input row with it.
void consoleSetInputRedraw(void (*redraw)());
// ... and erases its rows before every console print (ConsolePrintAnsi too), so that
// the print finds the window as it would be without the input line.
void consoleSetInputErase(void (*erase)());
// Batch tools: every print is also written, without colour codes, to this stream.
void consoleSetEcho(FILE* stream);
// Prints the screen's rows down to the cursor as UTF-8 on standard output.
void dumpScreen();
