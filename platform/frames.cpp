/*
 * Decides when a changed grid is worth drawing and copies its changed rows into curses' stdscr. A
 * change is noted with changeSeen(), due() is then polled at the pace timeoutMs() gives, and
 * drawn() settles the debt once the frame is out. Both drawing functions end in wnoutrefresh(),
 * which only stages the output: the terminal changes at the next doupdate(). They share
 * cursorVisible, so that curs_set() is called only when the cursor's state changes.
 */
#include "platform/frames.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/termcolours.h"
#include "platform/termglyphs.h"

// Last: curses.h defines macros with common names (move, clear, timeout).
#include <curses.h>

// Only the first change since the last frame starts the quiet-span clock; later ones are found by
// due() through the change counter.
void FramePacer::changeSeen() {
    if (owed_)
        return;
    owed_ = true;
    changesAtLook_ = screenChanges();
    lookedAt_ = std::chrono::steady_clock::now();
}

bool FramePacer::due() {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastFrame_ >= frameInterval)
        return true;
    // A moved counter restarts the quiet span: with a frame at 0 ms and changes seen at 5 and 6
    // ms, the next is due at 7 ms if nothing more comes.
    const uint64_t changes = screenChanges();
    if (changes != changesAtLook_) {
        changesAtLook_ = changes;
        lookedAt_ = now;
        return false;
    }
    return now - lookedAt_ >= quietSpan;
}

void FramePacer::drawn() {
    owed_ = false;
    lastFrame_ = std::chrono::steady_clock::now();
}

int FramePacer::timeoutMs() const {
    if (!owed_)
        return -1;
    // Rounded up, so that a fraction of a millisecond left does not become 0 and spin the poll.
    // The clamp to quietSpan makes 6 ms left a wait of 1 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        lastFrame_ + frameInterval - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, quietSpan.count()));
}

namespace {

bool cursorVisible = true;

// The character of a cell as curses takes it, with the attribute the line-drawing
// set needs added to `a`.
void glyphOf(uint8_t ch, wchar_t (&wc)[CCHARW_MAX + 1], attr_t& a) {
    const GlyphFallback& g = termGlyphFor(ch);
    if (g.acs != 0) {
        attr_t acsAttr = 0;
        short acsPair = 0;
        if (getcchar(NCURSES_WACS(g.acs), wc, &acsAttr, &acsPair, nullptr) == OK) {
            a |= acsAttr;
            return;
        }
    }
    wc[0] = g.ascii != 0 ? static_cast<wchar_t>(g.ascii) : static_cast<wchar_t>(cp437ToUnicode(ch));
    wc[1] = 0;
}

void putCell(int row, int col, ScreenCell cell) {
    const int colours = termColourCount();
    TerminalLook look = terminalLookFor(cell.attr, colours);
    attr_t a = (look.bold ? A_BOLD : 0) | (look.blink ? A_BLINK : 0);
    // Without colours, reverse video is what still sets a bar's background apart.
    if (colours == 0 && look.bg != COLOR_BLACK)
        a |= A_REVERSE;
    wchar_t wc[CCHARW_MAX + 1];
    glyphOf(cell.ch, wc, a);
    cchar_t cc;
    setcchar(&cc, wc, a, static_cast<short>(termColourPair(look.fg, look.bg)), nullptr);
    // The bottom right cell reports an error (the cursor cannot move past it) but
    // is drawn all the same.
    mvadd_wch(row - 1, col - 1, &cc);
}

}  // namespace

void frameStart() { cursorVisible = true; }

void frameDraw(const ScreenSnapshot& snap) {
    int rows = std::min(snap.rows, LINES), cols = std::min(snap.cols, COLS);
    for (int r : snap.dirtyRows) {
        if (r > rows)
            continue;
        // Rows and columns count from 1, and the index uses the snapshot's own width, not the
        // clipped one: at 80 columns, row 2 column 1 is cell 80.
        for (int c = 1; c <= cols; c++)
            putCell(r, c, snap.cells[(r - 1) * snap.cols + (c - 1)]);
    }
    bool visible = snap.cursorShown && snap.cursorRow <= rows && snap.cursorCol <= cols;
    if (visible)
        move(snap.cursorRow - 1, snap.cursorCol - 1);
    if (visible != cursorVisible) {
        curs_set(visible ? 1 : 0);
        cursorVisible = visible;
    }
    wnoutrefresh(stdscr);
}

void frameDrawTooSmall(const std::string& text) {
    attrset(A_NORMAL);
    mvaddnstr(0, 0, text.c_str(), std::min(COLS, static_cast<int>(text.size())));
    if (cursorVisible) {
        curs_set(0);
        cursorVisible = false;
    }
    wnoutrefresh(stdscr);
}
