// Colour-coded output (colourtext.h) to the screen areas and the log file
// (logfile.h). Ending the program is programexit.h.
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
#include <vector>

#include "common/logfile.h"

enum class Target { Console = 0, Log = 1, Direct = 2 };

// Layout state; changed only at start-up, by the infobar move and by CLS.
extern std::atomic<int> screenWidth;
extern std::atomic<int> logBottom;
extern std::atomic<int> consoleRows;
extern std::atomic<int> logLine;
extern std::atomic<int> consoleLine;

// Sets the layout for a screen of the given size (logBottom 5, console to the end).
void consoleSetLayout(int cols, int rows);

void ConsolePrint(Target target, std::string_view text);
// At a full page (lineNumber a multiple of it): "--More--" and the key typed, in upper
// case (0 for named keys), claimed from readers on other threads; 0 elsewhere.
int MorePause(int lineNumber);
// Batch runs have no keyboard to answer "--More--": with paging off MorePause
// never stops.
void consoleSetPaging(bool on);
// What ends a "--More--" wait without a key (answer 0): the program's quit, asked
// after every nudge. Installed before any thread pages; without it a wait lasts
// until a key.
void consoleSetPagerStop(bool (*stop)());
// An ANSI text on the console line; its bells sound after the screen lock is let go.
void ConsolePrintAnsi(std::string_view text);

// Ends the console row that the last console text left unfinished; nothing when it
// ended its line (the next text then starts right under it, with no empty row).
void consoleEndRow();

// The last few log messages' lines, without colour codes (code page 437).
std::vector<std::string> consoleLastLogLines();

// Selects the console window (whole width) as the current window.
void selectConsoleWindow();
// Positions the cursor where the next console text goes (scrolling when needed).
void placeConsoleCursor();

// One log line: the time in bright white (or in the colour of the code letter
// given), then the text as given and the line end. The text brings its own blank
// and colour (" `7..."); a text without a code goes on in the time's colour.
void logLineF(std::string_view text, char timeColour = 'f');
// The console's line input redraws its row (the window's last) after every console
// print, since a print at the bottom scrolls the window and the input row with it.
void consoleSetInputRedraw(void (*redraw)());
// ... and erases its rows before every console print (ConsolePrintAnsi too), so that
// the print finds the window as it would be without the input line.
void consoleSetInputErase(void (*erase)());
// Batch tools: every print is also written, without colour codes, to this stream.
void consoleSetEcho(FILE* stream);
