// Waiting for the next key: polled, and slower once the SysOp has left the
// keyboard alone for two minutes, as the robot's own console does.
#pragma once

#include <cstdint>

struct KeyWait {
    int pollMs = 30;
    bool idle = false;
    int32_t lastKey = 0;  // Unix seconds
};

// The wait's state, for the tests.
KeyWait& keyWaitState();
// Starts the wait afresh: the last key is now, the poll interval 30 ms.
void keyWaitReset();
// One poll found no key: turns idle after 120 seconds without a key.
void keyWaitIdleCheck(KeyWait& w, int32_t now);
// A key came: leaves the idle state.
void keyWaitKeyCame(KeyWait& w, int32_t now);

// Takes the next key, polling at the current interval while none waits. After a
// resize it first draws the screen again and returns keyNone, which the editors
// take as no key: each then draws its own field or bar again.
int WaitForKey();

// What tells the wait to hold the keys back (the terminal too small to show the
// screen: a key would change what no one sees); none: never.
void keyWaitSetHold(bool (*hold)());

// What draws the whole screen again at its new size (the menu loop's); called on
// the thread that waits for keys.
void keyWaitSetRedraw(void (*redraw)());
// From any thread: the terminal has a new size, and the screen is to be drawn
// again at the next look for a key.
void keyWaitRedrawSoon();
