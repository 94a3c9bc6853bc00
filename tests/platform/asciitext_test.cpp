#include "platform/asciitext.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(AsciiText, LowerAsciiLowersOnlyAToZ) {
    EXPECT_EQ(lowerAscii("AbC \x8E\x99Z"s), "abc \x8E\x99z"s);  // national capitals stay
    EXPECT_EQ(lowerAscii("[@Z[`]"), "[@z[`]");                  // the neighbours of A-Z stay
}

// The two trims differ on tabs, CR and other controls: a console line keeps them,
// a command loses them.
TEST(AsciiText, TrimControlsCutsAllUpTo32TrimSpacesOnlyBlanks) {
    struct Case {
        std::string in, controls, spaces;
    };
    const Case cases[] = {
        {"  abc  ", "abc", "abc"},
        {"", "", ""},
        {"   ", "", ""},
        {"\t a b \r\n", "a b", "\t a b \r\n"},
        {" \x01x\x1f ", "x", "\x01x\x1f"},
        {" \x7f\xff ", "\x7f\xff", "\x7f\xff"},  // 127 and 255 are kept by both
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimControls(c.in), c.controls) << '"' << c.in << '"';
        EXPECT_EQ(trimSpaces(c.in), c.spaces) << '"' << c.in << '"';
    }
}
