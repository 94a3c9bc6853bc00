#include <gtest/gtest.h>

#include <set>

#include "platform/cp437.h"

TEST(Cp437, EveryByteHasItsOwnGlyphAndMapsBack) {
    std::set<char32_t> seen;
    for (int b = 1; b <= 255; b++) {
        char32_t cp = cp437ToUnicode(static_cast<uint8_t>(b));
        EXPECT_TRUE(seen.insert(cp).second)
            << "byte " << b << " shares U+" << std::hex << static_cast<unsigned>(cp);
        EXPECT_EQ(unicodeToCp437(cp), b) << "byte " << b;
    }
}

TEST(Cp437, KnownGlyphs) {
    const struct {
        uint8_t byte;
        char32_t cp;
    } cases[] = {
        {0x01, 0x263A},  // smiley: a glyph, not a control code
        {0x0D, 0x266A},  // CR shows as a note
        {0x1B, 0x2190},  // ESC shows as an arrow
        {0x7F, 0x2302},  // the house
        {0x81, 0x00FC},  // u-umlaut
        {0x84, 0x00E4},  // a-umlaut
        {0xB3, 0x2502}, {0xC4, 0x2500}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xE1, 0x00DF},  // sharp s
        {0xFF, 0x00A0}, {'A', U'A'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp437ToUnicode(c.byte), c.cp) << "byte " << int(c.byte);
        EXPECT_EQ(unicodeToCp437(c.cp), c.byte) << "byte " << int(c.byte);
    }
}

TEST(Cp437, NulShowsBlankAndBlankStaysSpace) {
    EXPECT_EQ(cp437ToUnicode(0x00), U' ');
    EXPECT_EQ(unicodeToCp437(U' '), 0x20);
}

TEST(Cp437, CharactersWithoutAFormAreRefused) {
    // The way back starts from the glyph, not the control code: U+2190 gives 0x1B, but U+001B
    // itself is refused.
    for (char32_t cp : {char32_t{0x0001}, char32_t{0x001B}, char32_t{0x007F}, char32_t{0x0080},
                        char32_t{0x009B}, char32_t{0x20AC}, char32_t{0x1F600}})
        EXPECT_EQ(unicodeToCp437(cp), -1) << "U+" << std::hex << static_cast<unsigned>(cp);
}

TEST(Cp437, StringsRoundTrip) {
    std::string all;
    for (int b = 1; b <= 255; b++)
        all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp437(cp437ToUtf8(all)), all);
    // The explicit length keeps the NUL; built from the bare literal, the string would be empty.
    EXPECT_EQ(cp437ToUtf8(std::string("\0x", 2)), " x");
    EXPECT_EQ(cp437ToUtf8("\xC4\x84"), "\u2500\u00E4");
}

TEST(Cp437, KeepControlsLeavesLineBreaksTabAndEscape) {
    // With the flag set, only the controls with a layout meaning pass through; 0x01 still turns
    // into its glyph.
    EXPECT_EQ(cp437ToUtf8("a\r\n\t\x1b[1m\x01", true), "a\r\n\t\x1b[1m\u263A");
    EXPECT_EQ(cp437ToUtf8("\r\n", false), "\u266A\u25D9");
}

TEST(Cp437, Utf8WithoutCp437FormOrBrokenBecomesQuestionMark) {
    EXPECT_EQ(utf8ToCp437("\u20AC \u00FC"), "? \x81");
    EXPECT_EQ(utf8ToCp437("a\xFF"
                          "b"),
              "a?b");
    EXPECT_EQ(utf8ToCp437("a\xC3"), "a?");  // cut-off sequence
    char32_t cp = 0;
    EXPECT_EQ(utf8Decode("\xE2\x94\x80", 0, cp), 3u);
    EXPECT_EQ(cp, char32_t{0x2500});
    EXPECT_EQ(utf8Decode("\xE2\x41\x80", 0, cp), 1u);
    EXPECT_EQ(cp, char32_t{0xFFFD});
}

TEST(Cp437, OverlongSurrogateAndOutOfRangeFormsAreBrokenBytes) {
    struct Case {
        std::string bytes;
        size_t length;
        char32_t cp;
    };
    const Case cases[] = {
        {"\xC0\x80", 1, 0xFFFD},          // overlong NUL
        {"\xC1\xBF", 1, 0xFFFD},          // overlong DEL
        {"\xE0\x80\x8D", 1, 0xFFFD},      // overlong CR
        {"\xF0\x80\x80\x9B", 1, 0xFFFD},  // overlong ESC
        {"\xED\xA0\x80", 1, 0xFFFD},      // a surrogate
        {"\xF4\x90\x80\x80", 1, 0xFFFD},  // above U+10FFFF
        {"\xC2\x80", 2, 0x80},            // the least two-byte form
        {"\xEF\xBF\xBF", 3, 0xFFFF},     {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},  // the last code point
    };
    for (const Case& c : cases) {
        char32_t cp = 0;
        EXPECT_EQ(utf8Decode(c.bytes, 0, cp), c.length) << c.bytes.size();
        EXPECT_EQ(cp, c.cp) << c.bytes.size();
    }
    // Nothing of an overlong NUL reaches the text as a NUL.
    EXPECT_EQ(utf8ToCp437("a\xC0\x80"
                          "b"),
              "a??b");
}

TEST(Cp437, SysopTextIsConvertedOnlyWhenItIsUtf8Throughout) {
    struct Case {
        const char* what;
        std::string in, out;
    };
    const Case cases[] = {
        {"ASCII stays", "list topic\r\n", "list topic\r\n"},
        {"empty", "", ""},
        {"UTF-8 letters", "\xC3\xA4pple \xC3\x96l", "\x84pple \x99l"},
        {"UTF-8 dash and box", "a \xE2\x80\x93 \xE2\x94\x80\xE2\x95\x90", "a ? \xC4\xCD"},
        {"UTF-8 without a CP437 form", "\xE2\x82\xAC 5", "? 5"},
        {"a smiley would be a control byte", "\xE2\x98\xBA\xE2\x99\xA5", "??"},
        {"ESC and CR LF pass in UTF-8", "\x1B[1m\xC3\xA9\r\n", "\x1B[1m\x82\r\n"},
        {"CP437 letters", "\x84pple \x94l", "\x84pple \x94l"},
        {"CP437 line drawing", "\xC4\xC4\xCD\xBA", "\xC4\xC4\xCD\xBA"},
        // 0xC4 0xB3 ("-|" on a PC) happens to be UTF-8 for U+0133; the 0x8E after it is not.
        {"CP437 valid UTF-8 only in part", "\xC4\xB3 \x8E", "\xC4\xB3 \x8E"},
        {"UTF-8 then a CP437 byte", "\xC3\xA4 \x84", "\xC3\xA4 \x84"},
        {"cut off at the end", "\xC3\xA4\xE2\x80", "\xC3\xA4\xE2\x80"},
        {"overlong form", "\xC0\xAF", "\xC0\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sysopTextToCp437(c.in), c.out) << c.what;
}

TEST(Cp437, TheOpenTailIsTheStartOfASequenceThatIsCutOff) {
    struct Case {
        std::string in;
        size_t tail;
    };
    const Case cases[] = {
        {"", 0},         {"abc", 0},          {"a\xC3", 1},        {"a\xC3\xA4", 0},
        {"\xE2\x94", 2}, {"\xE2\x94\x80", 0}, {"\xF0\x9F\x98", 3}, {"\xF0\x9F\x98\x80", 0},
        {"a\x8E", 0},    {"\x80\x80\x80", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8OpenTail(c.in), c.tail) << testing::PrintToString(c.in);
}

TEST(Cp437, FileNamesInUtf8AreShownInCodePage437AndOthersStayAsTheyAre) {
    struct Case {
        std::string name, shown;
    };
    const Case cases[] = {
        {"game.zip", "game.zip"},
        {"r\xC3\xA9sum\xC3\xA9.doc", "r\x82sum\x82.doc"},  // é has a form there
        {"\xE2\x94\x80\xC3\x9F", "\xC4\xE1"},              // so have line drawing and ß
        {"\xE2\x82\xAC.txt", "?.txt"},                     // the euro sign has none
        {"\xE2\x98\xBA"
         "a",
         "?a"},  // a smiley would be byte 1
        {"\xC2\x9B"
         "2J",
         "?2J"},                                   // C1 CSI
        {"\xE2\x8C\x82", "?"},                     // the house would be DEL
        {"caf\x82.txt", "caf\x82.txt"},            // not UTF-8: its bytes
        {"r\xC3\xA9sum\x82", "r\xC3\xA9sum\x82"},  // partly UTF-8: its bytes
        {"\xC0\xAE", "\xC0\xAE"},                  // an overlong form is no UTF-8
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileNameToCp437(c.name), c.shown) << c.name;
}

TEST(Cp437, TheLastCharacterOfUtf8IsAllOfItsBytes) {
    EXPECT_EQ(lastCharacterStart(""), 0u);
    EXPECT_EQ(lastCharacterStart("ab"), 1u);
    EXPECT_EQ(lastCharacterStart("a\xC3\xA9"), 1u);
    EXPECT_EQ(lastCharacterStart("a\xF0\x9F\x98\x80"), 1u);
    EXPECT_EQ(lastCharacterStart("a\x82\x82"), 2u);      // code page 437: one byte each
    EXPECT_EQ(lastCharacterStart("a\xC3\xA9\xA9"), 3u);  // broken UTF-8 too
}
