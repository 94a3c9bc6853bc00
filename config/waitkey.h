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

// Takes the next key, polling at the current interval while none waits.
int WaitForKey();
