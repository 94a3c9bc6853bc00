// Y2K: the seconds left to the year 2000, or gone since it began.
#pragma once

#include <cstdint>

// 1 January 2000, 00:00:00 local time, in the board's Unix time.
constexpr int32_t year2000 = 946677600;

void reportY2k(int node);
