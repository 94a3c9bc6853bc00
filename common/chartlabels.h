// The labels of the age and horoscope charts, shared by the reports that word them
// and by whoever draws the same figures elsewhere.
#pragma once

#include <string>

#include "common/reportfigures.h"

// The age buckets' labels: "-9", "10" .. "27", "28+".
extern const char* const ageBucketLabels[ageBuckets];
// The signs' names, 11 characters each in code page 437 (blank-padded), in the
// figures' order from Oinas to Kalat.
extern const char* const horoSignNames[12];
// A day of the year (1..366, a leap year's count) as "dd.mm".
std::string dayMonthOfYear(int dayOfYear);
