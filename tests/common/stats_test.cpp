/*
 * Checks the one shared current statistics record: what a null leaves behind, and that replacing
 * it neither changes a record a reader holds nor shows mixed figures to three reading threads.
 */
#include "common/stats.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(StatFile, CurrentStatsIsNeverNullAndIsReplacedWhole) {
    setCurrentStats(nullptr);
    ASSERT_NE(currentStats(), nullptr);
    EXPECT_EQ(*currentStats(), StatRecord{});

    auto rec = std::make_shared<StatRecord>();
    // The last of the days is the one today() reads, so 99 must come back through it.
    rec->days[6].userCalls = 99;
    setCurrentStats(rec);
    auto held = currentStats();
    EXPECT_EQ(held->today().userCalls, 99);
    setCurrentStats(std::make_shared<const StatRecord>());
    EXPECT_EQ(held->today().userCalls, 99) << "a reader keeps the copy it took";
    EXPECT_EQ(currentStats()->today().userCalls, 0);
}

// A reader on another thread sees either the old or the new record, never a mix.
TEST(StatFile, ReadersNeverSeeAHalfReplacedRecord) {
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; t++)
        readers.emplace_back([&] {
            while (!stop) {
                // Taken once per pass: asking again for each day could compare record 41 with
                // record 42 and count a false tear.
                auto r = currentStats();
                for (const StatDay& d : r->days)
                    if (d.userCalls != r->days[0].userCalls || d.netMessages != d.userCalls)
                        torn++;
            }
        });
    for (int i = 1; i <= 2000; i++) {
        auto r = std::make_shared<StatRecord>();
        // Both fields of every day get the same number, so any difference within one record means
        // a mix.
        for (StatDay& d : r->days)
            d.userCalls = d.netMessages = i;
        setCurrentStats(std::move(r));
    }
    // Must come before the joins, as the readers loop until it is set.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(currentStats()->days[0].userCalls, 2000);
    setCurrentStats(nullptr);
}

}  // namespace
