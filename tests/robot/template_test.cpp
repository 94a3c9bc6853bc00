#include "robot/template.h"

#include <gtest/gtest.h>

#include <climits>

#include "common/config.h"
#include "common/convert.h"

namespace {

// The robot's Unix time of a local date and time.
int32_t unixOf(int y, int mo, int d, int h, int mi) {
    int64_t days = 0;
    for (int yy = 1970; yy < y; yy++)
        days += IsLeapYear(yy) ? 366 : 365;
    for (int mm = 1; mm < mo; mm++)
        days += DaysInMonth(y, mm);
    days += d - 1;
    return int32_t(days * 86400 + h * 3600 + mi * 60 + utcOffsetHours * 3600);
}

TemplateData sample() {
    TemplateData d;
    d.entry.name = "Ann Lee";
    d.entry.node = 7;
    d.entry.speed = "33600";
    d.entry.login = unixOf(1998, 12, 24, 13, 50);
    d.entry.logout = unixOf(1998, 12, 24, 14, 5);
    d.entry.msgLeft = 3;
    d.entry.calls = 12;
    return d;
}

struct Case {
    const char* what;
    std::string line;
    std::string expect;
};

}  // namespace

TEST(AbbreviateName, ShortensTheFirstPartAndKeepsMarkedLetters) {
    EXPECT_EQ(AbbreviateName("John Smith"), "J Smith");
    EXPECT_EQ(AbbreviateName("Jean-Luc Picard"), "J-L Picard");
    EXPECT_EQ(AbbreviateName("J.R. Ewing"), "J.R. Ewing");
    EXPECT_EQ(AbbreviateName("Jonathan Livingstone"), "J Livingstone");
    EXPECT_EQ(AbbreviateName("Madonna"), " ");
    EXPECT_EQ(AbbreviateName(""), " ");
    EXPECT_EQ(AbbreviateName("A B C"), " B C");  // a one-letter first part goes too
}

TEST(TemplateMacros, ExpandTheValuesOfOneEntry) {
    setDateNames(defaultDateNames());
    const Case cases[] = {
        {"empty argument: the plain value", "@name() on @node()", "Ann Lee on 7"},
        {"no parenthesis: not a call", "@name is @name", "@name is @name"},
        {"negative width pads on the right", "[@name(-12)]", "[Ann Lee     ]"},
        {"positive width pads on the left", "[@node(3)]", "[  7]"},
        {"width 0 or text: no width", "[@node(0)][@node(x)]", "[7][7]"},
        {"first and last name", "@firstname()|@lastname()", "Ann|Lee"},
        {"time pattern", "@logout(hh.nn)", "14.05"},
        {"date pattern with names", "@login(dddd d mmmm yyyy)", "Thursday 24 December 1998"},
        {"short names, quoted text", "@login(ddd dd.mm.yy \"at\" h's')", "Thu 24.12.98 at 13s"},
        {"duration as time of day", "@online(h:nn)", "0:15"},
        {"count with alternatives, not 0", "@msgleft(\"wrote\",\"silent\")", "wrote"},
        {"count with width", "[@timeson(-4)]", "[12  ]"},
        {"count of 0 picks the second", "@uploaded(\"up\",\"none\")", "none"},
        {"a malformed quoted argument stays", "@msgleft(\"x) @node()", "@msgleft(\"x) 7"},
        {"an unclosed call stays", "@node( and more", "@node( and more"},
        {"version banner", "@statusline()", "Kestrix/2 v0.20t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandMacros(c.line, sample()), c.expect) << c.what;
}

TEST(TemplateMacros, AWidthTooSmallAbbreviatesThenCuts) {
    TemplateData d;
    d.entry.name = "Jonathan Livingstone";
    EXPECT_EQ(ExpandMacros("[@name(12)]", d), "[J Livingst..]");
    d.entry.name = "John Smith";
    EXPECT_EQ(ExpandMacros("[@name(8)]", d), "[ J Smith]");
    EXPECT_EQ(ExpandMacros("[@name(1)]", d), "[..]");  // never a negative cut
    // A width beyond a short string is held to 255 columns.
    EXPECT_EQ(ExpandMacros("@node(-9999)", d).size(), 255u);
}

TEST(TemplateMacros, DurationsShowHoursAndMinutes) {
    TemplateData d;
    d.entry.login = unixOf(2024, 3, 9, 10, 0);
    d.entry.logout = d.entry.login + 75 * 60;
    d.totalTime = 3 * 3600 + 7 * 60;
    EXPECT_EQ(ExpandMacros("@online(h:nn) @totaltime(hh:nn)", d), "1:15 03:07");
    // A damaged entry's times wrap as 32-bit values rather than overflow.
    d.entry.login = INT32_MIN + 1;
    d.entry.logout = INT32_MAX;
    d.totalTime = INT32_MAX;
    EXPECT_EQ(ExpandMacros("@online(hh:nn)", d).size(), 5u);
    EXPECT_EQ(ExpandMacros("@totaltime(hh:nn)", d).size(), 5u);
}

// A login stored after 2038-01-19 05:14:07 is negative as a signed 32-bit value; the
// bulletin still shows the day it was, not the start of 1970.
TEST(TemplateMacros, LoginTimesStoredPastTheWrapShowTheirDates) {
    setDateNames(defaultDateNames());
    const struct {
        int y, mo, d, h, mi;
        const char* expect;
    } cases[] = {
        {2038, 1, 19, 5, 14, "19.01.2038 05.14"},  // the last minute before the wrap
        {2038, 1, 19, 5, 15, "19.01.2038 05.15"},  // stored as a negative value
        {2038, 6, 1, 12, 0, "01.06.2038 12.00"},
        {2040, 2, 29, 23, 59, "29.02.2040 23.59"},
    };
    for (const auto& c : cases) {
        TemplateData d;
        d.entry.login = unixOf(c.y, c.mo, c.d, c.h, c.mi);
        d.entry.logout = unixOf(c.y, c.mo, c.d, c.h, c.mi + 20);
        EXPECT_EQ(ExpandMacros("@login(dd.mm.yyyy hh.nn)", d), c.expect) << c.expect;
        EXPECT_EQ(ExpandMacros("@online(h:nn)", d), "0:20") << c.expect;
    }
}

TEST(TemplateMacros, AlternativesAreExpandedOnTheNextPass) {
    const std::string line =
        "Total @totalusers() users (@newusers(\"@newusers()\",\"no\") new users).";
    TemplateData d;
    d.totalUsers = 9;
    d.newUsers = 2;
    EXPECT_EQ(ExpandMacros(line, d), "Total 9 users (2 new users).");
    d.newUsers = 0;
    EXPECT_EQ(ExpandMacros(line, d), "Total 9 users (no new users).");
}

TEST(TemplateMacros, AValueHoldingItsOwnCallEnds) {
    TemplateData d;
    d.entry.name = "@name()";
    EXPECT_EQ(ExpandMacros("Hi @name().", d), "Hi @name().");
    // A value that grows on every pass still ends, and within a short string.
    d.entry.name = "@name()@name()";
    std::string out = ExpandMacros("@name()", d);
    EXPECT_LE(out.size(), macroChunkMax);
    EXPECT_EQ(out.substr(0, 14), "@name()@name()");
    // Values of one macro may call another, expanded on the next pass.
    d.entry.name = "@node(3)";
    d.entry.node = 5;
    EXPECT_EQ(ExpandMacros("<@name()>", d), "<  5>");
}

TEST(TemplateLine, ALongLineIsExpandedChunkByChunk) {
    TemplateData d = sample();
    // 600 characters: macros every 30, each "@node(3)" giving three characters.
    std::string line, expect;
    for (int i = 0; i < 20; i++) {
        line += std::string(22, 'a' + i % 26) + "@node(3)";
        expect += std::string(22, 'a' + i % 26) + "  7";
    }
    ASSERT_EQ(line.size(), 600u);
    EXPECT_EQ(ExpandTemplateLine(line, d), expect);

    // A call that starts before the 151st character and runs past the 201st is cut
    // in two and not recognised.
    std::string straddle = std::string(145, 'x') + "@msgleft(\"" + std::string(60, 'a') +
                           "\",\"no\")" + std::string(10, 'y');
    EXPECT_EQ(ExpandTemplateLine(straddle, d), straddle);
    // An "@" after the 150th character ends the chunk before it, so the call near
    // the cut is whole.
    std::string early = std::string(197, 'x') + "@node(3)";
    EXPECT_EQ(ExpandTemplateLine(early, d), std::string(197, 'x') + "  7");
}

TEST(TemplateLine, TheResultStaysWithinItsLimit) {
    TemplateData d;
    d.entry.name = std::string(30, 'N');
    std::string line;
    for (int i = 0; i < 500; i++)
        line += "@name(-200)";  // 5500 characters, far more when expanded
    std::string out = ExpandTemplateLine(line, d);
    EXPECT_EQ(out.size(), templateLineMax);
}
