// The stand-ins for code page 437 glyphs that the locale's character set lacks.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/glyphfallback.h"

namespace {

// The line-drawing set's letters for lines, as the arms each one has.
struct Arms {
    bool up, down, left, right;
    bool operator==(const Arms&) const = default;
};

// Gives the shape a letter draws in the terminal's alternate character set: 'l' is the upper left
// corner, with arms going down and right. An unknown letter records a failure and yields no arms,
// which lets the caller carry on.
Arms acsArms(char letter) {
    switch (letter) {
    case 'q': return {false, false, true, true};
    case 'x': return {true, true, false, false};
    case 'l': return {false, true, false, true};
    case 'k': return {false, true, true, false};
    case 'm': return {true, false, false, true};
    case 'j': return {true, false, true, false};
    case 't': return {true, true, false, true};
    case 'u': return {true, true, true, false};
    case 'w': return {false, true, true, true};
    case 'v': return {true, false, true, true};
    case 'n': return {true, true, true, true};
    default: ADD_FAILURE() << "not a line letter: " << letter; return {};
    }
}

// The arms of a Unicode box-drawing character, single and double lines alike, as the
// chart of U+2500-U+256C groups them.
Arms unicodeArms(char32_t c) {
    // Bounds are inclusive, and line weight is dropped on purpose: 0x2552 to 0x2554 are all upper
    // left corners, whether double in one direction or both. The gaps, such as the dashed lines
    // from 0x2504 to 0x250B, end in the failure below.
    static const struct {
        char32_t from, to;
        Arms arms;
    } ranges[] = {
        {0x2500, 0x2501, {false, false, true, true}}, {0x2502, 0x2503, {true, true, false, false}},
        {0x250C, 0x250F, {false, true, false, true}}, {0x2510, 0x2513, {false, true, true, false}},
        {0x2514, 0x2517, {true, false, false, true}}, {0x2518, 0x251B, {true, false, true, false}},
        {0x251C, 0x2523, {true, true, false, true}},  {0x2524, 0x252B, {true, true, true, false}},
        {0x252C, 0x2533, {false, true, true, true}},  {0x2534, 0x253B, {true, false, true, true}},
        {0x253C, 0x254B, {true, true, true, true}},   {0x2550, 0x2550, {false, false, true, true}},
        {0x2551, 0x2551, {true, true, false, false}}, {0x2552, 0x2554, {false, true, false, true}},
        {0x2555, 0x2557, {false, true, true, false}}, {0x2558, 0x255A, {true, false, false, true}},
        {0x255B, 0x255D, {true, false, true, false}}, {0x255E, 0x2560, {true, true, false, true}},
        {0x2561, 0x2563, {true, true, true, false}},  {0x2564, 0x2566, {false, true, true, true}},
        {0x2567, 0x2569, {true, false, true, true}},  {0x256A, 0x256C, {true, true, true, true}},
    };
    // No two ranges overlap, so the order of the rows does not matter.
    for (const auto& r : ranges)
        if (c >= r.from && c <= r.to)
            return r.arms;
    ADD_FAILURE() << "not a box-drawing character: U+" << std::hex << unsigned(c);
    return {};
}

}  // namespace

TEST(GlyphFallback, EveryLineTakesTheLineOfTheSameShape) {
    // These bytes are the code page's unbroken run of line characters; the solid blocks start at
    // 0xDB. For example, 0xC9 is U+2554, with arms down and right, so its letter must be 'l' and
    // its ASCII form '+'.
    for (int b = 0xB3; b <= 0xDA; b++) {
        char32_t u = cp437ToUnicode(static_cast<uint8_t>(b));
        GlyphFallback f = cp437GlyphFallback(static_cast<uint8_t>(b));
        // Zero means the set has no such glyph, and acsArms could only report it as an unknown
        // letter.
        ASSERT_NE(f.acs, 0) << std::hex << b;
        EXPECT_EQ(acsArms(f.acs), unicodeArms(u)) << "byte " << std::hex << b;
        // ASCII: | and - (= for the double horizontal) for straight lines, + elsewhere.
        Arms a = unicodeArms(u);
        // Arms alone cannot choose between '=' and '-': 0xCD (U+2550) and 0xC4 (U+2500) have the
        // same shape, so the code point decides.
        std::string ascii(1, f.ascii);
        if (a == Arms{true, true, false, false})
            EXPECT_EQ(ascii, "|") << std::hex << b;
        else if (a == Arms{false, false, true, true})
            EXPECT_EQ(ascii, u == 0x2550 ? "=" : "-") << std::hex << b;
        else
            EXPECT_EQ(ascii, "+") << std::hex << b;
    }
}

TEST(GlyphFallback, OtherGlyphs) {
    const struct {
        uint8_t ch;
        char acs, ascii;
    } cases[] = {
        {0xB0, 'a', '#'}, {0xB2, 'a', '#'},  // shades: the checker board
        {0xDB, '0', '#'},                    // full block
        {0xDC, 0, '#'},   {0xDF, 0, '#'},    // half blocks: none in the set
        {0x18, '-', '^'}, {0x19, '.', 'v'}, {0x1A, '+', '>'}, {0x1B, ',', '<'}, {0x10, '+', '>'},
        {0x11, ',', '<'}, {0x04, '`', '*'}, {0x07, '~', '*'}, {0xF2, 'z', '>'}, {0xF3, 'y', '<'},
        {0xE3, '{', 'n'}, {0x01, 0, '?'},  // the smiley has no stand-in
        {0xEA, 0, '?'},                    // omega
    };
    for (const auto& c : cases) {
        GlyphFallback f = cp437GlyphFallback(c.ch);
        // The cast makes a failure print the byte as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(f.acs, c.acs) << std::hex << int(c.ch);
        EXPECT_EQ(f.ascii, c.ascii) << std::hex << int(c.ch);
    }
}

TEST(GlyphFallback, NothingBecomesABlank) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; b++) {
        char ascii = cp437GlyphFallback(static_cast<uint8_t>(b)).ascii;
        // Both bounds are strict, leaving 0x21 to 0x7E. Even bytes 0x00 and 0x20 must give
        // something visible.
        EXPECT_GT(ascii, ' ') << std::hex << b;
        EXPECT_LT(ascii, 0x7F) << std::hex << b;
    }
}
