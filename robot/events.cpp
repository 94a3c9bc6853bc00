#include "robot/events.h"

int nextEventNumber = 0;

// Events come with the external configuration file; until then none is scheduled.
std::string nextEventTime() { return std::string(); }
void ScheduleNextEvent() {}
void RunDueEvent() {}
