#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/services.h"

namespace {

// The years a clock reading may name: the epoch of the robot's times, and four digits.
constexpr int minClockYear = 1970, maxClockYear = 9999;

// Seconds added to the real time; when frozen, `frozenAt` is the reading itself.
std::atomic<int64_t> offsetSec{0};
std::atomic<bool> frozen{false};
std::atomic<int64_t> frozenAt{0};
void clockChanged() {
    if (void (*changed)() = platformServices().clockChanged)
        changed();
}

int64_t realNow() { return static_cast<int64_t>(std::time(nullptr)); }

// Local broken-down time of a time_t, without relying on the thread-unsafe localtime().
LocalTime fromEpoch(int64_t t, int millis) {
    time_t tt = static_cast<time_t>(t);
    struct tm tm {};
    localtime_r(&tt, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900, lt.month = tm.tm_mon + 1, lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour, lt.minute = tm.tm_min, lt.second = tm.tm_sec;
    lt.weekday = tm.tm_wday;
    lt.millis = millis;
    return lt;
}

int64_t toEpoch(const LocalTime& t) {
    struct tm tm {};
    tm.tm_year = t.year - 1900, tm.tm_mon = t.month - 1, tm.tm_mday = t.day;
    tm.tm_hour = t.hour, tm.tm_min = t.minute, tm.tm_sec = t.second;
    // Lets mktime work out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&tm));
}

// A reading such as month 13 or 30 February would be moved quietly to another day by
// mktime; it is refused instead, so that a mistyped clock is noticed at once.
bool namesARealTime(const LocalTime& t) {
    if (t.year < minClockYear || t.year > maxClockYear || t.month < 1 || t.month > 12 ||
        t.day < 1 || t.day > 31 || t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 ||
        t.second < 0 || t.second > 59)
        return false;
    LocalTime noon = t;
    noon.hour = 12, noon.minute = 0, noon.second = 0;  // clear of any daylight-saving gap
    const LocalTime back = fromEpoch(toEpoch(noon), 0);
    return back.year == t.year && back.month == t.month && back.day == t.day;
}

}  // namespace

LocalTime clockNow() {
    if (frozen.load())
        return fromEpoch(frozenAt.load(), 0);
    auto now = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return fromEpoch(ms / 1000 + offsetSec.load(), static_cast<int>(ms % 1000));
}

void clockSet(const LocalTime& t) {
    frozen = false;
    offsetSec = toEpoch(t) - realNow();
    clockChanged();
}

void clockFreeze(const LocalTime& t) {
    frozenAt = toEpoch(t);
    // Set after frozenAt, so a reader that sees the flag also finds the new reading.
    frozen = true;
    clockChanged();
}

void clockAdvance(int seconds) {
    if (frozen.load())
        frozenAt += seconds;
    else
        offsetSec += seconds;
    clockChanged();
}

void clockReset() {
    frozen = false;
    offsetSec = 0;
    clockChanged();
}

namespace {
const char* const clockFormatProblem = "KX_CLOCK must read \"YYYY-MM-DD HH:MM:SS\".";
std::string clockProblem = clockFormatProblem;
}  // namespace

bool clockFromEnvironment() {
    const char* v = std::getenv("KX_CLOCK");
    if (!v || !*v)
        return true;
    LocalTime t;
    int end = 0;
    clockProblem = clockFormatProblem;
    if (std::sscanf(v, "%d-%d-%d %d:%d:%d%n", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                    &t.second, &end) != 6 ||
        v[end] != '\0')
        return false;
    // A well-formed reading the clock cannot hold is not a format mistake.
    if (t.year < minClockYear || t.year > maxClockYear) {
        clockProblem = "KX_CLOCK's year " + std::to_string(t.year) +
                       " is out of range: the clock runs from " + std::to_string(minClockYear) +
                       " to " + std::to_string(maxClockYear) + ".";
        return false;
    }
    if (!namesARealTime(t))
        return false;
    clockSet(t);
    return true;
}

std::string clockEnvironmentProblem() { return clockProblem; }

// Wraps after about 49.7 days; unsigned subtraction still gives the elapsed time: from 4294967290
// to 4 is 10 ms.
uint32_t clockMillis() {
    auto d = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

void clockSleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
