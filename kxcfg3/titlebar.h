// The editor's background and its title line: " KXCFG3 " with a running clock,
// blue while BBBS's configuration is found in the BBBS directory, red otherwise.
#pragma once

#include <string>

// The colour the title line has now (1 blue, 4 red).
int titleColour();
void setTitleColour(int colour);
// Switches between blue and red, repainting row 1's background in place.
void ToggleTitleColour();

// The whole screen light grey on cyan with the title line in row 1; a note (such
// as a damaged configuration file) is shown in the bottom row.
void DrawBackground(const std::string& note = {});

// Writes the time into the title line once a second until titleClockStop.
void titleClockStart();
void titleClockStop();
// The clock text hh:mm.ss of now.
std::string titleClockText();
