/*
 * Checks the keyboard queue that the whole process shares, through its free functions and the
 * KeyboardClaim guard. One thread pushes keys, nudges or interrupts while another waits in a read
 * or for a claim, and the result together with the time taken shows what ended the wait. A claim
 * reserves queued keys for its thread, and a nudge wakes only a read that asked for nudges. Timed
 * checks use wide margins, so a slow machine does not fail them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/keyboard.h"
#include "support/eventually.h"

namespace {

// The queue outlives a test, so a key left by one would be read by the next; clearing on both
// sides prevents that.
struct KeyboardTest : testing::Test {
    void SetUp() override { keyboardClear(); }
    void TearDown() override { keyboardClear(); }
};

using Clock = std::chrono::steady_clock;

// The cast drops fractions of a millisecond, one reason why the lower bounds in the tests sit a
// little under the timeouts.
long msSince(Clock::time_point t0) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

}  // namespace

TEST_F(KeyboardTest, PeekDoesNotTakeTheKey) {
    EXPECT_FALSE(keyboardPeek());
    keyboardPush('a');
    EXPECT_TRUE(keyboardPeek());
    EXPECT_TRUE(keyboardPeek());
    EXPECT_EQ(keyboardGet(0), 'a');
    EXPECT_FALSE(keyboardPeek());
}

TEST_F(KeyboardTest, KeysComeInTheOrderTyped) {
    // The casts give the braced list a single element type, which its deduction needs. 0x81 must
    // come back as 129, not as a negative char.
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
    // A timeout of -1 waits without limit, so a lost wake-up would hang here instead of failing.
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

TEST_F(KeyboardTest, PressesCountKeysThatAnotherThreadTookAtOnce) {
    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::thread reader([&] {
        while (!done)
            if (keyboardGet(30) != keyNone)
                taken++;
    });
    // Only the difference is compared, since earlier tests may have raised the count. It is read
    // before the first push so that both keys fall inside it.
    unsigned before = keyboardPresses();
    keyboardPush('a');
    keyboardPush(keyF2);
    (void)eventually([&] { return taken >= 2; }, 5000, 2);
    // The reader looks at this flag between reads of at most 30 ms, so the join is short.
    done = true;
    reader.join();
    EXPECT_EQ(taken, 2);
    EXPECT_FALSE(keyboardPeek());
    EXPECT_EQ(keyboardPresses() - before, 2u);
}

TEST_F(KeyboardTest, ClaimedKeysWaitForTheClaimingThread) {
    std::atomic<bool> done{false};
    std::atomic<int> otherGot{keyNone};
    std::atomic<int> otherNones{0};
    std::thread other([&] {
        while (!done) {
            int k = keyboardGet(30);
            if (k != keyNone)
                otherGot = k;
            else
                otherNones++;
        }
    });
    {
        KeyboardClaim claim;
        ASSERT_TRUE(claim.held());
        keyboardPush('y');
        // The other thread keeps timing out with the key in the queue.
        int nones = otherNones;
        // One read may have been under way when 'y' was pushed. Three more timeouts therefore
        // include at least two reads that began with the key already queued and passed it over.
        EXPECT_TRUE(eventually([&] { return otherNones >= nones + 3; }));
        EXPECT_EQ(otherGot, keyNone);
        EXPECT_TRUE(keyboardPeek());
        EXPECT_EQ(keyboardGet(0), 'y');
        // Pushed while the claim is still held, so the key is already waiting when the guard
        // releases at the end of the block.
        keyboardPush('z');
    }
    // Released: the key left waiting goes to the other thread.
    (void)eventually([&] { return otherGot != keyNone; });
    done = true;
    other.join();
    EXPECT_EQ(otherGot, 'z');
}

TEST_F(KeyboardTest, ClaimNestsOnOneThreadAndASecondThreadWaitsForTheRelease) {
    // Claims are counted for the owning thread: two claims need two releases before another thread
    // can get in.
    ASSERT_TRUE(keyboardClaim());
    ASSERT_TRUE(keyboardClaim());  // the same thread again
    std::atomic<bool> claimed{false};
    std::thread second([&] {
        // Blocks in the constructor until the second release below; joining this thread any
        // earlier would deadlock.
        KeyboardClaim claim;
        claimed = claim.held();
    });
    keyboardRelease();
    EXPECT_FALSE(eventually([&] { return claimed.load(); }, 100))
        << "one release of two let the claim go";
    keyboardPush('k');
    EXPECT_EQ(keyboardGet(0), 'k');  // still ours
    keyboardRelease();
    second.join();
    EXPECT_TRUE(claimed);
}

TEST_F(KeyboardTest, InterruptEndsAWaitForAClaim) {
    ASSERT_TRUE(keyboardClaim());
    // -1 stands for a call that has not returned, apart from 0 for refused and 1 for granted.
    std::atomic<int> result{-1};
    std::thread second([&] { result = keyboardClaim() ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    keyboardInterrupt();
    second.join();
    // Released only after the join: doing it sooner could grant the waiting claim and turn the
    // result into 1.
    keyboardRelease();
    EXPECT_EQ(result, 0);
}

// Each cause from another thread ends a wait of a minute at once, with its result.
TEST_F(KeyboardTest, WaitOrNudgeWakesForEachCauseAtOnce) {
    struct Case {
        const char* name;
        void (*cause)();
        int result;
    };
    const Case cases[] = {
        {"a key", [] { keyboardPush('k'); }, 'k'},
        {"a nudge", keyboardNudge, keyNone},
        {"an interrupt", keyboardInterrupt, keyNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the thread starts, so its nudge is sure to be newer than this count.
        const unsigned seen = keyboardNudges();
        std::thread t([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            c.cause();
        });
        auto t0 = Clock::now();
        EXPECT_EQ(keyboardGetOrNudge(60000, seen), c.result);
        // A nudge and an interrupt return keyNone just as a timeout does; only the elapsed time
        // tells them from a wait that ran its full minute.
        EXPECT_LT(msSince(t0), 2000);
        t.join();
    }
}

// A nudge between reading the count and the wait is not lost.
TEST_F(KeyboardTest, ANudgeBeforeTheWaitEndsItAtOnce) {
    const unsigned seen = keyboardNudges();
    keyboardNudge();
    auto t0 = Clock::now();
    // The count has already moved on from seen, so the call returns without sleeping.
    EXPECT_EQ(keyboardGetOrNudge(60000, seen), keyNone);
    EXPECT_LT(msSince(t0), 2000);
    // With the count read afresh, the wait runs its time out.
    t0 = Clock::now();
    EXPECT_EQ(keyboardGetOrNudge(50, keyboardNudges()), keyNone);
    EXPECT_GE(msSince(t0), 45);
}

// A nudge is for the key reader's other work: a plain read and a claim go on waiting.
TEST_F(KeyboardTest, ANudgeLeavesPlainReadsAndClaimsWaiting) {
    auto t0 = Clock::now();
    std::thread t([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        keyboardNudge();
    });
    EXPECT_EQ(keyboardGet(150), keyNone);
    // Had the nudge ended the read, it would have returned after about 20 ms.
    EXPECT_GE(msSince(t0), 145);
    t.join();

    std::atomic<bool> claimed{false};
    std::thread holder([&] {
        KeyboardClaim claim;
        claimed = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    });
    // Without this wait the main thread might claim first and there would be nothing to measure.
    while (!claimed)
        std::this_thread::yield();
    std::thread nudger([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        keyboardNudge();
    });
    t0 = Clock::now();
    {
        KeyboardClaim mine;
        EXPECT_TRUE(mine.held());
    }
    // The holder's 150 ms start slightly before t0, hence the lower bound of 100. A claim ended by
    // the nudge would return near 20 ms and not be held.
    EXPECT_GE(msSince(t0), 100);
    nudger.join();
    holder.join();
}
