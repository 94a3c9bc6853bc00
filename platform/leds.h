// The keyboard LEDs. They are set only when the program runs on a Linux virtual
// console of its own (standard input is one); on any other terminal nothing
// happens, and the console device itself is never opened.
#pragma once

#include <functional>

enum : int {
    ledNum = 1,
    ledCaps = 2,
    ledScroll = 4,
};

// Sets the LEDs named in `which` to their bits in `mask`; the others keep their state.
void ledsSet(int mask, int which);
int ledsShown();  // the mask as set by ledsSet (0 before the first call)
// Gives the LEDs back to the lock keys, which shows their own state again; the
// program that set them calls it on its way out. Does nothing when no LED was set.
void ledsRestore();
bool ledsOnConsole();  // standard input is a Linux virtual console

// Tests: every change goes to the sink instead of the console (the new mask, or -1
// when the LEDs are given back); an empty function ends recording.
void ledsSetSink(std::function<void(int)> sink);
