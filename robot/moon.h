// The moon age of the day and FULLMOON, the command that tells how far the next
// full moon is.
#pragma once

// 0..29 from a calendar date, whatever the configuration says.
int moonAgeOf(int year, int month, int day);
int moonAge();  // of today; always 0 while fullmoonStatus is off
inline bool isFullMoonAge(int age) { return age >= 14 && age <= 16; }

void reportFullmoon(int node);
