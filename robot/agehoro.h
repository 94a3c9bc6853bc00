// AGE and HORO: histograms of the users' ages and zodiac signs, from the free-text
// date of birth in BBBS's user file.
#pragma once

#include <string_view>

#include "bbbs/birthdate.h"

// The age in years today (a birthday today counts), or -1 for an unreadable date.
int birthAge(std::string_view text);
// The sign 0 (Oinas) .. 11 (Kalat) by the day of the year, or -1.
int birthSign(std::string_view text);

void reportAge(int node);
void reportHoro(int node);
