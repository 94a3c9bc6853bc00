/*
 * Holds the flags and counters the robot's threads share, as atomics where one value stands alone
 * and under a mutex where text or a callback is involved. resetRobotState gives the start values
 * and reads cfg for two of them, so the configuration comes first; requestQuit sets the quit flag
 * before it wakes the threads that wait.
 */
#include "robot/state.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "common/config.h"
#include "platform/keyboard.h"

std::atomic<bool> quitFlag{false};
std::atomic<bool> receivingStopped{false};
std::atomic<uint16_t> startLoginTime{0};
std::atomic<int> consoleLinkNode{0};
std::atomic<int> chatLineCounter{1};
std::atomic<bool> sysopAvailable{false};
std::atomic<int> textIdOffset{0};
std::atomic<int> keyboardPollMs{30};
std::atomic<int32_t> timeOfLastKey{0};

std::string ownNodemsgPath;

namespace {
std::array<std::atomic<bool>, maxNodes + 1> talkFlag;
std::array<std::atomic<bool>, maxNodes + 1> errorCheckingOff;
std::mutex pendingMtx;
std::string pending;
std::mutex quitMtx;
std::condition_variable quitCv;
std::function<void()> quitWaker;

bool inFlagRange(int node) { return node >= 1 && node <= maxNodes; }

// The skip rule as one word: the node in the high half, the counter in the low one.
std::atomic<uint32_t> skipWord{0};

// Node 4 with 3 messages still to drop packs to 0x00040003. Both halves are cut to 16 bits, so a
// counter of 65536 would become 0.
uint32_t packSkip(int node, int counter) {
    return static_cast<uint32_t>(node & 0xFFFF) << 16 | static_cast<uint32_t>(counter & 0xFFFF);
}
int skipNodeOf(uint32_t w) { return static_cast<int>(w >> 16); }
int skipCounterOf(uint32_t w) { return static_cast<int>(w & 0xFFFF); }
}  // namespace

void setSkipRule(int node, int counter) { skipWord = packSkip(node, counter); }

SkipRule skipRule() {
    const uint32_t w = skipWord.load();
    return {skipNodeOf(w), skipCounterOf(w)};
}

bool takeSkip(int node, bool last) {
    uint32_t w = skipWord.load();
    // A failed exchange loads the current word into w, so node and counter are checked afresh on
    // each round and two threads cannot both take the same count.
    while (skipNodeOf(w) == node && skipCounterOf(w) > 0)
        if (skipWord.compare_exchange_weak(w, packSkip(node, last ? 0 : skipCounterOf(w) - 1)))
            return true;
    return false;
}

void resetChatLineCounter() { chatLineCounter = 1; }

bool nodeTalkAllowed(int node) { return !inFlagRange(node) || talkFlag[node]; }
bool nodeErrorCheckingOff(int node) { return inFlagRange(node) && errorCheckingOff[node]; }

void setNodeTalk(int node, bool talk) {
    if (inFlagRange(node))
        talkFlag[node] = talk;
}

void setNodeErrorCheckingOff(int node, bool off) {
    if (inFlagRange(node))
        errorCheckingOff[node] = off;
}

void setPendingCommand(const std::string& command) {
    {
        std::lock_guard<std::mutex> lk(pendingMtx);
        // There is one slot and no queue: a command not yet taken is overwritten.
        pending = command;
    }
    keyboardNudge();  // the console sleeps until a key or this
}

std::string takePendingCommand() {
    std::lock_guard<std::mutex> lk(pendingMtx);
    std::string c;
    c.swap(pending);
    return c;
}

void resetRobotState() {
    receivingStopped = false;
    setSkipRule(0, 0);
    for (auto& f : talkFlag)
        f = true;
    for (auto& f : errorCheckingOff)
        f = false;
    sysopAvailable = false;
    textIdOffset = cfg.useAnsi ? 100 : 0;
    keyboardPollMs = cfg.kbdPollNormalMs;
    std::lock_guard<std::mutex> lk(pendingMtx);
    pending.clear();
}

bool quitRequested() { return quitFlag; }

void requestQuit() {
    {
        // The flag changes under the lock, so a sleeper between its look at the flag and its wait
        // cannot miss the notice.
        std::lock_guard<std::mutex> lk(quitMtx);
        quitFlag = true;
        if (quitWaker)
            quitWaker();
    }
    quitCv.notify_all();
    keyboardInterrupt();
}

// A waker installed after requestQuit has run is not called for that quit, so its thread must look
// at the flag too. The waker runs with quitMtx held and must not take it again.
void setQuitWaker(std::function<void()> wake) {
    std::lock_guard<std::mutex> lk(quitMtx);
    quitWaker = std::move(wake);
}

bool sleepUnlessQuit(int ms) {
    std::unique_lock<std::mutex> lk(quitMtx);
    quitCv.wait_for(lk, std::chrono::milliseconds(ms), [] { return quitFlag.load(); });
    return quitFlag;
}
