// The local clock behind one function, so that tests and demos can set it, and the
// 32-bit millisecond counter that wraps as the old system counter did.
#pragma once

#include <cstdint>
#include <string>

struct LocalTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int weekday = 4;  // 0 = Sunday
    int millis = 0;
};

LocalTime clockNow();

// Shifts the clock so that it reads `t` now and runs on from there.
void clockSet(const LocalTime& t);
// Stops the clock at `t` (tests); clockAdvance moves a stopped clock on.
void clockFreeze(const LocalTime& t);
void clockAdvance(int seconds);
void clockReset();  // back to the real local time
// After every clockSet, clockFreeze, clockAdvance and clockReset the program's
// PlatformServices::clockChanged is called (platform/services.h), so that a thread
// that sleeps until a time wakes to look at the clock again.
// Reads KX_CLOCK ("YYYY-MM-DD HH:MM:SS") if set; returns false on a bad value.
[[nodiscard]] bool clockFromEnvironment();
// Why clockFromEnvironment refused KX_CLOCK, one line for standard error.
std::string clockEnvironmentProblem();

uint32_t clockMillis();  // monotonic, wraps at 2^32
void clockSleepMs(int ms);
