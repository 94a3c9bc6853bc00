/*
 * Converts the statistics record between its file bytes and a StatRecord, and keeps the current
 * record for all threads. Numbers are stored as four bytes, lowest first, and the unused bytes of
 * a day are carried along so that they survive decoding and encoding again. Replacing the record
 * swaps a shared pointer under the mutex, so a reader keeps the record it took.
 */
#include "common/statfile.h"

#include <cstring>
#include <mutex>

namespace {

std::mutex statsMtx;
std::shared_ptr<const StatRecord> stats = std::make_shared<const StatRecord>();

int32_t getLe32(const uint8_t* p) {
    // Each byte is widened to unsigned first, since shifting a promoted int by 24 could reach its
    // sign bit. Bytes 2C 01 00 00 give 300, and four FF bytes give -1.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

void putLe32(uint8_t* p, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

} // namespace

bool decodeStatRecord(std::string_view bytes, StatRecord& out) {
    // Short input is refused before out is touched; bytes beyond the record are ignored.
    if (bytes.size() < statRecordSize)
        return false;
    const auto* base = reinterpret_cast<const uint8_t*>(bytes.data());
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
    return true;
}

std::string encodeStatRecord(const StatRecord& rec) {
    std::string out(statRecordSize, '\0');
    auto* base = reinterpret_cast<uint8_t*>(out.data());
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
    return out;
}

std::shared_ptr<const StatRecord> currentStats() {
    std::lock_guard<std::mutex> lk(statsMtx);
    return stats;
}

void setCurrentStats(std::shared_ptr<const StatRecord> rec) {
    // Null becomes a fresh default record, so the pointer from currentStats can be dereferenced
    // without a check.
    if (!rec)
        rec = std::make_shared<const StatRecord>();
    std::lock_guard<std::mutex> lk(statsMtx);
    stats.swap(rec);  // the old record is freed after the lock is released
}
