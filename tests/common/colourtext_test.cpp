/*
 * Checks how backtick colour codes are walked, stripped, measured and cut. walk() gathers what
 * walkColourText passes to its callback, one character and one attribute per call, plus the
 * attribute it returns, so a test can compare all three.
 */
#include "common/colourtext.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Shown {
    std::string chars;
    std::vector<uint8_t> attrs;
    uint8_t end;
};

Shown walk(std::string_view text, uint8_t start) {
    Shown s;
    s.end = walkColourText(text, start, [&](uint8_t c, uint8_t a) {
        s.chars += static_cast<char>(c);
        s.attrs.push_back(a);
    });
    return s;
}

TEST(ColourText, CodesAreOneSmallHexDigitAfterABacktick) {
    struct Case {
        const char* text;
        const char* plain;
        int visible;
    };
    const Case cases[] = {
        {"`fHi `7there", "Hi there", 8},
        {"`F upper case is no code", "`F upper case is no code", 24},
        {"`g", "`g", 2},
        {"ends in `", "ends in `", 9},  // a lone backtick at the end shows
        {"``7x", "`x", 2},              // the second backtick starts the code
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plainText(c.text), c.plain);
        EXPECT_EQ(visibleLength(c.text), c.visible);
    }
}

TEST(ColourText, ACodeSetsTheForegroundAndKeepsTheBackground) {
    Shown s = walk("a`eb`1", 0x17);
    EXPECT_EQ(s.chars, "ab");
    // 0x17 is grey on blue; `e replaces only the low four bits, so b gets 0x1e.
    EXPECT_EQ(s.attrs, (std::vector<uint8_t>{0x17, 0x1e}));
    EXPECT_EQ(s.end, 0x11);  // a code at the very end still counts
}

TEST(ColourText, CutKeepsCodesAndBlanksALoneBacktick) {
    // Codes take no column: a, b and c fill the three, and both codes survive.
    EXPECT_EQ(cutToColumns("`fab`7cd", 3), "`fab`7c");
    // The backtick would fill column 4, where text joined on later could turn it into a code.
    EXPECT_EQ(cutToColumns("abc`", 4), "abc ");
    EXPECT_EQ(cutToColumns("ab", 10), "ab");
}

}  // namespace
