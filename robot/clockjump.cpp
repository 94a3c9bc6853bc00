/*
 * Tells a clock that was set from one that merely ran on, and decides when a new day's midnight
 * work is due. Both classes compare each look with the one before, so they must be fed every tick
 * in order.
 */
#include "robot/clockjump.h"

#include <cstdio>

#include "common/convert.h"

namespace {

// Enough days to outlast any clock the SysOp sets back and forth.
constexpr size_t doneDaysKept = 400;

}  // namespace

long dayNumber(const LocalTime& t) {
    return static_cast<long>(daysFromCivil(t.year, t.month, t.day));
}

long long localSeconds(const LocalTime& t) {
    return static_cast<long long>(dayNumber(t)) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::string clockText(const LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

ClockWatch::ClockWatch(const LocalTime& start, uint32_t monoMs)
    : last_(start), before_(start), lastMono_(monoMs) {}

ClockWatch::Step ClockWatch::look(const LocalTime& now, uint32_t monoMs) {
    // Milliseconds, so that a tick's own fraction of a second is no part of a jump.
    const long long wallMs =
        (localSeconds(now) - localSeconds(last_)) * 1000 + now.millis - last_.millis;
    // The unsigned difference stays right over the counter's wrap: from 4294967290 to 4 is 10 ms.
    const long long monoMsGone =
        static_cast<uint32_t>(monoMs - lastMono_);  // wraps as the counter does
    const long long off = wallMs - monoMsGone;
    before_ = last_;
    last_ = now;
    lastMono_ = monoMs;
    const bool jumped = off > clockJumpSeconds * 1000LL || off < -clockJumpSeconds * 1000LL;
    // Only the first jump of an unbroken run is a Jump; one steady look ends the run.
    const bool wasInSpell = inSpell_;
    inSpell_ = jumped;
    if (!jumped)
        return Step::Steady;
    return wasInSpell ? Step::JumpInSpell : Step::Jump;
}

MidnightDays::MidnightDays(const LocalTime& start) : tickDay_(dayNumber(start)) {
    // The starting day counts as done, so a start in mid-day brings no midnight work.
    done_.insert(tickDay_);
}

// From day 100, moving to 101 is due; going back to 100 and on to 101 again is not. A leap over
// several days is due once.
bool MidnightDays::due(const LocalTime& now) {
    const long today = dayNumber(now);
    const bool forward = today > tickDay_;
    tickDay_ = today;
    if (!forward || !done_.insert(today).second)
        return false;
    if (done_.size() > doneDaysKept)
        done_.erase(done_.begin());
    return true;
}
