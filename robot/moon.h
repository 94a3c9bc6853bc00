// The moon age of the day.
#pragma once

int moonAge();  // 0..29; always 0 while fullmoonStatus is off
inline bool isFullMoonAge(int age) { return age >= 14 && age <= 16; }
