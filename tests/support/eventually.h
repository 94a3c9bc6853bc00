// The one way a test waits for another thread or process: look at a condition until
// it holds or a deadline passes. A loaded machine only makes the wait longer, never
// the test wrong, as a fixed sleep before an assertion would.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// True as soon as `cond` holds, looking every pollMs; false when it still does not
// after timeoutMs (it is looked at once more at the deadline).
inline bool eventually(const std::function<bool()>& cond, int timeoutMs = 5000, int pollMs = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= end)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}
