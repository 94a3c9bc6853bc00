// MSTAT: the messages entered today and yesterday in each message area, with the
// area's total; a caller sees the areas of his own selection, the console all.
#pragma once

#include "robot/answer.h"

#include <compare>
#include <cstdint>

// A calendar date; compared as year, month, day.
struct CalendarDate {
    int year = 0, month = 0, day = 0;
    auto operator<=>(const CalendarDate&) const = default;
};
CalendarDate dayBefore(CalendarDate d);

// What an area's message file gives: today's and yesterday's messages, counted from
// the newest record back to the first one before the stop date, and the total of the
// oldest record looked at.
struct AreaCount {
    int32_t today = 0, yesterday = 0, total = 0;
};

Answer reportMstat(int node);
