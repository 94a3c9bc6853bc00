#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/keyboard.h"

namespace {

struct KeyboardTest : testing::Test {
    void SetUp() override { keyboardClear(); }
    void TearDown() override { keyboardClear(); }
};

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

} // namespace

TEST_F(KeyboardTest, PeekDoesNotTakeTheKey) {
    EXPECT_FALSE(keyboardPeek());
    keyboardPush('a');
    EXPECT_TRUE(keyboardPeek());
    EXPECT_TRUE(keyboardPeek());
    EXPECT_EQ(keyboardGet(0), 'a');
    EXPECT_FALSE(keyboardPeek());
}

TEST_F(KeyboardTest, KeysComeInTheOrderTyped) {
    for (int k : {int('x'), int(keyUp), 0x81, int(keyEnter)})
        keyboardPush(k);
    EXPECT_EQ(keyboardGet(0), 'x');
    EXPECT_EQ(keyboardGet(0), keyUp);
    EXPECT_EQ(keyboardGet(0), 0x81);
    EXPECT_EQ(keyboardGet(0), keyEnter);
    EXPECT_EQ(keyboardGet(0), keyNone);
}

TEST_F(KeyboardTest, GetGivesUpAfterTheTimeout) {
    auto t0 = Clock::now();
    EXPECT_EQ(keyboardGet(80), keyNone);
    long ms = msSince(t0);
    EXPECT_GE(ms, 75);
    EXPECT_LT(ms, 2000);
}

TEST_F(KeyboardTest, WaiterWakesForAKeyFromAnotherThread) {
    std::thread t([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        keyboardPush(keyF2);
    });
    auto t0 = Clock::now();
    EXPECT_EQ(keyboardGet(-1), keyF2);
    EXPECT_LT(msSince(t0), 2000);
    t.join();
}

TEST_F(KeyboardTest, InterruptEndsAnEndlessWait) {
    std::thread t([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        keyboardInterrupt();
    });
    EXPECT_EQ(keyboardGet(-1), keyNone);
    t.join();
}

TEST_F(KeyboardTest, ClearDropsWaitingKeys) {
    keyboardPush('a');
    keyboardPush('b');
    keyboardClear();
    EXPECT_FALSE(keyboardPeek());
    EXPECT_EQ(keyboardGet(0), keyNone);
}
