// For the tests of sounds that must wait outside the screen lock: a yell stand-in
// that holds the tone lock, and a watch on the screen lock.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/screen.h"
#include "platform/tone.h"
#include "support/eventually.h"

// Holds the tone lock on a thread of its own, as a playing tune does, until release()
// or the end of its scope.
class HeldToneLock {
public:
    HeldToneLock() {
        std::promise<void> holding;
        std::future<void> held = holding.get_future();
        thread_ = std::thread([this, p = std::move(holding)]() mutable {
            ToneTune tune;
            p.set_value();
            while (!letGo_)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        held.wait();
    }
    ~HeldToneLock() { release(); }
    void release() {
        letGo_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::atomic<bool> letGo_{false};
    std::thread thread_;
};

// True when, within `ms`, the screen lock could be taken at a moment at which `shown`
// held (checked under the lock).
inline bool screenFreeWhile(const std::function<bool()>& shown, int ms = 2000) {
    return eventually(
        [&] {
        std::unique_lock<std::recursive_mutex> lk(screenMutex(), std::try_to_lock);
        return lk.owns_lock() && shown();
        },
        ms);
}
