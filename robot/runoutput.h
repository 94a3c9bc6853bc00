// What ambro --run prints: the console window's rows as they scroll off the grid,
// in order, then the rows still on it; and the lines of LOG and BLOG written straight
// to the output as the same rows, without drawing them on the grid.
//
// Invariants:
//  1. The output is the console window's rows from the first to the last that holds
//     text, each as cellsToText gives it in the locale's encoding and a line feed,
//     whether a row went through the grid or straight out.
//  2. What the straight listing holds back (its buffer, the blank rows that may yet
//     turn out to be the last) goes out before anything printed after it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/screen.h"

// One row of screen cells as UTF-8, trailing blanks left out; with colour, the
// cells' PC colours as SGR sequences, reset at the end of the row.
std::string cellsToText(const std::vector<ScreenCell>& cells, bool colour);

// Starts the run's output to `out`: the scrolled hook, and (with straightListing)
// the listing sink that writes LOG and BLOG straight out. Without it every listed
// line is drawn on the grid and leaves it as the other console output does.
void runOutputStart(FILE* out, bool colour, bool straightListing = true);
// Writes the console rows still on the grid, down to the last that holds text.
void runOutputFlushConsole();
// For a run that ends on a fatal error, on `err` without colours: the log window's
// rows that scrolled away and the rows above the console window that hold text.
void runOutputFailure(FILE* err);
// Ends the run's output: the hook and the sink are cleared.
void runOutputStop();
