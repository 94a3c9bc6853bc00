// The terminal thread: the one place that talks to the real terminal (ncursesw).
//
// Invariants:
//  1. Only the terminal thread calls ncurses once terminalStart has returned; every
//     other thread draws on the grid (screen.h) and reads keys from keyboard.h.
//  2. The thread sleeps in poll() on the terminal and a wake-up descriptor, with no
//     timeout while no frame is owed: it runs only when a key arrives, the grid
//     changed, the bell rang or the window resized. A thread that draws a small
//     change often (the clock, once a second) sends it itself (TerminalDrawsHere),
//     so that an idle robot's terminal thread does not wake at all.
//     Changes are drawn in frames: at once after a still grid, at most one frame per
//     16 ms while the grid keeps changing, and the last one as soon as it stops.
//  3. The grid follows the terminal's size. A resize to at least 80 x 25 goes to
//     the program's resize callback, which lays its screen out again on the grid at the
//     new size, and every row is drawn afresh. Below 80 x 25 the terminal shows only
//     one line that says so, and the grid keeps its last good size meanwhile, so
//     that every other thread goes on drawing on it undisturbed.
#pragma once

#include <functional>
#include <string>

// The translation of keys and colours, split off from the thread that uses them.
#include "platform/termcolours.h"
#include "platform/termkeys.h"

// What the terminal calls back into the program for, handed in at its start.
// Called on the terminal thread, under the screen lock, when the terminal has
// taken a size of at least 80 x 25 other than the grid's: the program lays its
// screen out for cols x rows and resizes the grid (screenResize) as it does so.
// Without one the grid is resized keeping what fits.
using TerminalResizeHook = std::function<void(int cols, int rows)>;
struct TerminalCallbacks {
    // Called once by terminalStart, under the screen lock, once the grid has the
    // terminal's size and before the terminal thread runs: the program lays its
    // screen out for cols x rows, so that no resize comes between the two.
    std::function<void(int cols, int rows)> layOut;
    TerminalResizeHook resized;
    // The program draws its start screen first: nothing is sent until it calls
    // terminalReleaseFrames (or a tenth of a second has passed, so that a start that
    // waits for something still shows what it says meanwhile), and then the whole
    // screen goes out in one frame at once, not in a frame of the half-drawn screen
    // and another one the frame interval later.
    bool holdFirstFrames = false;
};

// Takes over the terminal (standard input/output when both are terminals, else
// /dev/tty), sizes the grid to it and starts the thread. A terminal smaller than
// 80 x 25, a TERM that terminfo does not know and a terminal that cannot address the
// cursor are refused: the terminal is left as it was and `error` says why, naming
// the program as `programName`. Where the locale lacks a glyph (line drawing under
// Latin-1), the terminal's line-drawing set or an ASCII stand-in is drawn.
[[nodiscard]] bool terminalStart(const std::string& programName, std::string& error,
                                 TerminalCallbacks callbacks = {});
// Ends the thread and gives the terminal back; with
// printScreen, the grid's rows down to the cursor are then printed on standard
// output in the locale's character set (ASCII stand-ins for what it lacks), so
// that the last screen stays in view. Safe to call twice, from any
// thread and from an exit path; does nothing when the terminal is not running.
// When the thread is still inside ncurses after a second (a terminal that takes no
// output), ncurses is left to it: the terminal only gets its modes back, and the
// screen is printed only where standard output is not that terminal.
void terminalStop(bool printScreen = true);
bool terminalRunning();
// The one line shown while the terminal is smaller than 80 x 25.
std::string terminalTooSmallText(int cols, int rows);
// True while the terminal shows that line instead of the screen (any thread).
bool terminalTooSmall();
// The terminal has gone (SIGHUP, its window closed): the thread stops reading and
// drawing it, and terminalStop neither waits for it nor prints the screen on it.
// The grid goes on as before.
void terminalHangUp();
bool terminalHungUp();
// Draws the whole screen anew, as after a resize: whatever another program wrote
// on the terminal goes. Nothing when the terminal is not running.
void terminalRepaint();
// The shell's terminal modes, and the reset sequences when the terminal takes them
// at once, without ncurses and without waiting: for a process that must end now.
void terminalRestoreModes();

// Within its scope, what the thread draws on the grid is sent to the terminal by
// this thread itself when the scope ends, and the terminal thread sleeps on: for a
// small change made often (the clock), which would otherwise wake two threads.
// Whenever this thread cannot draw at once without waiting (the terminal thread is
// busy with the terminal, a resize is under way, the terminal takes no output just
// now) the terminal thread draws the frame as usual. Never within the screen lock.
class TerminalDrawsHere {
public:
    TerminalDrawsHere();
    ~TerminalDrawsHere();
    TerminalDrawsHere(const TerminalDrawsHere&) = delete;
    TerminalDrawsHere& operator=(const TerminalDrawsHere&) = delete;

private:
    bool outer_;
};

// The start screen is drawn: the frames held since terminalStart go out now. Cheap
// and harmless to call again.
void terminalReleaseFrames();

// Frames sent to the terminal since the program started.
unsigned terminalFrames();

// The grid's rows 1..cursor row as UTF-8 lines, trailing blanks trimmed (a blank
// cursor row is left out).
std::string terminalScreenText();
