// The date of birth of BBBS's user record: free text as the caller typed it, read as
// up to three numbers of at most two digits each, the day and month in either order
// when the day is above 12, and a year below 1900 taken as 19yy (so "24.12.1975" is
// 24 December 1919: its year number ends after two digits).
#pragma once

#include <string_view>
#include <utility>

struct BirthDate {
    int day = 0, month = 0, year = 0;
};

// The text ends at its first NUL, as the record's field does. False for a text
// without three numbers, with all three above 12, or with no month of 1 to 12 (a day
// or month of 0 is no date either). Inline, as the day of the year is, since a big
// board's user file holds a million of them.
[[nodiscard]] inline bool parseBirthDate(std::string_view text, BirthDate& out);

// The days of a 365-day year before month 1..12 (0, 31, 59, ...).
inline int daysBeforeMonth(int month) {
    constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return before[month - 1];
}

// The day of the year in a year of 365 days (29 February is day 60).
inline int birthDayOfYear(const BirthDate& d) { return daysBeforeMonth(d.month) + d.day; }

namespace birthdate_detail {
inline bool isDigit(char c) { return static_cast<unsigned>(c - '0') <= 9; }
}  // namespace birthdate_detail

inline bool parseBirthDate(std::string_view text, BirthDate& out) {
    using birthdate_detail::isDigit;
    int numbers[3] = {0, 0, 0};
    int have = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (have < 3) {
        while (p < end && !isDigit(*p)) {
            if (*p == '\0')
                return false;  // the field ends before its third number
            ++p;
        }
        if (p == end)
            return false;
        int value = *p++ - '0';
        if (p < end && isDigit(*p))
            value = value * 10 + (*p++ - '0');  // a number ends after two digits
        numbers[have++] = value;
    }
    int d1 = numbers[0], d2 = numbers[1], y = numbers[2];
    if (d1 > 12 && d2 > 12 && y > 12)
        return false;
    if (d2 > 12)
        std::swap(d1, d2);
    // A month or day of 0 is no date; the month would also index no table.
    if (d2 > 12 || d2 < 1 || d1 < 1)
        return false;
    out = {d1, d2, y < 1900 ? y + 1900 : y};
    return true;
}
