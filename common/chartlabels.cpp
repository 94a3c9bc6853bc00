/*
 * Holds the fixed label tables of the age and horoscope charts and turns a day number into day and
 * month.
 */
#include "common/chartlabels.h"

#include "bbbs/birthdate.h"
#include "common/convert.h"

const char* const ageBucketLabels[ageBuckets] = {"-9", "10", "11", "12", "13", "14", "15",
                                                 "16", "17", "18", "19", "20", "21", "22",
                                                 "23", "24", "25", "26", "27", "28+"};

const char* const horoSignNames[12] = {
    "Oinas      ", "H\x84rk\x84      ", "Kaksoset   ", "Rapu       ", "Leijona    ", "Neitsyt    ",
    "Vaaka      ", "Skorpioni  ",       "Jousimies  ", "Kauris     ", "Vesimies   ", "Kalat      ",
};

std::string dayMonthOfYear(int doy) {
    int month = 1;
    // Searches back from December for the month that starts before the day: with 60 days before
    // March, day 60 falls in February and gives "29.02".
    for (int m = 12; m >= 1; m--)
        if (daysBeforeMonth(m) < doy) {
            month = m;
            break;
        }
    int day = doy - daysBeforeMonth(month);
    return TwoDigits(day) + "." + TwoDigits(month);
}
