// Where the robot's screen areas stand (console.h holds the layout itself): the
// layout at start, the SysOp's move of the infobar, and the layout again when the
// terminal changes its size. Through a resize the bar keeps its distance from its
// usual row for the new height, and the console window takes the rest, as at start.
#pragma once

#include <string>
#include <string_view>

#include "common/console.h"

// The console window's least rows: one row of output above the input row.
inline constexpr int minConsoleRows = 3;

// The bar's usual row on a grid of `rows` rows: row 6 of 25, and one row lower for
// every three rows beyond 25, so that a taller terminal gives a third of its extra
// rows to the log window and the rest to the console window.
int usualBarRow(int rows);
// The bar's row `shift` rows below (above, when negative) its usual one, kept
// between row 3 and the last row that leaves the console window its least rows.
int barRowFor(int rows, int shift);
// The columns of the log and console windows on a grid `cols` wide: all of them,
// or those left of the node panel (nodepanel.h).
int textColumns(int cols);

// The layout a run starts with on a grid of cols x rows: the bar on its usual row
// (or where the SysOp chose to keep it), the log window above, the console window
// below to the last row.
ScreenLayout startLayout(int cols, int rows);
// The layout of the batch grid of --run: the same rows, and every column for the
// text, since no node panel is drawn there and a long line must come out whole.
ScreenLayout batchLayout(int cols, int rows);

// Reads the bar's kept place (ambro.bar in the start directory: the rows below its
// usual one, a negative number for above) for startLayout; true when there is none
// or it was read, false when the file is there but holds no such number (the bar
// then starts at its usual row).
[[nodiscard]] bool loadKeptBarPlace();
// The state file's name, for the messages.
std::string keptBarFileName();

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
// up for it. The bar keeps its distance from its usual row (as far as the new rows
// allow): moving up it takes rows from the log window as the SysOp's move would,
// moving down it gives the log window blank rows above its last one.
struct Relayout {
    ScreenLayout layout;
    LogShrink log;           // taken from the log window, the bar moving up
    int consoleDropped = 0;  // the console window's oldest rows
    int barDown = 0;         // blank rows given to the log window, the bar moving down
};
Relayout planRelayout(const ScreenLayout& old, int cols, int rows);

// The terminal's resize hook: lays the screen out for cols x rows (on the terminal
// thread, under the screen lock). The grid takes the new size keeping what fits,
// the title line and the bar are widened, and the console's input is drawn again
// at the new foot.
void relayoutScreen(int cols, int rows);

// The MOVEBAR command: moves the bar to screen row `argument`, resizing the log and
// console windows; with an empty argument it asks at the console. With "KEEP" after
// the row (MOVEBAR 12 KEEP) the bar's place is also kept in ambro.bar for the next
// starts; moved to its usual row that way, the file goes.
void MoveInfobar(std::string_view argument);
