/*
 * Polls until a key waits, switching between two configured intervals as the keyboard falls quiet
 * or is used again; both transitions work on one shared state.
 */
#include "config/waitkey.h"

#include "common/config.h"
#include "common/convert.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace {

KeyWait state;
constexpr int idleAfterSeconds = 120;

} // namespace

KeyWait& keyWaitState() { return state; }

void keyWaitReset() {
    state = KeyWait{};
    state.lastKey = UnixNow();
}

void keyWaitIdleCheck(KeyWait& w, int32_t now) {
    // Strictly greater: 120 seconds of quiet still counts as active, 121 turns idle.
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

int WaitForKey() {
    // A key that already waits (typed ahead, or pasted) is taken without a pause.
    while (!keyboardPeek()) {
        // An interval of zero or less becomes 1 ms, so the loop can't spin without sleeping.
        clockSleepMs(state.pollMs > 0 ? state.pollMs : 1);
        keyWaitIdleCheck(state, UnixNow());
    }
    keyWaitKeyCame(state, UnixNow());
    return keyboardGet(0);
}
