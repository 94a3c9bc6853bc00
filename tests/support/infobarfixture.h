// A statistics record whose two newest days fill the bar with counters of every
// length, and the bar it gives, for the tests that draw the frame.
#pragma once

#include <string>

#include "common/stats.h"

// Counters with 26 digits in all: today's users 12 calls, 345 minutes, 6 messages,
// yesterday's 34, 567, 8; the network today 7, 89, 1000 and yesterday 9, 10, 2000.
inline StatRecord typicalRecord() {
    StatRecord r;
    StatDay& t = r.days[6];
    StatDay& y = r.days[5];
    t.userCalls = 12, t.userMinutes = 345, t.userMessages = 6;
    y.userCalls = 34, y.userMinutes = 567, y.userMessages = 8;
    t.netCalls = 7, t.netMinutes = 89, t.netMessages = 1000;
    y.netCalls = 9, y.netMinutes = 10, y.netMessages = 2000;
    r.days[0].userCalls = 5555;  // older days are not shown
    return r;
}

inline const std::string typicalBarLine =
    " Users: Call 12/34 Min 345/567 Msg 6/8 \xB3 Net: Call 7/9 Min 89/10 Msg 1000/2000";
