// Colour-coded text: a backtick and one hexadecimal digit in small letters ("`f",
// "`7") set the foreground of what follows and show nothing; any other backtick
// is an ordinary character. Every program's screen text is written this way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The colour (0..15) of a code starting at text[i], or -1 when none starts there.
int colourCodeAt(std::string_view text, size_t i);

// Calls put(byte, attribute) for every shown character, starting in `attr`; a code
// keeps the background and blink bits and sets the foreground. Returns the
// attribute the text ends in.
template <class Put> uint8_t walkColourText(std::string_view text, uint8_t attr, Put put) {
    for (size_t i = 0; i < text.size(); i++) {
        int colour = colourCodeAt(text, i);
        if (colour >= 0) {
            attr = static_cast<uint8_t>((attr & 0x70) | colour);
            i++;
            continue;
        }
        put(static_cast<uint8_t>(text[i]), attr);
    }
    return attr;
}

// The characters a text shows, without its codes.
std::string plainText(std::string_view text);
// The number of characters a text shows.
int visibleLength(std::string_view text);
// Cuts a text after the last character that fits into `width` columns; codes take
// no column. A backtick left alone by a cut would print as itself, so it becomes
// a blank.
std::string cutToColumns(std::string text, int width);
