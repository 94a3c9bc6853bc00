// Frames: when the terminal thread draws the grid's changes, and how a frame puts
// them on the terminal (ncursesw). Terminal thread only, under the curses lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/screen.h"

// When the next frame is due. A change after a quiet spell is drawn at once (a key's
// echo, a prompt); while changes keep coming, one frame per frameInterval shows where
// they have got to, and the frame after the last change comes as soon as the grid
// has been still for quietSpan, so a fast listing costs what its frames cost, not
// what every line would.
class FramePacer {
public:
    // The grid changed (the wake hook), the bell rang or the window resized.
    void changeSeen();
    bool owed() const { return owed_; }
    // True when the owed frame is to be drawn now: its interval is over, or the grid
    // has not changed for quietSpan.
    bool due();
    void drawn();
    // The poll timeout: none while nothing is owed, else the next look.
    int timeoutMs() const;

private:
    static constexpr std::chrono::milliseconds frameInterval{16};
    static constexpr std::chrono::milliseconds quietSpan{1};
    bool owed_ = false;
    std::chrono::steady_clock::time_point lastFrame_{};
    std::chrono::steady_clock::time_point lookedAt_{};
    uint64_t changesAtLook_ = 0;
};

// The cursor is shown, as ncurses starts.
void frameStart();
// Copies the changed rows; what lies beyond a terminal that shrank is not shown.
void frameDraw(const ScreenSnapshot& snap);
// The one line shown while the terminal is too small, in place of the grid.
void frameDrawTooSmall(const std::string& text);
