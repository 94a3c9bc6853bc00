// The moon: its age, what the robot says at full moon, and the full-moon screen
// effect of the console.
#pragma once

#include <cstdint>

int moonAge();  // 0..29; always 0 while fullmoonStatus is off
inline bool isFullMoonAge(int age) { return age >= 14 && age <= 16; }

// At full moon, the log's line of madness (at start and at midnight).
void logFullMoonMadness();

// The milliseconds until the effect strikes, at one chance per poll of pollMs: drawn
// in one go, so that the console need not wake at every poll to try its luck (the
// polls until the first strike follow the geometric law).
int64_t moonNightDelayMs(int pollMs);
// The effect itself, ripple or colours at random (main thread).
void moonNightStrike();
// The full-moon screen effect: one poll's draw (of 999999) strikes when it is this number.
bool moonNightStrikes(int draw);
// One step of each effect over every cell of the screen; +1 goes forward, -1 back.
void moonRippleStep(int direction);
void moonColourStep(int direction);
// The whole effect (forward, then back) with this pause before every step.
void moonNightEffect(bool ripple, int pauseMs);
