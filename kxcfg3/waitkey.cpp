#include "kxcfg3/waitkey.h"

#include <atomic>

#include "common/config.h"
#include "common/convert.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace {

KeyWait state;
constexpr int idleAfterSeconds = 120;

void (*redrawScreen)() = nullptr;  // the waiting thread's
bool (*holdKeys)() = nullptr;
std::atomic<bool> redrawWanted{false};

}  // namespace

KeyWait& keyWaitState() { return state; }

void keyWaitReset() {
    state = KeyWait{};
    state.lastKey = UnixNow();
}

void keyWaitIdleCheck(KeyWait& w, int32_t now) {
    if (!w.idle && now - w.lastKey > idleAfterSeconds) {
        w.pollMs = cfg.kbdPollIdleMs;
        w.idle = true;
    }
}

void keyWaitKeyCame(KeyWait& w, int32_t now) {
    w.lastKey = now;
    if (w.idle) {
        w.pollMs = cfg.kbdPollNormalMs;
        w.idle = false;
    }
}

void keyWaitSetRedraw(void (*redraw)()) { redrawScreen = redraw; }
void keyWaitSetHold(bool (*hold)()) { holdKeys = hold; }
void keyWaitRedrawSoon() { redrawWanted = true; }

int WaitForKey() {
    // A key that already waits (typed ahead, or pasted) is taken without a pause.
    // A resize is seen at the next poll, as a key would be. Keys typed while the
    // screen cannot be shown stay queued until it can.
    while (!keyboardPeek() || (holdKeys && holdKeys())) {
        if (redrawWanted.exchange(false) && redrawScreen) {
            redrawScreen();
            return keyNone;
        }
        clockSleepMs(state.pollMs > 0 ? state.pollMs : 1);
        keyWaitIdleCheck(state, UnixNow());
    }
    keyWaitKeyCame(state, UnixNow());
    return keyboardGet(0);
}
