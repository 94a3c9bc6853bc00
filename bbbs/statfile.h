// BBBS's statistics record: the first 336 bytes of bbbsstat.dat, seven days of
// counters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bbbs/bytes.h"

constexpr size_t statDaySize = 48;
constexpr size_t statDayCount = 7;
constexpr size_t statRecordSize = statDaySize * statDayCount;  // 336

// One day's counters; every field is a little-endian signed 32-bit integer.
struct StatDay {
    int32_t dayNumber = 0;  // (year - 1980) * 372 + (month - 1) * 31 + (day - 1)
    int32_t userMinutes = 0;
    int32_t userCalls = 0;
    int32_t userMessages = 0;
    std::array<uint8_t, 20> unused{};  // kept so that a record survives a round trip
    int32_t netMinutes = 0;
    int32_t netCalls = 0;
    int32_t netMessages = 0;
    bool operator==(const StatDay&) const = default;
};

// Seven days in file order; the last is the newest.
struct StatRecord {
    std::array<StatDay, statDayCount> days{};
    const StatDay& today() const { return days[statDayCount - 1]; }
    const StatDay& yesterday() const { return days[statDayCount - 2]; }
    bool operator==(const StatRecord&) const = default;
};

StatRecord decodeStatRecord(std::span<const uint8_t, statRecordSize> bytes);
void encodeStatRecord(const StatRecord& rec, std::span<uint8_t, statRecordSize> bytes);

// A day number as the reports show it, "DD.MM".
std::string dayLabel(int32_t dayNumber);
// The day number of a calendar date.
int32_t dayNumberOf(int year, int month, int day);
