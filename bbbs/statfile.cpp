/*
 * Converts the statistics record between file bytes and seven StatDay values, and turns dates into
 * day numbers and labels. Decoder and encoder walk the same 48-byte steps with the same offsets,
 * so they must change together. Day numbers give every month 31 slots and every year 372, which
 * makes them ordered but not consecutive across short months.
 */
#include "bbbs/statfile.h"

#include <cstring>

#include "bbbs/bytes.h"

StatRecord decodeStatRecord(std::span<const uint8_t, statRecordSize> bytes) {
    StatRecord out;
    const uint8_t* base = bytes.data();
    for (size_t k = 0; k < statDayCount; k++) {
        const uint8_t* p = base + statDaySize * k;
        StatDay& d = out.days[k];
        d.dayNumber = getLe32(p + 0);
        d.userMinutes = getLe32(p + 4);
        d.userCalls = getLe32(p + 8);
        d.userMessages = getLe32(p + 12);
        std::memcpy(d.unused.data(), p + 16, d.unused.size());
        d.netMinutes = getLe32(p + 36);
        d.netCalls = getLe32(p + 40);
        d.netMessages = getLe32(p + 44);
    }
    return out;
}

void encodeStatRecord(const StatRecord& rec, std::span<uint8_t, statRecordSize> bytes) {
    uint8_t* base = bytes.data();
    for (size_t k = 0; k < statDayCount; k++) {
        uint8_t* p = base + statDaySize * k;
        const StatDay& d = rec.days[k];
        putLe32(p + 0, d.dayNumber);
        putLe32(p + 4, d.userMinutes);
        putLe32(p + 8, d.userCalls);
        putLe32(p + 12, d.userMessages);
        std::memcpy(p + 16, d.unused.data(), d.unused.size());
        putLe32(p + 36, d.netMinutes);
        putLe32(p + 40, d.netCalls);
        putLe32(p + 44, d.netMessages);
    }
}

std::string dayLabel(int32_t dayNumber) {
    // A damaged file may hold a day before 1980: the remainder is taken towards minus
    // infinity so that such a day still names a real day and month.
    int32_t r = dayNumber % 372;
    // C++ remainders keep the sign: day -1 leaves -1, becomes 371, then month index 11 and day
    // index 30, "31.12".
    if (r < 0)
        r += 372;
    int32_t m = r / 31;
    int32_t d = r - 31 * m;
    auto part = [](int32_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return part(d + 1) + "." + part(m + 1);
}

int32_t dayNumberOf(int year, int month, int day) {
    // 2 March 1980 gives 0 + 62 + 1 = 63, which dayLabel turns back into "02.03".
    return (year - 1980) * 372 + (month - 1) * 31 + (day - 1);
}
