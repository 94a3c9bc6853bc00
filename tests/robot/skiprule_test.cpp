// The skip rule of the one-robot rule: set on the polling thread, taken by the
// dispatcher on the polling or the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "robot/state.h"

namespace {

struct SkipRuleTest : testing::Test {
    void TearDown() override { setSkipRule(0, 0); }
};

// A reader never sees one query's node with another query's count.
TEST_F(SkipRuleTest, ARuleIsReadWholeWhileAnotherThreadSetsIt) {
    setSkipRule(3, 2);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 200000; i++)
            setSkipRule(i % 2 ? 7 : 3, i % 2 ? 3 : 2);
        done = true;
    });
    int torn = 0, reads = 0;
    while (!done || reads == 0) {
        const SkipRule r = skipRule();
        reads++;
        if (!((r.node == 3 && r.counter == 2) || (r.node == 7 && r.counter == 3)))
            torn++;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

// Drops on two threads at once take the counter down exactly to 0, never past it,
// and only for the skip node; the logout ends the skipping at once.
TEST_F(SkipRuleTest, DropsOnSeveralThreadsNeverExceedTheCounter) {
    setSkipRule(5, 5000);
    std::atomic<int> dropped{0}, others{0};
    std::vector<std::thread> takers;
    for (int t = 0; t < 4; t++)
        takers.emplace_back([&] {
            while (takeSkip(5, false)) {
                dropped++;
                if (takeSkip(6, false))
                    others++;
            }
        });
    for (std::thread& t : takers)
        t.join();
    EXPECT_EQ(dropped.load(), 5000);
    EXPECT_EQ(others.load(), 0);
    EXPECT_EQ(skipRule().node, 5);
    EXPECT_EQ(skipRule().counter, 0);

    setSkipRule(150, 3);
    EXPECT_TRUE(takeSkip(150, true));
    EXPECT_EQ(skipRule().counter, 0);
    EXPECT_FALSE(takeSkip(150, false));
}

}  // namespace
