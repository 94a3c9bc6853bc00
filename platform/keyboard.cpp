#include "platform/keyboard.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {
std::mutex mtx;
std::condition_variable cv;
std::deque<int> queue;
unsigned interrupts = 0;
} // namespace

void keyboardPush(int key) {
    {
        std::lock_guard<std::mutex> lk(mtx);
        queue.push_back(key);
    }
    cv.notify_all();
}

bool keyboardPeek() {
    std::lock_guard<std::mutex> lk(mtx);
    return !queue.empty();
}

int keyboardGet(int timeoutMs) {
    std::unique_lock<std::mutex> lk(mtx);
    unsigned seen = interrupts;
    auto ready = [&] { return !queue.empty() || interrupts != seen; };
    if (timeoutMs < 0)
        cv.wait(lk, ready);
    else
        cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready);
    if (queue.empty())
        return keyNone;
    int k = queue.front();
    queue.pop_front();
    return k;
}

void keyboardClear() {
    std::lock_guard<std::mutex> lk(mtx);
    queue.clear();
}

void keyboardInterrupt() {
    {
        std::lock_guard<std::mutex> lk(mtx);
        interrupts++;
    }
    cv.notify_all();
}
