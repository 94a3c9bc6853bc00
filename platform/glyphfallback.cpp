#include "platform/glyphfallback.h"

namespace {

// The line-drawing set has single lines only: double and mixed lines take the single
// line of the same shape, so that frames and the bars' separators stay joined.
// Indexed from 0xB0 to 0xDF, the block of shades, lines and blocks.
constexpr GlyphFallback boxBlock[48] = {
    {'a', '#'}, {'a', '#'}, {'a', '#'},              // B0-B2 shades
    {'x', '|'},                                      // B3 vertical
    {'u', '+'}, {'u', '+'}, {'u', '+'},              // B4-B6 tees pointing left
    {'k', '+'}, {'k', '+'},                          // B7-B8 upper right corners
    {'u', '+'},                                      // B9
    {'x', '|'},                                      // BA double vertical
    {'k', '+'}, {'j', '+'}, {'j', '+'}, {'j', '+'},  // BB upper right, BC-BE lower right
    {'k', '+'},                                      // BF
    {'m', '+'},                                      // C0 lower left
    {'v', '+'}, {'w', '+'}, {'t', '+'},              // C1 tee up, C2 tee down, C3 tee right
    {'q', '-'},                                      // C4 horizontal
    {'n', '+'},                                      // C5 cross
    {'t', '+'}, {'t', '+'},                          // C6-C7
    {'m', '+'}, {'l', '+'},                          // C8 lower left, C9 upper left
    {'v', '+'}, {'w', '+'}, {'t', '+'},              // CA-CC
    {'q', '='},                                      // CD double horizontal
    {'n', '+'},                                      // CE
    {'v', '+'}, {'v', '+'}, {'w', '+'}, {'w', '+'},  // CF-D2
    {'m', '+'}, {'m', '+'}, {'l', '+'}, {'l', '+'},  // D3-D6
    {'n', '+'}, {'n', '+'},                          // D7-D8
    {'j', '+'}, {'l', '+'},                          // D9 lower right, DA upper left
    {'0', '#'},                                      // DB full block
    {0, '#'},   {0, '#'},   {0, '#'},   {0, '#'},    // DC-DF half blocks
};

}  // namespace

GlyphFallback cp437GlyphFallback(uint8_t ch) {
    if (ch >= 0xB0 && ch <= 0xDF)
        return boxBlock[ch - 0xB0];
    switch (ch) {
    case 0x04: return {'`', '*'};  // diamond
    case 0x07: return {'~', '*'};  // bullet
    case 0x10: return {'+', '>'};  // pointers and arrows
    case 0x11: return {',', '<'};
    case 0x18: return {'-', '^'};
    case 0x19: return {'.', 'v'};
    case 0x1A: return {'+', '>'};
    case 0x1B: return {',', '<'};
    case 0x1E: return {'-', '^'};
    case 0x1F: return {'.', 'v'};
    case 0xE3: return {'{', 'n'};  // pi
    case 0xF2: return {'z', '>'};  // greater or equal
    case 0xF3: return {'y', '<'};  // less or equal
    case 0xF9: return {'~', '.'};  // bullet operator
    case 0xFE: return {0, '#'};    // small square
    default: return {0, '?'};
    }
}
