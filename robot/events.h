// Timed events of external.kx: choosing the next one and running it when its
// minute has come.
//
// Invariants of the schedule:
// - at most one event is scheduled: its number (0 when none), its time hhmm, its
//   command and the day it is due on;
// - an event is scheduled for today only when its time is later than the minute of
//   scheduling, else for tomorrow; so an event never runs twice in its minute, and
//   an event at the very minute of the start waits for the next day;
// - a day and minute at which an event has run is never chosen again, so a clock set
//   back over it does not run it twice; a clock that jumps makes the choice anew
//   from the minute it came to (that minute included), and what a clock set
//   forward passed over does not run;
// - the schedule is written at start and afterwards by the clock thread alone; the
//   lock lets the main thread read it for its start-up line, all of it at once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

// The schedule as one reading: number 0 and empty texts when no event is scheduled.
struct ScheduledEvent {
    int number = 0;
    std::string time;     // "hhmm"
    std::string command;  // the event line after its time, trimmed
};
ScheduledEvent scheduledEvent();
// "Next event: #n at hh:mm." for the log, empty when none is scheduled.
std::string nextEventText();

// The chosen event line (an hourly event's "XX" already made a concrete hour) and
// its number among the event lines; number 0 when there is none.
struct EventChoice {
    std::string line;
    int number = 0;
    bool tomorrow = false;
    long dueDay = 0;  // days since 1970-01-01; set by NextEventLine
};
// The choice over a file's content at the given time; every event line with a time
// that is not hhmm of a real time of day is added to invalid (as its number).
EventChoice chooseNextEvent(std::string_view content, int hour, int minute,
                            std::vector<int>* invalid = nullptr);
// Over external.kx at the clock's time, written with its default text when missing;
// the invalid-time reports go to the log unless told not to. An event is never
// chosen for a day and minute at which it has already run.
EventChoice NextEventLine(bool reportInvalid = true);
void ScheduleNextEvent(bool reportInvalid = true);
// Forgets the minutes at which events have run (the start of a run).
void forgetRunEvents();
// The clock thread saw the clock jump to now: the next event is chosen anew from
// now on, an event of now's own minute included unless it has run at that minute.
// When told, the invalid-time reports and a changed next-event line go to the log.
void eventsAfterClockJump(const LocalTime& now, bool tell);
// True when the scheduled event's day and minute have come.
bool eventIsDue(const LocalTime& now);
void RunDueEvent();
