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
bool keyboardPeek();               // a key waits, not taken
int keyboardGet(int timeoutMs);    // keyNone after the timeout; < 0 waits for ever
void keyboardClear();
// Wakes every waiter (for shutdown); a waiter then returns keyNone.
void keyboardInterrupt();
