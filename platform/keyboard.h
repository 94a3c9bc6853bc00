// The keyboard queue: the terminal thread (or a test) pushes decoded keys, the
// console takes them. Keys 0..255 are code page 437 characters; named keys follow.
#pragma once

enum Key : int {
    keyNone = -1,
    keyBackspace = 8,
    keyTab = 9,
    keyEnter = 13,
    keyEscape = 27,
    keyUp = 0x100,
    keyDown,
    keyLeft,
    keyRight,
    keyHome,
    keyEnd,
    keyDelete,
    keyInsert,
    keyPageUp,
    keyPageDown,
    keyShiftTab,
    keyF1,
    keyF2,
    keyF3,
    keyF4,
    keyF5,
    keyF6,
    keyF7,
    keyF8,
    keyF9,
    keyF10,
};

void keyboardPush(int key);
bool keyboardPeek();             // a key waits, not taken
int keyboardGet(int timeoutMs);  // keyNone after the timeout; < 0 waits for ever
void keyboardClear();
// Wakes every waiter (for shutdown); a waiter then returns keyNone. Counts as a
// nudge too.
void keyboardInterrupt();

// Work other than a key for the thread that reads the keys (a command handed over,
// its input rows drawn over, the clock set): each nudge counts one on (wrapping).
void keyboardNudge();
unsigned keyboardNudges();
// keyboardGet that also ends, with keyNone, as soon as the nudge count is no longer
// `seen` (at once when it already differs). Read the count before looking for work,
// then wait with it, and no nudge that comes in between is lost.
int keyboardGetOrNudge(int timeoutMs, unsigned seen);

// Keys pushed since the program started (wrapping). A key can be taken by another
// thread within microseconds of its arrival, so whoever must notice a press (a tune
// that any key stops) compares this count instead of peeking at the queue.
unsigned keyboardPresses();

// Reserves the keys for the calling thread, for a prompt that another thread's
// reader must not answer: while the claim is held, keyboardGet on every other
// thread sees no key (it waits out its timeout and leaves the keys queued). Waits
// while another thread holds a claim; false when keyboardInterrupt ended that wait.
// A thread may claim again while it holds a claim; each claim taken is released once.
[[nodiscard]] bool keyboardClaim();
void keyboardRelease();

// Holds a claim from its construction to its end.
class KeyboardClaim {
public:
    KeyboardClaim() : held_(keyboardClaim()) {}
    ~KeyboardClaim() {
        if (held_)
            keyboardRelease();
    }
    KeyboardClaim(const KeyboardClaim&) = delete;
    KeyboardClaim& operator=(const KeyboardClaim&) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};
