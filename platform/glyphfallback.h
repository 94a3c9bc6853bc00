// What a code page 437 glyph becomes on a terminal whose character set lacks it (a
// Latin-1 locale has no line-drawing characters): the terminal's own line-drawing
// set where it has a like shape, else a plain ASCII stand-in, never a blank.
#pragma once

#include <cstdint>

struct GlyphFallback {
    char acs;    // the glyph's letter in the terminal's line-drawing set (terminfo acsc); 0: none
    char ascii;  // the stand-in where the terminal has no line-drawing set, or acs is 0
};

GlyphFallback cp437GlyphFallback(uint8_t ch);
