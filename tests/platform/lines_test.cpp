#include "platform/lines.h"

#include <gtest/gtest.h>

#include <vector>

// The two line ends differ on a "\r" before "\n" only: the status file's reader sees
// it, the template and melody readers do not.
TEST(TextLines, SplitsAtLfAndDropsTheCrBeforeItOnlyWhenAsked) {
    using V = std::vector<std::string_view>;
    struct Case {
        std::string_view text;
        LineEnd end;
        size_t maxLine;
        V lines;
    };
    const Case cases[] = {
        {"", LineEnd::CrLf, 0, {}},
        {"a", LineEnd::CrLf, 0, {"a"}},
        {"a\n", LineEnd::CrLf, 0, {"a"}},
        {"a\n\nb", LineEnd::CrLf, 0, {"a", "", "b"}},
        {"a\r\nb\r\n", LineEnd::CrLf, 0, {"a", "b"}},
        {"a\r\nb\r\n", LineEnd::Lf, 0, {"a\r", "b\r"}},
        {"a\r\r\n", LineEnd::CrLf, 0, {"a\r"}},  // one "\r" goes, not all
        {"abc\r\n", LineEnd::CrLf, 2, {"ab"}},
        {"abcdef\nxy", LineEnd::Lf, 3, {"abc", "xy"}},
        {"\n", LineEnd::Lf, 0, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textLines(c.text, c.end, c.maxLine), c.lines) << '"' << c.text << '"';
}
