// The screen model: a grid of code page 437 cells that every thread draws on.
//
// Invariants:
//  1. All state below is guarded by one recursive mutex; ScreenLock holds it for a
//     sequence of calls that must not interleave with another thread's drawing.
//  2. Cell functions take absolute coordinates (column 1..cols, row 1..rows);
//     cursor functions take coordinates relative to the current window, from 1.
//  3. Nothing here talks to a terminal: a change marks its row dirty and calls the
//     wake hook once, and the terminal thread (terminal.h) copies the dirty rows.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct ScreenCell {
    uint8_t ch = ' ';
    uint8_t attr = 0x07;  // PC attribute: bits 0-3 foreground, 4-6 background, 7 blink
    bool operator==(const ScreenCell&) const = default;
};

// PC text colours.
enum : uint8_t {
    colBlack,
    colBlue,
    colGreen,
    colCyan,
    colRed,
    colMagenta,
    colBrown,
    colLightGrey,
    colDarkGrey,
    colLightBlue,
    colLightGreen,
    colLightCyan,
    colLightRed,
    colLightMagenta,
    colYellow,
    colWhite
};

std::recursive_mutex& screenMutex();
using ScreenLock = std::lock_guard<std::recursive_mutex>;

// Resizes and clears the grid; the window becomes the whole screen.
void screenInit(int cols, int rows);
// Resizes the grid keeping every cell that still fits at its place; cells that
// come in are blank, light grey on black. The window and the cursor are cut to the
// new size, and every row is drawn again.
void screenResize(int cols, int rows);
int screenCols();
int screenRows();

// Window (absolute, inclusive); cursor moves and scrolling stay inside it.
void screenWindow(int left, int top, int right, int bottom);
void screenGetWindow(int& left, int& top, int& right, int& bottom);
void screenGotoXY(int x, int y);
int screenWhereX();
int screenWhereY();

uint8_t screenAttr();
void screenSetAttr(uint8_t attr);
void screenSetForeground(int colour);  // clears the blink bit
void screenSetBackground(int colour);

// Writes bytes as a PC console does: CR to column 1, LF one row down, BS one column
// left, BEL rings the bell hook; others are stored and the cursor advances, wrapping
// at the window's right edge and scrolling the window at its bottom.
void screenPutChar(uint8_t c);
// Rings the bell hook, as a BEL written at the cursor does; takes the lock itself.
void screenBell();
void screenWrite(std::string_view bytes);

void screenClearWindow();  // blanks in the current attribute, cursor to 1,1
void screenClearEol();     // from the cursor to the window's right edge
void screenInsertLine();   // at the cursor row; the window's last row is lost
void screenDeleteLine();   // at the cursor row; a blank row enters at the bottom
void screenScrollUp();     // the whole window one row up

ScreenCell screenCell(int col, int row);
void screenSetCell(int col, int row, ScreenCell cell);
std::string screenRowText(int row);   // the row's characters, CP437
std::string screenRowAttrs(int row);  // the row's attributes, one byte a cell

void screenShowCursor(bool shown);
bool screenCursorShown();
void screenCursorAbs(int& col, int& row);  // absolute cursor position

// Saves the window, the cursor and the colour, and puts them back when it goes out
// of scope, so that a drawer that cuts into another's output (a log line, the
// infobar, the clock) leaves that output as it found it. Take the screen lock
// before the guard and hold it for the guard's whole life.
class SavedScreen {
public:
    SavedScreen();
    ~SavedScreen();
    SavedScreen(const SavedScreen&) = delete;
    SavedScreen& operator=(const SavedScreen&) = delete;

private:
    int left_, top_, right_, bottom_, col_, row_;
    uint8_t attr_;
};

// The terminal thread takes the rows changed since its last call.
// Returns false when nothing changed. The cells are copied under the lock.
struct ScreenSnapshot {
    int cols = 0, rows = 0;
    std::vector<int> dirtyRows;
    std::vector<ScreenCell> cells;  // rows * cols, whole grid
    int cursorCol = 1, cursorRow = 1;
    bool cursorShown = true;
};
bool screenTakeChanges(ScreenSnapshot& snap);
void screenMarkAllDirty();

// How many times the grid's changes have been taken (wrapping); read without the
// lock. What a drawer puts on the grid before the next take is all one frame shows,
// so a fast listing draws again only once its last drawing has been taken, and
// lines that would scroll away meanwhile need never be drawn.
uint64_t screenTakes();

// How many changes the grid has had (wrapping); read without the lock, so that a
// reader that waits for the drawing to pause does not slow it down.
uint64_t screenChanges();

// Calls `hook` (under the lock, on the drawing thread) at the first change to a
// cell of rows top..bottom after this call, once; a thread that keeps those rows
// looks after them then. An empty range (bottom < top) or an empty hook watches
// nothing.
void screenWatchRows(int top, int bottom, std::function<void()> hook);

// Called (under the lock) with a row's cells just before a scroll of the window
// pushes that row, the window's top row, out of it: `top` is its absolute row
// number. Batch output keeps what scrolls off a small grid this way.
using ScrollHook = std::function<void(int top, const std::vector<ScreenCell>& cells)>;
// What the grid tells the one that shows it: the terminal (terminalStart sets them
// and terminalStop clears them), or the batch output of ambro --run. All called
// under the lock; an empty one is not called.
struct ScreenCallbacks {
    std::function<void()> wake = {};  // the first change after a take happened
    std::function<void()> bell = {};  // the bell rang
    ScrollHook scrolled = {};
};
// Replaces all three; ScreenCallbacks{} clears them.
void screenSetCallbacks(ScreenCallbacks callbacks);
// Whether a scrolled hook takes the rows that scroll away: then each of them is
// output, and a drawer must not skip one.
bool screenKeepsScrolledRows();
