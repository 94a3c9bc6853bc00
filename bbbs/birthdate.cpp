/*
 * Reads a typed date in one pass over the text and places it in a 365-day year. Call
 * birthDayOfYear only with a date that parseBirthDate accepted, as the month indexes the table
 * unchecked.
 */
#include "bbbs/birthdate.h"

#include <utility>

namespace {
constexpr int daysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
}

bool parseBirthDate(std::string_view text, BirthDate& out) {
    int numbers[3] = {0, 0, 0};
    int have = 0, digits = 0;
    for (char ch : text) {
        if (have == 3 || ch == '\0')
            break;
        if (ch >= '0' && ch <= '9') {
            numbers[have] = numbers[have] * 10 + (ch - '0');
            // A second digit closes the number without any separator: "241275" gives 24, 12 and
            // 75.
            if (++digits == 2) {
                have++;
                digits = 0;
            }
        } else if (digits > 0) {
            have++;
            digits = 0;
        }
    }
    // A single digit at the very end is still open here, like the 5 of "1.2.5".
    if (have < 3 && digits > 0)
        have++;
    if (have < 3)
        return false;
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

int birthDayOfYear(const BirthDate& d) { return daysBefore[d.month - 1] + d.day; }

int daysBeforeMonth(int month) { return daysBefore[month - 1]; }
