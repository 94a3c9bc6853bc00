#include "common/stats.h"

#include <mutex>

namespace {

std::mutex statsMtx;
std::shared_ptr<const StatRecord> stats = std::make_shared<const StatRecord>();

} // namespace

std::shared_ptr<const StatRecord> currentStats() {
    std::lock_guard<std::mutex> lk(statsMtx);
    return stats;
}

void setCurrentStats(std::shared_ptr<const StatRecord> rec) {
    if (!rec)
        rec = std::make_shared<const StatRecord>();
    std::lock_guard<std::mutex> lk(statsMtx);
    stats.swap(rec);  // the old record is freed after the lock is released
}
