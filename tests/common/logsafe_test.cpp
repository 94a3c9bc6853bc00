/*
 * Checks that logSafe shows control codes in caret notation, so that a logged text stays on one
 * line, while printable and high characters pass unchanged.
 */
#include "common/console.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace {

struct LogSafeCase {
    std::string text;
    std::string logged;
};

TEST(LogSafe, ShowsEveryControlCodeVisibly) {
    // The sign after the caret is the code with its 64 bit flipped: 13 gives M, 0 gives @ and 127
    // gives ?.
    const LogSafeCase cases[] = {
        {"a\rb\nc", "a^Mb^Jc"},
        {"\x1b[2J\x1b]0;title\x07", "^[[2J^[]0;title^G"},
        {std::string("\0\x01\x1f\x7f", 4), "^@^A^_^?"},
        {"\tx", "^Ix"},
        {"plain text, `bcolour and \x84\xB3\xFE", "plain text, `bcolour and \x84\xB3\xFE"},
        {"", ""},
    };
    for (const LogSafeCase& c : cases)
        EXPECT_EQ(logSafe(c.text), c.logged) << c.logged;
}

TEST(LogSafe, NoByteBelowThirtyTwoSurvives) {
    std::string all;
    for (int b = 0; b < 256; b++)
        all += static_cast<char>(b);
    std::string out = logSafe(all);
    for (unsigned char c : out)
        EXPECT_TRUE(c >= 32 && c != 127) << int(c);
    // The 32 codes below the blank and code 127 make 33, and 256 + 33 = 289.
    EXPECT_EQ(out.size(), 256u + 33u);  // each control code takes two places
}

TEST(LogSafe, ALoggedCallerTextStaysOneLineInTheFile) {
    TempDir dir;
    FrozenClock clock(makeTime(2024, 3, 9, 10, 30, 0));
    consoleSetLogFile(dir / "kx.log");
    // The line's own CR LF is added outside logSafe, so it is the one line end that reaches the
    // file; the colour codes are left out there.
    ConsolePrint(Target::Log, "`f" + TimeStamp() + " `7Said: " +
                                  logSafe("hi\r\n240309 10:31 Kestrix/2: normal termination.") +
                                  "\r\n");
    consoleSetLogFile("NUL");
    EXPECT_EQ(readBytes(dir / "kx.log"),
              "240309 10:30 Said: hi^M^J240309 10:31 Kestrix/2: normal termination.\r\n");
}

}  // namespace
