/*
 * Hands keys from the threads that push them to the threads that read them, through one queue
 * under one mutex. A thread may claim the keyboard, and until it releases it the other readers
 * wait as if the queue were empty. Interrupts and nudges are counters that waiters compare with an
 * earlier value, so one event reaches every waiter. Each change a waiter may be waiting for is
 * followed by notify_all(), because the waiters' conditions differ and a single wake-up could go
 * to a thread that cannot use it.
 */
#include "platform/keyboard.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
std::mutex mtx;
std::condition_variable cv;
std::deque<int> queue;
unsigned interrupts = 0;
unsigned nudges = 0;
std::atomic<unsigned> presses{0};
// The claiming thread and how often it claimed; guarded by mtx.
std::thread::id claimOwner;
int claimDepth = 0;

// Under mtx: keys are there for the calling thread.
bool keysForMe() {
    return !queue.empty() && (claimDepth == 0 || claimOwner == std::this_thread::get_id());
}
}  // namespace

void keyboardPush(int key) {
    {
        std::lock_guard<std::mutex> lk(mtx);
        queue.push_back(key);
        presses.fetch_add(1, std::memory_order_relaxed);
    }
    cv.notify_all();
}

// Ignores claims: this can be true while keyboardGet() on the same thread gives keyNone.
bool keyboardPeek() {
    std::lock_guard<std::mutex> lk(mtx);
    return !queue.empty();
}

// Under mtx: waits for a key for this thread, an interrupt or `alsoReady`.
template <class Pred> int takeKey(std::unique_lock<std::mutex>& lk, int timeoutMs, Pred alsoReady) {
    // Taken on entry, so only an interrupt during this wait ends it; an earlier one is not
    // noticed.
    unsigned seen = interrupts;
    auto ready = [&] { return keysForMe() || interrupts != seen || alsoReady(); };
    if (timeoutMs < 0)
        cv.wait(lk, ready);
    else
        cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready);
    // A key wins over an interrupt or nudge that came with it.
    if (!keysForMe())
        return keyNone;
    int k = queue.front();
    queue.pop_front();
    return k;
}

int keyboardGet(int timeoutMs) {
    std::unique_lock<std::mutex> lk(mtx);
    return takeKey(lk, timeoutMs, [] { return false; });
}

// `seen` is a keyboardNudges() value read before the caller checked its own state; a nudge since
// then ends the wait at once.
int keyboardGetOrNudge(int timeoutMs, unsigned seen) {
    std::unique_lock<std::mutex> lk(mtx);
    return takeKey(lk, timeoutMs, [&] { return nudges != seen; });
}

void keyboardNudge() {
    {
        std::lock_guard<std::mutex> lk(mtx);
        nudges++;
    }
    cv.notify_all();
}

unsigned keyboardNudges() {
    std::lock_guard<std::mutex> lk(mtx);
    return nudges;
}

void keyboardClear() {
    std::lock_guard<std::mutex> lk(mtx);
    queue.clear();
}

void keyboardInterrupt() {
    {
        std::lock_guard<std::mutex> lk(mtx);
        interrupts++;
        // Counted as a nudge too, so that keyboardGetOrNudge() also notices an interrupt that came
        // before its wait.
        nudges++;
    }
    cv.notify_all();
}

unsigned keyboardPresses() { return presses.load(std::memory_order_relaxed); }

// Claims nest: two by one thread need two releases. False means an interrupt came while another
// thread still held it, and nothing is to be released.
bool keyboardClaim() {
    std::unique_lock<std::mutex> lk(mtx);
    const std::thread::id me = std::this_thread::get_id();
    unsigned seen = interrupts;
    cv.wait(lk, [&] { return claimDepth == 0 || claimOwner == me || interrupts != seen; });
    if (claimDepth != 0 && claimOwner != me)
        return false;
    claimOwner = me;
    claimDepth++;
    return true;
}

void keyboardRelease() {
    {
        std::lock_guard<std::mutex> lk(mtx);
        if (claimDepth == 0 || claimOwner != std::this_thread::get_id())
            return;
        if (--claimDepth == 0)
            claimOwner = std::thread::id();
    }
    // Readers on other threads may take the waiting keys now; a claimer may go on.
    cv.notify_all();
}
