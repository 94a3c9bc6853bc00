// The PC's sixteen colours on a terminal of 0, 8, 16 or more colours.
#pragma once

// How a PC attribute is shown on a terminal of `colours` colours: curses colour
// numbers, and bold standing in for the bright foregrounds below 16 colours. There a
// bright foreground on its own colour (light blue on blue) becomes a readable one:
// bold white, or the normal grey on black, or black on grey.
struct TerminalLook {
    int fg = 7, bg = 0;
    bool bold = false, blink = false;
};
TerminalLook terminalLookFor(unsigned char attr, int colours);

// Once ncurses runs: starts its colours where the terminal has any.
void termColoursStart();
// The terminal's colours; 0: no colour at all.
int termColourCount();
// The curses colour pair of a curses foreground and background, made at first use.
int termColourPair(int fg, int bg);
