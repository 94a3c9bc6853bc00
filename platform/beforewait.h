// What a thread lets go before it waits for anything (a tune, a child program, a
// key, a locked file): work that holds output back to send it in one piece (the
// lines of one answer) registers here, and every place that waits calls
// beforeWait() first, so that nobody waits for lines already made.
#pragma once

// The thread's own: set by the holder of the output, nullptr when nothing is held.
using BeforeWait = void (*)();
void setBeforeWait(BeforeWait letGo);
// Lets the held output of this thread go; nothing when none is held.
void beforeWait();
