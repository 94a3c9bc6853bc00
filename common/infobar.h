// The title line (row 1: program name and a running clock) and the infobar (row
// logBottom + 1: the board's calls, minutes and messages of today and yesterday),
// both white on blue. Where the bar stands is the screen layout's (console.h).
//
// Every drawing routine holds the screen lock throughout and leaves the window,
// the cursor and the colour as it found them (except DrawScreenFrame, which starts
// the screen afresh), so it may run on any thread in the middle of other output.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/stats.h"
#include "common/version.h"


// Clears the screen, draws the robot's title line and the infobar; false when the
// statistics file could not be read (the log says why), and the caller decides.
[[nodiscard]] bool DrawScreenFrame();
// Paints row 1 blue with the title text and the black bar ten columns from the
// right edge (column 70 of an 80-column screen).
void DrawTitleLine(std::string_view title);
// Reads the statistics file at path (the board's statFile()); a read failure is
// logged and gives nothing. The open follows the data-file rule, whose fatal stop
// (the robot's) ends the program when the file cannot be opened. Called without
// the screen lock, since the open may wait.
[[nodiscard]] std::optional<StatRecord> readStatFile(const std::string& path);
// Reads bbbsstat.dat into the shared copy and redraws the bar; false, with the bar
// and the copy as they were, when the file could not be read.
[[nodiscard]] bool DrawInfobar();
// The bar text with its colour codes: cut after the 124th character, and never
// wider than 80 columns on screen even when very large counters push colour codes
// past that cut. It always fills the 80 columns: 28 blanks end it before the cut.
std::string infobarText(const StatRecord& rec);
// For a grid that changed its width from oldCols: the bar is blue to the new right
// edge, and the black bar and the clock of the title line stand at their places
// from the right edge again, the clock showing what it showed.
void frameRowsToWidth(int oldCols);
// Writes the eight characters of a clock text into row 1 (columns 72-79 of an
// 80-column screen, the last eight but one of a wider one, as the title line was
// drawn); the colours there and the cursor stay as they are.
void WriteTitleClock(std::string_view timeText);
