// Where the robot's screen areas stand (console.h holds the layout itself): the
// layout at start, the SysOp's move of the infobar, and the layout again when the
// terminal changes its size. The log window keeps its rows through a resize and
// the console window takes the rest, as at start.
#pragma once

#include <string_view>

#include "common/console.h"

// The console window's least rows: one row of output above the input row.
inline constexpr int minConsoleRows = 3;

// The layout a run starts with on a grid of cols x rows: the log window on rows
// 2..5, the bar on row 6, the console window to the last row.
ScreenLayout startLayout(int cols, int rows);

// How the log window gives up rows when the bar moves up by d: the empty rows
// below the newest message first, then the oldest messages at its top.
struct LogShrink {
    int emptyRows = 0;
    int oldestRows = 0;
    bool operator==(const LogShrink&) const = default;
};
LogShrink logShrinkFor(const ScreenLayout& l, int d);
// How many of the console window's oldest rows must go so that its text and the
// input row below it fit a console window of `rows` rows (rows - 1 screen rows).
int consoleRowsToDrop(const ScreenLayout& l, int rows);

// A resize to cols x rows: the new layout, and the rows that the old screen gives
// up for it. The log window keeps its rows unless the console window would have
// fewer than minConsoleRows; then the bar moves up as the SysOp's move would.
struct Relayout {
    ScreenLayout layout;
    LogShrink log;           // taken from the log window, the bar moving up
    int consoleDropped = 0;  // the console window's oldest rows
};
Relayout planRelayout(const ScreenLayout& old, int cols, int rows);

// The terminal's resize hook: lays the screen out for cols x rows (on the terminal
// thread, under the screen lock). The grid takes the new size keeping what fits,
// the title line and the bar are widened, and the console's input is drawn again
// at the new foot.
void relayoutScreen(int cols, int rows);

// The MOVEBAR command: moves the bar to screen row `argument`, resizing the log and
// console windows; with an empty argument it asks at the console.
void MoveInfobar(std::string_view argument);
