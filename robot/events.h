// Timed events of external.kx.
#pragma once

#include <string>

extern int nextEventNumber;        // 0 when no event is scheduled
std::string nextEventTime();       // "hhmm", empty when none
void ScheduleNextEvent();
void RunDueEvent();
