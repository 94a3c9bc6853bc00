// The moon: its age, FULLMOON (how far the next full moon is), what the robot says
// at full moon, and the full-moon screen effect of the console.
#pragma once

#include <cstdint>

#include "common/reportfigures.h"  // isFullMoonAge and the figures

// 0..29 from a calendar date, whatever the configuration says.
int moonAgeOf(int year, int month, int day);
int moonAge();  // of today; always 0 while fullmoonStatus is off

void reportFullmoon(int node);
// At full moon, the log's line of madness (at start and at midnight).
void logFullMoonMadness();

// The console's full-moon effect (main thread), at the rate of one chance per keyboard
// poll of pollMs without polling: at full moon, runs the effect when its strike is
// due and returns the milliseconds until the next one; -1 when the moon is not full.
int64_t moonNightDuty(int pollMs);
// The milliseconds until the effect strikes, at one chance per poll of pollMs: drawn
// in one go (the polls until the first strike follow the geometric law).
int64_t moonNightDelayMs(int pollMs);
// The full-moon screen effect: one poll's draw (of 999999) strikes when it is this number.
bool moonNightStrikes(int draw);
// One step of each effect over every cell of the screen; +1 goes forward, -1 back.
void moonRippleStep(int direction);
void moonColourStep(int direction);
// The whole effect (forward, then back) with this pause before every step.
void moonNightEffect(bool ripple, int pauseMs);
