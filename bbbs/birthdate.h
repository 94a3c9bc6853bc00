// The date of birth of BBBS's user record: free text as the caller typed it, read as
// up to three numbers of at most two digits each, the day and month in either order
// when the day is above 12, and a year below 1900 taken as 19yy (so "24.12.1975" is
// 24 December 1919: its year number ends after two digits).
#pragma once

#include <string_view>

struct BirthDate {
    int day = 0, month = 0, year = 0;
};

// The text ends at its first NUL, as the record's field does. False for a text
// without three numbers, with all three above 12, or with no month
// of 1 to 12 (a day or month of 0 is no date either).
bool parseBirthDate(std::string_view text, BirthDate& out);

// The day of the year in a year of 365 days (29 February is day 60).
int birthDayOfYear(const BirthDate& d);

// The days of a 365-day year before month 1..12 (0, 31, 59, ...).
int daysBeforeMonth(int month);
