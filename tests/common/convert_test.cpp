/*
 * Checks the conversions between clock times, Unix counts, date texts, numbers and letter case
 * against worked values. The time tests freeze the clock at a local time, read it as a 32-bit or a
 * 64-bit count, and turn that count back into a local time, which must match the one they started
 * from. Clock, environment and installed date names are state outside the single test: the clock
 * is held by a scoped object, the other two are put back by hand. Most other tests are tables of
 * input and expected result.
 */
#include "common/convert.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

#include "common/config.h"
#include "support/fixture.h"

using namespace std::string_literals;

extern char** environ;

namespace {

TEST(ConvertTest, LeapYearsAndMonthLengths) {
    // 2000 is a century year that is still a leap year because 400 divides it; a rule that dropped
    // every century year would fail here.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(1972));
    EXPECT_FALSE(IsLeapYear(1999));
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(2001, 2), 28);
    EXPECT_EQ(DaysInMonth(2001, 4), 30);
    EXPECT_EQ(DaysInMonth(2001, 12), 31);
}

TEST(ConvertTest, UnixNowIsLocalTimeLessTwoHours) {
    {
        // 02:00 local less two hours is midnight UTC, so the count is 0. The inner block ends this
        // clock's life before the next one is made.
        FrozenClock clock(makeTime(1970, 1, 1, 2, 0, 0));
        EXPECT_EQ(UnixNow(), 0);
    }
    // 2000-02-29 00:00 UTC is 951782400; 13:45 local is 11:45 by the board's rule.
    FrozenClock clock(makeTime(2000, 2, 29, 13, 45, 0));
    EXPECT_EQ(UnixNow(), 951782400 + 11 * 3600 + 45 * 60);
}

// The stored 32-bit time wraps in January 2038; the wide count that the reports compute
// with goes on, and agrees with it before.
TEST(ConvertTest, TheWideUnixTimeGoesOnWhereTheStoredOneWraps) {
    // 05:14:07 local is 03:14:07 UTC, the count 2147483647. One second later the wide count goes
    // to 2147483648 while the stored one drops to INT32_MIN. For 2040 the stored value is the wide
    // one less 2^32, or -2072809696.
    struct Case {
        LocalTime at;
        int64_t wide;
        int32_t stored;
    } cases[] = {
        {makeTime(2000, 2, 29, 13, 45, 0), 951782400 + 11 * 3600 + 45 * 60,
         951782400 + 11 * 3600 + 45 * 60},
        {makeTime(2038, 1, 19, 5, 14, 7), 2147483647, 2147483647},
        {makeTime(2038, 1, 19, 5, 14, 8), 2147483648LL, INT32_MIN},
        {makeTime(2040, 6, 1, 12, 0, 0), 2222157600LL,
         static_cast<int32_t>(2222157600LL - 4294967296LL)},
    };
    for (const Case& c : cases) {
        FrozenClock clock(c.at);
        EXPECT_EQ(UnixNow64(), c.wide) << c.at.year;
        EXPECT_EQ(UnixNow(), c.stored) << c.at.year;
    }
}

// The local time of a Unix time is what the frozen clock reads, weekday included.
void expectClockReads(const LocalTime& back, const LocalTime& t) {
    EXPECT_EQ(back.year, t.year);
    EXPECT_EQ(back.month, t.month);
    EXPECT_EQ(back.day, t.day);
    EXPECT_EQ(back.hour, t.hour);
    EXPECT_EQ(back.minute, t.minute);
    EXPECT_EQ(back.second, t.second);
    // The weekday is compared with the frozen clock's and not with t's, so the caller must keep a
    // FrozenClock set to t alive during this call.
    EXPECT_EQ(back.weekday, clockNow().weekday);
}

TEST(ConvertTest, UnixToLocalInvertsUnixNow) {
    // Several cases sit where the two-hour shift crosses a date: 2001-03-01 00:00 local is 22:00
    // UTC on 28 February, and the conversion back must land on 1 March again.
    const LocalTime cases[] = {
        makeTime(2000, 2, 29, 13, 45, 0),   makeTime(2004, 12, 31, 23, 59, 59),
        makeTime(2001, 3, 1, 0, 0, 0),      makeTime(1970, 1, 1, 2, 0, 0),
        makeTime(1999, 12, 31, 23, 59, 58), makeTime(2037, 12, 31, 12, 0, 1),
    };
    for (const LocalTime& t : cases) {
        SCOPED_TRACE(std::to_string(t.year) + "-" + std::to_string(t.month) + "-" +
                     std::to_string(t.day));
        FrozenClock clock(t);
        expectClockReads(UnixToLocal(UnixNow()), t);
    }
}

// Dates derived from the wide count, and from a stored 32-bit time read back, stay
// right across 2038-01-19 05:14:07 local (the last second a signed 32-bit count holds).
TEST(ConvertTest, DatesPastTheStoredWrapComeFromTheWideCount) {
    const LocalTime cases[] = {
        makeTime(2038, 1, 19, 5, 14, 7),    makeTime(2038, 1, 19, 5, 14, 8),
        makeTime(2038, 1, 20, 0, 0, 0),     makeTime(2038, 6, 1, 12, 0, 0),
        makeTime(2040, 2, 29, 12, 0, 0),    makeTime(2040, 3, 1, 0, 0, 1),
        makeTime(2099, 12, 31, 23, 59, 59),  // the last year the calendar rule covers
    };
    for (const LocalTime& t : cases) {
        SCOPED_TRACE(std::to_string(t.year) + "-" + std::to_string(t.month) + "-" +
                     std::to_string(t.day) + " " + std::to_string(t.hour) + ":" +
                     std::to_string(t.minute) + ":" + std::to_string(t.second));
        FrozenClock clock(t);
        // Both routes must give the same date. At 05:14:08 UnixNow() is -2147483648, which
        // StoredUnixTime has to raise by 2^32 to 2147483648, the value UnixNow64() returns
        // directly. Even the 2099 case stays below 2^32, so one such step is enough.
        for (int64_t seconds : {UnixNow64(), StoredUnixTime(UnixNow())})
            expectClockReads(UnixToLocal(seconds), t);
        // A day back from the wide count is the day before, also just past the wrap.
        LocalTime yesterday = UnixToLocal(UnixNow64() - 86400);
        // On the first of a month the expected day is the length of the month before: from
        // 2040-03-01 the step back must give 29, since February 2040 has a leap day.
        EXPECT_EQ(yesterday.day,
                  t.day == 1 ? DaysInMonth(yesterday.year, yesterday.month) : t.day - 1);
    }
    // INT32_MIN stands for 2147483648 here, which is 05:14:08 local; the text drops the century
    // and the seconds.
    EXPECT_EQ(UnixDateText(StoredUnixTime(INT32_MIN)), "380119 05:14");
    // Before the wrap a stored time reads as it always did.
    EXPECT_EQ(StoredUnixTime(951782400), 951782400);
    EXPECT_EQ(StoredUnixTime(0), 0);
}

TEST(ConvertTest, NegativeUnixTimeIsTheStartOfTheEpoch) {
    // A negative count is taken as 0, giving 02:00 local and not 01:59:55. A wrapped stored time
    // must therefore pass through StoredUnixTime first, or it would read as 1970.
    LocalTime t = UnixToLocal(-5);
    EXPECT_EQ(t.year, 1970);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 2);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.weekday, 4);  // a Thursday
}

TEST(ConvertTest, DateTextsAndClockWord) {
    EXPECT_EQ(UnixDateText(951782400 + 11 * 3600 + 45 * 60), "000229 13:45");
    EXPECT_EQ(UnixDateText(0), "700101 02:00");
    FrozenClock clock(makeTime(1998, 12, 31, 13, 5, 0));
    // The hour is in the high byte and the minute in the low one: 13:05 gives 3333.
    EXPECT_EQ(ClockWord(), 13 * 256 + 5);

    // Builds a date with the years since 1980 from bit 25, the month from bit 21 and the day from
    // bit 16. The low word is filled so that a time leaking into the date text would show.
    auto packed = [](int y, int m, int d) {
        return static_cast<uint32_t>(y - 1980) << 25 | static_cast<uint32_t>(m) << 21 |
               static_cast<uint32_t>(d) << 16 | 0x1234u;  // low word: a time of day
    };
    EXPECT_EQ(PackedDateText(packed(1998, 12, 31)), "981231");
    // The year is written as years since 1900 and not cut to two digits, so 2000 gives 100 and a
    // text of seven characters. UnixDateText writes 00 for the same year.
    EXPECT_EQ(PackedDateText(packed(2000, 1, 1)), "1000101");
    EXPECT_EQ(PackedDateText(packed(1980, 2, 9)), "800209");
}

TEST(ConvertTest, CaseConversions) {
    // A capital follows a blank, a hyphen or a full stop, but not an apostrophe, and all other
    // letters are lowered.
    EXPECT_EQ(NameCase("jOHN o'BRIEN-SMITH jr."), "John O'brien-Smith Jr.");
    EXPECT_EQ(NameCase("a.b c"), "A.B C");

    struct Pair {
        uint8_t lower, upper;
    };
    const Pair national[] = {{0x84, 0x8E},
                             {0x81, 0x9A},
                             {0x82, 0x90},
                             {0x86, 0x8F},
                             {0x87, 0x80},
                             {0x91, 0x92},
                             {0x94, 0x99},
                             {0xA4, 0xA5},
                             {'a', 'A'},
                             {'z', 'Z'},
                             {'Z', 'Z'},
                             {'1', '1'},
                             // no capital in the code page: unchanged
                             {0x83, 0x83},
                             {0x85, 0x85},
                             {0xA0, 0xA0},
                             {0x98, 0x98},
                             {0xE1, 0xE1}};
    for (const Pair& p : national) {
        // The cast makes the trace print the byte's number instead of a raw character.
        SCOPED_TRACE(static_cast<int>(p.lower));
        EXPECT_EQ(UpperCaseChar(p.lower), p.upper);
    }
    EXPECT_EQ(UpperCase("k\x84ll\x94"s), "K\x8ELL\x99"s);
}

TEST(ConvertTest, NumbersAsText) {
    EXPECT_EQ(IntToText(0), "0");
    EXPECT_EQ(IntToText(-42), "-42");
    EXPECT_EQ(IntToText(2147483647), "2147483647");

    struct Case {
        const char* text;
        int32_t value;
    };
    // The whole text must be a number: blanks on either side are refused, and a decimal outside 32
    // bits gives notANumber instead of the nearest limit. After "$" up to 32 bits are taken as a
    // bit pattern, so $FFFFFFFF is -1, while a ninth significant digit is refused.
    const Case cases[] = {
        {"-5", -5},
        {"123", 123},
        {"+7", 7},
        {"007", 7},
        {"12a", notANumber},
        {"", notANumber},
        {"-", notANumber},
        {" 5", notANumber},
        {"5 ", notANumber},
        {"1.5", notANumber},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", notANumber},
        {"99999999999", notANumber},
        {"$1F", 31},
        {"$ff", 255},
        {"$", notANumber},
        {"$FFFFFFFF", -1},
        {"$100000000", notANumber},
        {"$G", notANumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToInt(c.text), c.value);
    }
    EXPECT_EQ(HexToInt("ff"), 255);
    EXPECT_EQ(HexToInt("7FFFFFFF"), INT32_MAX);
    EXPECT_EQ(HexToInt("xyz"), notANumber);
    EXPECT_EQ(HexToInt(""), notANumber);

    EXPECT_EQ(ByteToBinary(0x05), "00000101");
    EXPECT_EQ(ByteToBinary(0x80), "10000000");
    EXPECT_EQ(ByteToBinary(0xFF), "11111111");
}

// Runs the lookups on an environment of our own, so that duplicates in differing
// case and their order are under the test's control.
TEST(ConvertTest, EnvironmentLookupIgnoresCaseAndTakesTheLastOccurrence) {
    // PATHX and the lookup of PAT catch matching by prefix in either direction, and NOEQUALS is an
    // entry without a value part, which must count as absent.
    std::vector<std::string> entries = {"PATH=/first", "PATHX=wrong", "NOEQUALS",
                                        "Path=/last",  "COMSPEC=sh",  "EMPTY="};
    std::vector<char*> env;
    // The loop needs a reference: env keeps pointers into these strings, so they must stay alive
    // and unchanged while environ points at env.
    for (std::string& e : entries)
        env.push_back(e.data());
    env.push_back(nullptr);
    char** saved = environ;
    // Results are kept in strings and checked only after environ is restored, so no assertion runs
    // on the replaced environment.
    environ = env.data();
    std::string path = GetEnvironment("path");
    std::string comspec = GetEnvironment("ComSpec");
    std::string empty = GetEnvironment("EMPTY");
    std::string absent = GetEnvironment("NOEQUALS");
    std::string prefix = GetEnvironment("PAT");
    environ = saved;

    EXPECT_EQ(path, "/last");
    EXPECT_EQ(comspec, "sh");
    EXPECT_EQ(empty, "");
    EXPECT_EQ(absent, "");
    EXPECT_EQ(prefix, "");
}

TEST(ConvertTest, DateNamesStartEnglishAndAreCutWhenInstalled) {
    EXPECT_EQ(monthName(1, false), "Jan");
    EXPECT_EQ(monthName(12, true), "December");
    EXPECT_EQ(weekdayName(0, true), "Sunday");
    EXPECT_EQ(weekdayName(6, false), "Sat");
    EXPECT_EQ(monthName(13, false), "");
    EXPECT_EQ(weekdayName(7, true), "");

    // Names lie in pairs, short then long: January at 1 and 2, Monday at 27 and 28. Months count
    // from 1 and weekdays from 0 for Sunday.
    std::array<std::string, 39> names = defaultDateNames();
    names[1] = "Tammi";               // short name of January: cut to 3
    names[2] = "Tammikuu-pakkaskuu";  // long name: cut to 15
    names[27] = "Maa";                // Monday, short
    names[28] = "Maanantai";
    setDateNames(names);
    EXPECT_EQ(monthName(1, false), "Tam");
    EXPECT_EQ(monthName(1, true), "Tammikuu-pakkas");
    EXPECT_EQ(weekdayName(1, false), "Maa");
    EXPECT_EQ(weekdayName(1, true), "Maanantai");
    EXPECT_EQ(monthName(2, true), "February");
    // The installed names outlast the test, so the English ones are put back. The checks before
    // this are EXPECTs, which go on after a failure; an ASSERT there could skip the restore.
    setDateNames(defaultDateNames());
    EXPECT_EQ(monthName(1, true), "January");
}

}  // namespace

TEST(ScanDecimal, RulesAndSaturation) {
    struct Case {
        const char* text;
        DecimalRules rules;
        bool ok;
        int32_t value;
        bool overflow;
    };
    // An empty rule set in the table allows leading blanks and a sign but no trailing blank; this
    // one allows digits alone.
    const DecimalRules digitsOnly{.leadingBlanks = false, .sign = false};
    const DecimalRules blanksAround{.trailingBlanks = true};
    const Case cases[] = {
        {"42", {}, true, 42, false},
        {"  -7", {}, true, -7, false},
        {"+0", {}, true, 0, false},
        {"12 ", {}, false, 0, false},  // trailing blank only when allowed
        {" 12 ", blanksAround, true, 12, false},
        {"12abc", {}, false, 0, false},
        {"-", {}, false, 0, false},
        {"", {}, false, 0, false},
        {" 5", digitsOnly, false, 0, false},
        {"-5", digitsOnly, false, 0, false},
        {"99999999999", digitsOnly, true, 2147483647, true},
        {"-99999999999", {}, true, -2147483647 - 1, true},
        {"2147483647", {}, true, 2147483647, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DecimalScan r = ScanDecimal(c.text, c.rules);
        EXPECT_EQ(r.ok, c.ok);
        // Value and overflow are compared only for a successful scan. Too large a number still
        // succeeds: 99999999999 gives 2147483647 with overflow set, whereas 2147483647 itself
        // leaves it clear.
        if (c.ok) {
            EXPECT_EQ(r.value, c.value);
            EXPECT_EQ(r.overflow, c.overflow);
        }
    }
}

TEST(ReplaceAll, InsertedTextIsNotSearchedAgain) {
    // The search must go on behind the inserted text; since the replacement contains "@n",
    // searching it again would never end.
    EXPECT_EQ(ReplaceAll("@n and @n", "@n", "@n@n"), "@n@n and @n@n");
    // An empty search text matches nothing and leaves the input as it is.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    const std::pair<int, const char*> twoDigits[] = {
        {0, "00"}, {7, "07"}, {10, "10"}, {99, "99"}, {100, "100"}, {123, "123"}, {-5, "-5"}};
    // Padding only adds a zero to a single digit and never shortens: 7 becomes 07, while 123 and
    // -5 keep their own length.
    for (const auto& [n, text] : twoDigits)
        EXPECT_EQ(TwoDigits(n), text) << n;
}
