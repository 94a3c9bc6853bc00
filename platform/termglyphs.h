// What each code page 437 byte is drawn as on this terminal: the glyph itself where
// the locale has it, else the terminal's line-drawing set or an ASCII stand-in
// (line drawing under Latin-1); and text in the locale's character set for what is
// printed after the terminal is given back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/glyphfallback.h"

// Decided once at the start (after newterm, which reads the line-drawing set), as
// the locale does not change meanwhile.
void termGlyphsChoose();
// {0, 0}: the glyph itself.
const GlyphFallback& termGlyphFor(uint8_t ch);
// UTF-8 text in the locale's character set; a character the set lacks takes the
// glyph's ASCII stand-in.
std::string termInLocale(const std::string& utf8);
