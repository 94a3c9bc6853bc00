// The title line (row 1: program name and a running clock) and the infobar (row
// logBottom + 1: the board's calls, minutes and messages of today and yesterday),
// both white on blue, and the SysOp's command that moves the infobar.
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
// Paints row 1 blue with the title text and the black bar at column 70.
void DrawTitleLine(std::string_view title);
// Reads bbbsstat.dat in dir; a read failure is logged and gives nothing. The open
// follows the data-file rule, whose fatal stop (the robot's) ends the program when
// the file cannot be opened. Called without the screen lock, since the open may wait.
std::optional<StatRecord> readStatFile(const std::string& dir);
// Reads bbbsstat.dat into the shared copy and redraws the bar; false, with the bar
// and the copy as they were, when the file could not be read.
[[nodiscard]] bool DrawInfobar();
// The bar text with its colour codes: cut after the 124th character, and never
// wider than 80 columns on screen even when very large counters push colour codes
// past that cut. It always fills the 80 columns: 28 blanks end it before the cut.
std::string infobarText(const StatRecord& rec);
// Writes the eight characters of a clock text into columns 72-79 of row 1; the
// colours there and the cursor stay as they are.
void WriteTitleClock(std::string_view timeText);
// The MOVEBAR command: moves the bar to screen row `argument`, resizing the log and
// console windows; with an empty argument it asks through the line-input hook.
void MoveInfobar(std::string_view argument);

// The console's line input, installed when the console starts; until then an empty
// MOVEBAR argument ends the command silently.
using InfobarLineInput = std::string (*)(const std::string& prompt);
void infobarSetLineInput(InfobarLineInput input);
