/*
 * Keeps a text grid in memory with one window, cursor and colour, and records what has changed for
 * whoever shows it. Drawing calls take the recursive lock, alter cells and report the row to
 * changed(), which counts the change, marks the row dirty and calls the wake hook unless a wake is
 * already pending. screenTakeChanges then copies the grid out, clears the marks and lets the next
 * change wake again. Text goes through putChar, which wraps and scrolls inside the window. Hooks
 * run with the lock held and may call back in on the same thread, since the lock is recursive.
 */
#include "platform/screen.h"

#include <algorithm>
#include <atomic>

namespace {

// Cells lie row by row, cols to a row, with one dirty flag a row. The window stays inside the grid
// and the cursor inside the window: putChar and the clearing calls index cells from them without a
// check.
struct Screen {
    int cols = 80, rows = 25;
    std::vector<ScreenCell> cells = std::vector<ScreenCell>(80 * 25);
    std::vector<uint8_t> dirty = std::vector<uint8_t>(25, 1);
    int winLeft = 1, winTop = 1, winRight = 80, winBottom = 25;
    int curX = 1, curY = 1;  // absolute
    uint8_t attr = 0x07;
    bool cursorShown = true;
    bool cursorMoved = true;
    bool wakePending = false;
    std::function<void()> wake;
    std::function<void()> bell;
    ScrollHook scrolled;
    int watchTop = 0, watchBottom = -1;  // rows whose next change calls watch
    std::function<void()> watch;
};

std::recursive_mutex mtx;
Screen s;
// Written under mtx, read without it: a reader that waits for the grid to go still
// must not stand in the way of the threads that draw.
std::atomic<uint64_t> changeCount{0};
std::atomic<uint64_t> takeCount{0};  // the same: written under mtx, read without it

// Takes coordinates from 1 and checks nothing, so callers keep them in range: in 80 columns,
// column 3 of row 2 is index 82.
ScreenCell& at(int col, int row) { return s.cells[(row - 1) * s.cols + (col - 1)]; }

// Row 0 holds no cells: passing it counts and wakes without marking a row, which is how a mere
// cursor move gets shown.
void changed(int row) {
    changeCount.store(changeCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (row >= 1 && row <= s.rows)
        s.dirty[row - 1] = 1;
    if (row >= s.watchTop && row <= s.watchBottom) {
        // Emptied before the call, so the hook may itself draw in these rows without being called
        // again.
        s.watchBottom = -1;
        if (s.watch)
            s.watch();
    }
    // Later changes stay silent until screenTakeChanges resets the flag, so a burst of drawing
    // costs one wake. Setting it before the call keeps a hook that draws from waking itself.
    if (!s.wakePending) {
        s.wakePending = true;
        if (s.wake)
            s.wake();
    }
}

void cursorChanged() {
    s.cursorMoved = true;
    changed(0);
}

void blankRow(int row, int left, int right, uint8_t attr) {
    for (int c = left; c <= right; c++)
        at(c, row) = ScreenCell{' ', attr};
    changed(row);
}

// Moves rows [from+1 .. bottom] of the window up by one and blanks the bottom row.
// A window of the whole width is one block of cells: a listing scrolls it at every
// line, so it moves in one go.
void scrollUpFrom(int from) {
    // The row is copied before the move overwrites it, and only the window's columns: a window
    // from 21 to 60 hands over 40 cells.
    if (s.scrolled && from == s.winTop) {
        std::vector<ScreenCell> row(s.cells.begin() + (from - 1) * s.cols + (s.winLeft - 1),
                                    s.cells.begin() + (from - 1) * s.cols + s.winRight);
        s.scrolled(from, row);
    }
    const int width = s.winRight - s.winLeft + 1;
    if (width == s.cols && from < s.winBottom) {
        // The target starts before the source, so a forward copy works although the two overlap.
        // With 80 columns, from 1 and bottom 25, cells 80..1999 move to 0..1919.
        ScreenCell* first = &at(1, from);
        std::copy(first + s.cols, first + static_cast<size_t>(s.winBottom - from + 1) * s.cols,
                  first);
    } else {
        for (int r = from; r < s.winBottom; r++)
            std::copy(&at(s.winLeft, r + 1), &at(s.winLeft, r + 1) + width, &at(s.winLeft, r));
    }
    for (int r = from; r < s.winBottom; r++)
        changed(r);
    // Dropping bit 7 keeps the blanks from blinking while the background stays: 0x9E fills with
    // 0x1E.
    blankRow(s.winBottom, s.winLeft, s.winRight, s.attr & 0x7F);
}

// The column stays as it is; on the window's last row the cursor's row stays too and the text
// moves up instead.
void lineFeed() {
    if (s.curY < s.winBottom)
        s.curY++;
    else
        scrollUpFrom(s.winTop);
}

// Under the lock. The cursor's move is the caller's to mark, once for a whole text;
// false for the bell, which leaves the grid and the cursor alone.
bool putChar(uint8_t c) {
    switch (c) {
    case '\r': s.curX = s.winLeft; break;
    case '\n': lineFeed(); break;
    case 8:
        if (s.curX > s.winLeft)
            s.curX--;
        break;
    case 7:
        if (s.bell)
            s.bell();
        return false;
    default:
        at(s.curX, s.curY) = ScreenCell{c, s.attr};
        changed(s.curY);
        // The wrap happens at once, not at the next character, so filling the window's bottom
        // right cell already scrolls it.
        if (++s.curX > s.winRight) {
            s.curX = s.winLeft;
            lineFeed();
        }
    }
    return true;
}

}  // namespace

std::recursive_mutex& screenMutex() { return mtx; }

void screenInit(int cols, int rows) {
    ScreenLock lk(mtx);
    s.cols = std::max(cols, 1);
    s.rows = std::max(rows, 1);
    s.cells.assign(s.cols * s.rows, ScreenCell{});
    // Marked here without changed(), so cursorChanged() below does the counting and the wake once
    // for the whole grid.
    s.dirty.assign(s.rows, 1);
    s.winLeft = 1, s.winTop = 1, s.winRight = s.cols, s.winBottom = s.rows;
    s.curX = 1, s.curY = 1;
    s.attr = 0x07;
    s.cursorShown = true;
    cursorChanged();
}

void screenResize(int cols, int rows) {
    ScreenLock lk(mtx);
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    std::vector<ScreenCell> cells(static_cast<size_t>(cols) * rows, ScreenCell{});
    // at() still reckons with the old s.cols and s.cells, so this copy has to come before the new
    // ones are stored.
    for (int r = 1; r <= std::min(rows, s.rows); r++)
        std::copy(&at(1, r), &at(1, r) + std::min(cols, s.cols),
                  &cells[static_cast<size_t>(r - 1) * cols]);
    s.cols = cols, s.rows = rows;
    s.cells = std::move(cells);
    s.dirty.assign(s.rows, 1);
    // Right and bottom are cut first because left and top are then held to them: columns 61..80 on
    // a grid of 40 become 40..40. A larger grid does not widen the window.
    s.winRight = std::min(s.winRight, s.cols), s.winBottom = std::min(s.winBottom, s.rows);
    s.winLeft = std::min(s.winLeft, s.winRight), s.winTop = std::min(s.winTop, s.winBottom);
    s.curX = std::clamp(s.curX, s.winLeft, s.winRight);
    s.curY = std::clamp(s.curY, s.winTop, s.winBottom);
    for (int r = 1; r <= s.rows; r++)
        changed(r);
    cursorChanged();
}

int screenCols() {
    ScreenLock lk(mtx);
    return s.cols;
}
int screenRows() {
    ScreenLock lk(mtx);
    return s.rows;
}

void screenWindow(int left, int top, int right, int bottom) {
    ScreenLock lk(mtx);
    left = std::clamp(left, 1, s.cols);
    // Held to at least left, so reversed edges give a window one column wide, never an empty one.
    right = std::clamp(right, left, s.cols);
    top = std::clamp(top, 1, s.rows);
    bottom = std::clamp(bottom, top, s.rows);
    s.winLeft = left, s.winTop = top, s.winRight = right, s.winBottom = bottom;
    s.curX = left, s.curY = top;
    cursorChanged();
}

void screenGetWindow(int& left, int& top, int& right, int& bottom) {
    ScreenLock lk(mtx);
    left = s.winLeft, top = s.winTop, right = s.winRight, bottom = s.winBottom;
}

void screenGotoXY(int x, int y) {
    ScreenLock lk(mtx);
    int ax = s.winLeft + x - 1, ay = s.winTop + y - 1;
    if (ax < s.winLeft || ax > s.winRight || ay < s.winTop || ay > s.winBottom)
        return;  // outside the window: the cursor stays, as on a PC console
    s.curX = ax, s.curY = ay;
    cursorChanged();
}

int screenWhereX() {
    ScreenLock lk(mtx);
    return s.curX - s.winLeft + 1;
}
int screenWhereY() {
    ScreenLock lk(mtx);
    return s.curY - s.winTop + 1;
}

uint8_t screenAttr() {
    ScreenLock lk(mtx);
    return s.attr;
}
void screenSetAttr(uint8_t attr) {
    ScreenLock lk(mtx);
    s.attr = attr;
}
void screenSetForeground(int colour) {
    ScreenLock lk(mtx);
    // Keeps only the background bits: 0x97 with colour 4 becomes 0x14.
    s.attr = (s.attr & 0x70) | (colour & 0x0F);
}
void screenSetBackground(int colour) {
    ScreenLock lk(mtx);
    // Blink and foreground stay, and the colour is cut to three bits: 0x07 with colour 9 becomes
    // 0x17.
    s.attr = (s.attr & 0x8F) | ((colour & 0x07) << 4);
}

void screenPutChar(uint8_t c) {
    ScreenLock lk(mtx);
    if (putChar(c))
        cursorChanged();
}

void screenWrite(std::string_view bytes) {
    ScreenLock lk(mtx);
    bool moved = false;
    // The |= runs putChar for each byte, where || would stop calling it after the first one that
    // moved.
    for (unsigned char c : bytes)
        moved |= putChar(c);
    if (moved)
        cursorChanged();
}

void screenClearWindow() {
    ScreenLock lk(mtx);
    for (int r = s.winTop; r <= s.winBottom; r++)
        blankRow(r, s.winLeft, s.winRight, s.attr & 0x7F);
    s.curX = s.winLeft, s.curY = s.winTop;
    cursorChanged();
}

void screenClearEol() {
    ScreenLock lk(mtx);
    blankRow(s.curY, s.curX, s.winRight, s.attr & 0x7F);
}

void screenInsertLine() {
    ScreenLock lk(mtx);
    // Goes from the bottom up so that each row is read before it is overwritten; screenDeleteLine
    // goes downwards for the same reason.
    for (int r = s.winBottom; r > s.curY; r--) {
        for (int c = s.winLeft; c <= s.winRight; c++)
            at(c, r) = at(c, r - 1);
        changed(r);
    }
    blankRow(s.curY, s.winLeft, s.winRight, s.attr & 0x7F);
}

// Unlike scrollUpFrom, this does not hand the lost row to the scrolled hook, even with the cursor
// on the window's top row.
void screenDeleteLine() {
    ScreenLock lk(mtx);
    for (int r = s.curY; r < s.winBottom; r++) {
        for (int c = s.winLeft; c <= s.winRight; c++)
            at(c, r) = at(c, r + 1);
        changed(r);
    }
    blankRow(s.winBottom, s.winLeft, s.winRight, s.attr & 0x7F);
}

void screenScrollUp() {
    ScreenLock lk(mtx);
    scrollUpFrom(s.winTop);
}

ScreenCell screenCell(int col, int row) {
    ScreenLock lk(mtx);
    if (col < 1 || col > s.cols || row < 1 || row > s.rows)
        return ScreenCell{};
    return at(col, row);
}

void screenSetCell(int col, int row, ScreenCell cell) {
    ScreenLock lk(mtx);
    if (col < 1 || col > s.cols || row < 1 || row > s.rows)
        return;
    at(col, row) = cell;
    changed(row);
}

std::string screenRowText(int row) {
    ScreenLock lk(mtx);
    std::string out;
    if (row < 1 || row > s.rows)
        return out;
    for (int c = 1; c <= s.cols; c++)
        out += static_cast<char>(at(c, row).ch);
    return out;
}

std::string screenRowAttrs(int row) {
    ScreenLock lk(mtx);
    std::string out;
    if (row < 1 || row > s.rows)
        return out;
    for (int c = 1; c <= s.cols; c++)
        out += static_cast<char>(at(c, row).attr);
    return out;
}

void screenShowCursor(bool shown) {
    ScreenLock lk(mtx);
    if (s.cursorShown != shown) {
        s.cursorShown = shown;
        cursorChanged();
    }
}

bool screenCursorShown() {
    ScreenLock lk(mtx);
    return s.cursorShown;
}

void screenCursorAbs(int& col, int& row) {
    ScreenLock lk(mtx);
    col = s.curX, row = s.curY;
}

bool screenTakeChanges(ScreenSnapshot& snap) {
    ScreenLock lk(mtx);
    // Reset even when nothing is found below; otherwise no later change would call the wake hook.
    s.wakePending = false;
    takeCount.store(takeCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    bool any = s.cursorMoved;
    snap.dirtyRows.clear();
    for (int r = 0; r < s.rows; r++)
        if (s.dirty[r]) {
            snap.dirtyRows.push_back(r + 1);
            s.dirty[r] = 0;
        }
    // On false only dirtyRows has been touched; the snapshot's other fields keep what they held.
    if (snap.dirtyRows.empty() && !any)
        return false;
    snap.cols = s.cols, snap.rows = s.rows;
    snap.cells = s.cells;
    snap.cursorCol = s.curX, snap.cursorRow = s.curY;
    snap.cursorShown = s.cursorShown;
    s.cursorMoved = false;
    return true;
}

// Goes through changed(), so it also adds to the change count and sets off a watch on these rows,
// though no cell differs.
void screenMarkAllDirty() {
    ScreenLock lk(mtx);
    for (int r = 1; r <= s.rows; r++)
        changed(r);
}

uint64_t screenChanges() { return changeCount.load(std::memory_order_relaxed); }

uint64_t screenTakes() { return takeCount.load(std::memory_order_relaxed); }

void screenWatchRows(int top, int bottom, std::function<void()> hook) {
    ScreenLock lk(mtx);
    // There is one watch at a time: a new call replaces the last, even one that has not fired.
    s.watchTop = top, s.watchBottom = bottom;
    s.watch = std::move(hook);
}

void screenBell() {
    ScreenLock lk(mtx);
    if (s.bell)
        s.bell();
}

// A pending wake stays pending, so a new wake hook is first called for a change after the next
// take.
void screenSetCallbacks(ScreenCallbacks callbacks) {
    ScreenLock lk(mtx);
    s.wake = std::move(callbacks.wake);
    s.bell = std::move(callbacks.bell);
    s.scrolled = std::move(callbacks.scrolled);
}

bool screenKeepsScrolledRows() {
    ScreenLock lk(mtx);
    return static_cast<bool>(s.scrolled);
}

SavedScreen::SavedScreen() {
    screenGetWindow(left_, top_, right_, bottom_);
    screenCursorAbs(col_, row_);
    attr_ = screenAttr();
}

SavedScreen::~SavedScreen() {
    screenWindow(left_, top_, right_, bottom_);
    // Has to follow screenWindow, which sends the cursor to the window's corner. Absolute column
    // 15 in a window from column 11 is x 5.
    screenGotoXY(col_ - left_ + 1, row_ - top_ + 1);
    screenSetAttr(attr_);
}
