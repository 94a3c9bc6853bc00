// The screen layout that the unit tests of the printing core draw on: the log
// window on rows 2..5, the bar on row 6 and the console window to the last row.
#pragma once

#include "common/console.h"
#include "platform/screen.h"

inline ScreenLayout layoutFor(int cols, int rows) {
    return ScreenLayout{.width = cols, .logBottom = 5, .consoleRows = rows - 5};
}

// Changes one value of the layout under the screen lock, as the program would.
template <typename Change> void changeLayout(Change change) {
    ScreenLock lk(screenMutex());
    change(screenLayout());
}
