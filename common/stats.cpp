#include "common/stats.h"

#include <mutex>

namespace {

// The statistics record in memory: replaced whole by whichever thread reads the
// file (the infobar's drawer, on the robot's clock or main thread; `--run` at its
// start), read by every thread that answers; the pointer is under statsMtx, and the
// record it points to never changes.
std::mutex statsMtx;
std::shared_ptr<const StatRecord> stats = std::make_shared<const StatRecord>();

}  // namespace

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
