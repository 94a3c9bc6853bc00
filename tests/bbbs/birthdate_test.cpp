/*
 * Checks how a birth date is read from free text and turned into a day of the year. The parser
 * takes the first three numbers of at most two digits, puts the year in the 1900s and swaps day
 * and month when only that order can be right.
 */
#include "bbbs/birthdate.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
    const char* text;
    bool valid;
    int day, month, year;
};

TEST(BirthDate, ReadsDayAndMonthInEitherOrder) {
    // "12/24/75" is swapped because 24 is no month. "24.13.75" fails in both orders. In
    // "24.12.1975" the third number ends at 19, which gives 1919.
    const DateCase cases[] = {
        {"24.12.75", true, 24, 12, 1975},
        {"12/24/75", true, 24, 12, 1975},
        {"24 12 75", true, 24, 12, 1975},
        {"24.12.1975", true, 24, 12, 1919},  // the year ends after two digits
        {"241275", true, 24, 12, 1975},      // so does every number
        {"5.6.7", true, 5, 6, 1907},
        {"1.2.", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"13.13.13", false, 0, 0, 0},  // all three above 12
        {"24.13.75", false, 0, 0, 0},  // no month left after the swap
        {"00.00.00", false, 0, 0, 0},  // a month 0 is no month
        {"0.5.75", false, 0, 0, 0},
        {"born 1.2.60, Turku 99", true, 1, 2, 1960},
    };
    for (const DateCase& c : cases) {
        BirthDate d;
        EXPECT_EQ(parseBirthDate(c.text, d), c.valid) << c.text;
        // The fields are compared for valid dates alone; nothing is expected of them after a
        // failure.
        if (c.valid) {
            EXPECT_EQ(d.day, c.day) << c.text;
            EXPECT_EQ(d.month, c.month) << c.text;
            EXPECT_EQ(d.year, c.year) << c.text;
        }
    }
}

TEST(BirthDate, WhatStandsAfterTheFieldsNulIsNotRead) {
    BirthDate d;
    // The explicit length keeps the bytes behind the NUL in the view. The literal is split because
    // "\05" would be read as one octal escape.
    EXPECT_FALSE(parseBirthDate(std::string_view("1.2\0"
                                                 "5.6.77",
                                                 9),
                                d));
    ASSERT_TRUE(parseBirthDate(std::string_view("1.2.33\0"
                                                "99",
                                                9),
                               d));
    EXPECT_EQ(d.year, 1933);
}

TEST(BirthDate, DayOfTheYearOfA365DayYear) {
    EXPECT_EQ(birthDayOfYear({1, 1, 1975}), 1);
    // 31 + 29 = 60 for 29 February, and 31 + 28 + 1 = 60 for 1 March, so the two share a day.
    EXPECT_EQ(birthDayOfYear({29, 2, 1980}), 60);
    EXPECT_EQ(birthDayOfYear({1, 3, 1980}), 60);  // no leap day in the count
    EXPECT_EQ(birthDayOfYear({31, 12, 1975}), 365);
}

}  // namespace
