// The ANSI renderer: shows texts with ANSI escape sequences (colours, cursor moves,
// clearing, cursor save/restore) on the screen grid, character by character.
//
// Invariants:
//  1. The state record is the whole renderer: one per text or bulletin, started
//     fresh; nothing is kept between two states.
//  2. The escape buffer holds ESC, "[" and parameter characters only, never more
//     than ansiEscapeMax of them; everything that is not a known sequence is shown
//     as the characters it consists of.
//  3. Drawing happens only through platform/screen.h, under the screen lock, in the
//     current window; positions and clamps take that window as 80 x 25 cells.
//  4. Nothing sounds under the screen lock: a BEL is counted, and whoever took the
//     lock for the text rings the bells with ansiSoundBells once it has let go (a
//     beep waits for the tone lock, which a yell holds for its whole tune).
#pragma once

#include <cstdint>
#include <string_view>

constexpr int ansiEscapeMax = 50;

struct AnsiState {
    char esc[ansiEscapeMax] = {};  // the sequence read so far
    int escLen = 0;
    int foreground = 7;  // PC colour; 8 (bright) and 16 (blink) may have been added
    int background = 0;  // PC colour, low three bits used
    bool bold = false, blink = false, reverse = false;
    bool attrsChanged = false;         // an "m" changed something since the last printed character
    int savedRow = -1, savedCol = -1;  // -1: nothing saved
    int bells = 0;                     // BELs met and not yet sounded
};

// Interprets one character at the cursor of the current window.
void renderAnsiChar(AnsiState& state, uint8_t ch);
void renderAnsiText(AnsiState& state, std::string_view text);
// Sounds the counted bells (2000 Hz, 75 ms each) and clears the count. Called
// without the screen lock.
void ansiSoundBells(AnsiState& state);
