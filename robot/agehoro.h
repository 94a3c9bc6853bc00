// AGE and HORO: histograms of the users' ages and zodiac signs, from the free-text
// date of birth in BBBS's user file.
#pragma once

#include <string_view>

// A date of birth read as the caller typed it: up to three numbers of at most two
// digits each, the day and month in either order when the day is above 12, and a
// year below 1900 taken as 19yy.
struct BirthDate {
    int day = 0, month = 0, year = 0;
};
bool parseBirthDate(std::string_view text, BirthDate& out);

// The age in years today (a birthday today counts), or -1 for an unreadable date.
int birthAge(std::string_view text);
// The sign 0 (Oinas) .. 11 (Kalat) by the day of the year, or -1.
int birthSign(std::string_view text);
// The day of the year in a year of 365 days (29 February is day 60).
int birthDayOfYear(const BirthDate& d);

void reportAge(int node);
void reportHoro(int node);
