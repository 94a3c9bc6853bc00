/*
 * Checks two text helpers for BBBS messages: one turns colour codes into ANSI sequences, the other
 * takes a name and a nick out of a login or logout notice.
 */
#include "bbbs/controlmsg.h"

#include <gtest/gtest.h>

namespace {

struct ColourCase {
    std::string text, ansi;
};

TEST(BbbsColours, BecomeAnsiSequencesAndEverythingElseStays) {
    // A code is the byte 3, "c" and a letter; "u" and "s" are the two converted here. The literals
    // are split before "c", which would otherwise be read as a further hexadecimal digit.
    const ColourCase cases[] = {
        {"\x03"
         "cuname\x03"
         "cstext",
         "\x1b[0;1mname\x1b[1;33mtext"},
        {"a\x03"
         "cu\x03"
         "cu",
         "a\x1b[0;1m\x1b[0;1m"},
        {"\x03"
         "cx\x03"
         "c\x03",
         "\x03"
         "cx\x03"
         "c\x03"},  // other or cut-off codes stay
        {"\x1b[0m\x03"
         "cu*Kestrix* \x03"
         "cs",
         "\x1b[0m\x1b[0;1m*Kestrix* \x1b[1;33m"},
        {"", ""},
    };
    for (const ColourCase& c : cases)
        EXPECT_EQ(bbbsColoursToAnsi(c.text), c.ansi) << c.text;
}

TEST(NoticeName, NameBeforeTheParenthesisAndNickInside) {
    struct Case {
        std::string notice, name, nick;
    };
    // The first "(" ends the name and the first ")" ends the nick. In "A) B (C)" that first ")"
    // comes too early, so the nick is empty although a later one would fit.
    const Case cases[] = {
        {loginPrefix + "Ann Lee (Ann)", "Ann Lee", "Ann"},
        {logoutPrefix + "Bo (B)", "Bo", "B"},
        {loginPrefix + "No Nick", "", ""},          // no "(": nothing
        {loginPrefix + "Open (ended", "Open", ""},  // no ")": no nick
        {loginPrefix + "(X)", "", "X"},             // nothing before the "(": no name
        {loginPrefix + "A) B (C)", "A) B", ""},     // ")" before "(": no nick
        {loginPrefix + "Two (a) (b)", "Two", "a"},
        {"", "", ""},
        {"(", "", ""},
    };
    for (const Case& c : cases) {
        NoticeName n = noticeNameOf(c.notice);
        EXPECT_EQ(n.name, c.name) << c.notice;
        EXPECT_EQ(n.nick, c.nick) << c.notice;
    }
}

}  // namespace
