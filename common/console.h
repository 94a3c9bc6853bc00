// Colour-coded output (colourtext.h) to the screen areas and the log file
// (logfile.h). Ending the program is programexit.h.
//
// Every print holds the screen lock from start to end, so two threads' texts never
// mix inside a line; a log print appends to the log file after letting the lock go
// (one open, write and close each), so that a slow disk never stops the screen.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/logfile.h"

enum class Target { Console = 0, Log = 1, Direct = 2 };

// The screen's areas, rows counted from 1: title line 1; log window 2..logBottom;
// infobar logBottom + 1; console window logBottom + 2 .. logBottom + consoleRows,
// whose last row is kept for the input. The program decides the layout (at its
// start, when the SysOp moves the bar, when the terminal is resized); the prints
// here follow the one they are given.
//
// Invariants:
//  1. logBottom + consoleRows is the grid's row count, so the console window ends
//     on the last row; 2 <= logBottom and consoleRows >= 3 (one output row, one
//     input row).
//  2. width is the log and console windows' column count: the grid's, or fewer
//     when a panel of the program's stands at the right (the title line and the
//     bar span the whole grid all the same).
//  3. logLine is the log window's row for the next message, from 1; past
//     logBottom - 1 the window is full and scrolls.
//  4. consoleLine is the console window's row for the next text, from 1; past
//     consoleRows - 2 the window is full and scrolls above the input row.
//  5. Read and changed only under the screen lock (screen.h), so that a print
//     never sees half of a change.
struct ScreenLayout {
    int width = 80;
    int logBottom = 5;
    int consoleRows = 20;
    int logLine = 1;
    int consoleLine = 1;
    bool operator==(const ScreenLayout&) const = default;
};

// The layout itself, for code that holds the screen lock.
ScreenLayout& screenLayout();
// A copy taken under the lock, for readers that do not hold it.
ScreenLayout layoutNow();
// Replaces the layout (under the lock).
void consoleSetLayout(const ScreenLayout& layout);

void ConsolePrint(Target target, std::string_view text);
// At a full page (lineNumber a multiple of it): "--More--" and the key typed, in upper
// case (0 for named keys), claimed from readers on other threads; 0 elsewhere.
int MorePause(int lineNumber);
// Batch runs have no keyboard to answer "--More--": with paging off MorePause
// never stops.
void consoleSetPaging(bool on);
// A "--More--" wait ends without a key (answer 0) when the program's pager stop
// says so (ProgramServices::pagerStop, asked after every nudge); without one a wait
// lasts until a key.
// An ANSI text on the console line; its bells sound after the screen lock is let go.
void ConsolePrintAnsi(std::string_view text);

// Ends the console row that the last console text left unfinished; nothing when it
// ended its line (the next text then starts right under it, with no empty row).
void consoleEndRow();

// The last few log messages' lines, without colour codes (code page 437).
std::vector<std::string> consoleLastLogLines();
// Forgets them: an exit hook that has printed the log itself, so that a stop does
// not print them a second time.
void consoleForgetLastLogLines();

// What the log has suffered since the program started: the fault lines logged (the
// ones marked "`4***") and the lines the log file did not take.
struct LogFigures {
    long faults = 0;
    long lostLines = 0;
    bool operator==(const LogFigures&) const = default;
};
LogFigures consoleLogFigures();

// Selects the console window (whole width) as the current window.
void selectConsoleWindow();
// Positions the cursor where the next console text goes (scrolling when needed).
void placeConsoleCursor();

// One log line: the time in bright white (or in the colour of the code letter
// given), then the text as given and the line end. The text brings its own blank
// and colour (" `7..."); a text without a code goes on in the time's colour.
void logLineF(std::string_view text, char timeColour = 'f');
// The same line as text, with its colour codes, for a print of its own.
std::string logLineText(std::string_view text, char timeColour = 'f');
// The program's line input (ProgramServices::inputRedraw) redraws its row (the
// window's last) after every console print, since a print at the bottom scrolls the
// window and the input row with it; and erases its rows before every console print
// (ConsolePrintAnsi too, ProgramServices::inputErase), so that the print finds the
// window as it would be without the input line.
// Batch tools: every print is also written, without colour codes, to this stream.
void consoleSetEcho(FILE* stream);
