// The clock thread's view of the local clock from one tick to the next: the days
// whose midnight duties have run, and the jumps of the clock (set forward or back by
// the SysOp, a daylight-saving change, a resumed machine).
//
// Invariants:
// - a jump is a tick at which the local clock moved more than clockJumpSeconds
//   differently from the monotonic counter since the tick before; a steady clock,
//   however slow its ticks, never jumps;
// - the ticks of one spell of jumps (a clock that jumps at every tick) are one jump
//   to the log: only the first is told;
// - a day's midnight duties are due only on a tick that moved forward into that day,
//   and never twice for one day, whichever way the clock went meanwhile.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "platform/clock.h"

inline constexpr int clockJumpSeconds = 5;

// Days since 1970-01-01 of the reading's local date.
long dayNumber(const LocalTime& t);
// The reading as seconds of local time since 1970-01-01 00:00:00, so that a
// daylight-saving change shows as a jump.
long long localSeconds(const LocalTime& t);
// "YYYY-MM-DD hh:mm:ss".
std::string clockText(const LocalTime& t);

class ClockWatch {
public:
    ClockWatch(const LocalTime& start, uint32_t monoMs);
    enum class Step { Steady, Jump, JumpInSpell };
    // Takes this tick's readings: a jump that starts a spell, one within it, or none.
    Step look(const LocalTime& now, uint32_t monoMs);
    const LocalTime& before() const { return before_; }  // the reading of the tick before

private:
    LocalTime last_, before_;
    uint32_t lastMono_;
    bool inSpell_ = false;
};

class MidnightDays {
public:
    explicit MidnightDays(const LocalTime& start);  // the start day counts as done
    // True once for a day, on the first tick that moved forward into it.
    bool due(const LocalTime& now);

private:
    long tickDay_;
    std::set<long> done_;
};
