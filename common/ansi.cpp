#include "common/ansi.h"

#include <algorithm>
#include <utility>

#include "platform/screen.h"
#include "platform/tone.h"

namespace {

constexpr uint8_t ESC = 27;
constexpr int ansiRows = 25, ansiCols = 80;
// ANSI colour n (as in 30 + n) is PC colour ansiToPc[n].
constexpr int ansiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool isFinal(uint8_t c) {
    switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'f':
    case 'J':
    case 'K':
    case 'm':
    case 's':
    case 'u': return true;
    default: return false;
    }
}

// The additions of bold and blink stay in the foreground, so it grows with every
// repeated "m"; only its low four bits and whether it reached 16 are ever shown (the
// background, after a swap, shows its low three bits), and all of these survive
// folding it back below 32.
void foldForeground(AnsiState& st) {
    if (st.foreground >= 32)
        st.foreground = 16 | (st.foreground & 0x0F);
}

// Applies a pending attribute change to the colours, then sets them on the screen.
void applyColours(AnsiState& st) {
    if (st.attrsChanged) {
        if (st.bold)
            st.foreground += 8;
        if (st.blink)
            st.foreground += 16;
        foldForeground(st);
        if (st.reverse)
            std::swap(st.foreground, st.background);
        st.attrsChanged = false;
    }
    uint8_t attr = static_cast<uint8_t>((st.foreground & 0x0F) | ((st.background & 0x07) << 4));
    if (st.foreground >= 16)
        attr |= 0x80;
    screenSetAttr(attr);
}

// Erases the character before the cursor; at a row's start, the last one of the row above.
void backspace() {
    int x = screenWhereX(), y = screenWhereY();
    if (x > 1) {
        screenPutChar(8);
        screenPutChar(' ');
        screenPutChar(8);
    } else if (y > 1) {
        screenGotoXY(ansiCols, y - 1);
        screenPutChar(' ');
        screenGotoXY(ansiCols, y - 1);
    }
}

// Tab stops are the columns that are multiples of 8; none is left on the row at 80.
void tab() {
    int x = screenWhereX();
    int next = (x / 8 + 1) * 8;
    if (next >= ansiCols) {
        screenPutChar('\r');
        screenPutChar('\n');
    } else {
        screenGotoXY(next, screenWhereY());
    }
}

// Shows one character (of the text, or of a sequence given up on) in the state's colours.
void printChar(AnsiState& st, uint8_t ch) {
    applyColours(st);
    switch (ch) {
    case 7:  // BEL - beep, once the screen lock is let go
        st.bells++;
        break;
    case 8:  // BS - erase backwards
        backspace();
        break;
    case 9:  // HT - next tab stop
        tab();
        break;
    case 10:  // LF - line feed
        screenSetBackground(colBlack);
        screenPutChar('\n');
        break;
    case 11:  // VT - home
        screenGotoXY(1, 1);
        break;
    case 12:  // FF - clear the window
        screenSetBackground(colBlack);
        screenClearWindow();
        break;
    case 13:  // CR - carriage return
        screenSetBackground(colBlack);
        screenPutChar('\r');
        break;
    default: screenPutChar(ch);
    }
}

// Shows the sequence read so far, then ch, as plain characters; the buffer empties.
void giveUp(AnsiState& st, uint8_t ch) {
    char buf[ansiEscapeMax];
    int n = st.escLen;
    std::copy(st.esc, st.esc + n, buf);
    st.escLen = 0;
    for (int i = 0; i < n; i++)
        printChar(st, static_cast<uint8_t>(buf[i]));
    printChar(st, ch);
}

// Reads the parameters of a complete sequence one at a time.
struct Params {
    AnsiState& st;
    uint8_t final;
    int pos = 2;  // after ESC "["

    // The next parameter: -1 when absent, 0 for an empty one before ";". A number of
    // three or more digits is not one: the sequence is shown as text and ends here.
    int next() {
        int len = st.escLen;
        if (pos >= len ||
            std::none_of(st.esc + pos, st.esc + len, [](char c) { return isDigit(c); }))
            return -1;
        if (st.esc[pos] == ';') {
            pos++;
            return 0;
        }
        int digits = 0;
        while (pos + digits < len && isDigit(st.esc[pos + digits]))
            digits++;
        if (digits >= 3) {
            giveUp(st, final);
            return -1;
        }
        int value = 0;
        for (int i = 0; i < digits; i++)
            value = value * 10 + (st.esc[pos + i] - '0');
        pos += digits;
        if (pos < len && st.esc[pos] == ';')
            pos++;
        return value;
    }
};

void resetAttributes(AnsiState& st) {
    st.foreground = colLightGrey;
    st.background = colBlack;
    st.bold = st.blink = st.reverse = false;
}

// "m": attributes and colours, until the parameters run out.
void selectGraphics(AnsiState& st, Params& p) {
    if (st.escLen == 2)
        resetAttributes(st);
    for (int n = p.next(); n != -1; n = p.next()) {
        if (n == 0)
            resetAttributes(st);
        else if (n == 1)
            st.bold = true;
        else if (n == 5)
            st.blink = true;
        else if (n == 7)
            st.reverse = true;
        else if (n >= 30 && n <= 37)
            st.foreground = ansiToPc[n - 30];
        else if (n >= 40 && n <= 47)
            st.background = ansiToPc[n - 40];
        if (n == 1 || n == 5 || n == 7 || (n >= 30 && n <= 47))
            st.attrsChanged = true;
    }
}

// "J" 0 and 1: clears screen rows top..bottom as a window of their own; the cursor
// row counts in the current window but the rows on the whole screen, which then
// becomes the window, with the cursor at the same numbers.
void clearRows(int top, int bottom, int x, int y) {
    screenWindow(1, top, ansiCols, bottom);
    screenSetBackground(colBlack);
    screenClearWindow();
    screenWindow(1, 1, ansiCols, ansiRows);
    screenGotoXY(x, y);
}

void eraseDisplay(int n) {
    int x = screenWhereX(), y = screenWhereY();
    switch (n) {
    case 0:  // ED 0 - cursor row to the bottom
        clearRows(y, ansiRows, x, y);
        break;
    case 1:  // ED 1 - top to the cursor row
        clearRows(1, y, x, y);
        break;
    case 2:  // ED 2 - whole window, cursor home
        screenSetBackground(colBlack);
        screenClearWindow();
        break;
    default: break;
    }
}

// A cursor move's distance: an absent one is 1, an explicit 0 does not move.
int count(int n) { return n < 0 ? 1 : n; }

void runCommand(AnsiState& st, uint8_t final) {
    Params p{st, final};
    switch (final) {
    case 'A': {  // CUU - cursor up
        int n = p.next();
        screenGotoXY(screenWhereX(), std::max(1, screenWhereY() - count(n)));
        break;
    }
    case 'B': {  // CUD - cursor down
        int n = p.next();
        screenGotoXY(screenWhereX(), std::min(ansiRows, screenWhereY() + count(n)));
        break;
    }
    case 'C': {  // CUF - cursor forward
        int n = p.next();
        screenGotoXY(std::min(ansiCols, screenWhereX() + count(n)), screenWhereY());
        break;
    }
    case 'D': {  // CUB - cursor back
        int n = p.next();
        screenGotoXY(std::max(1, screenWhereX() - count(n)), screenWhereY());
        break;
    }
    case 'H':    // CUP - cursor position
    case 'f': {  // HVP - cursor position
        int row = std::max(1, p.next());
        int col = std::max(1, p.next());
        if (row <= ansiRows && col <= ansiCols)
            screenGotoXY(col, row);
        break;
    }
    case 'J':  // ED - erase display
        eraseDisplay(p.next());
        break;
    case 'K':  // EL - erase to the end of the line
        screenSetBackground(colBlack);
        screenClearEol();
        break;
    case 'm':  // SGR - select graphic rendition
        selectGraphics(st, p);
        break;
    case 's':  // SCOSC - save cursor
        st.savedRow = screenWhereY();
        st.savedCol = screenWhereX();
        break;
    case 'u':  // SCORC - restore cursor, once
        if (st.savedRow != -1)
            screenGotoXY(st.savedCol, st.savedRow);
        st.savedRow = st.savedCol = -1;
        break;
    }
    st.escLen = 0;
}

}  // namespace

void renderAnsiChar(AnsiState& st, uint8_t ch) {
    ScreenLock lk(screenMutex());
    if (st.escLen == 0) {
        if (ch == ESC)
            st.esc[st.escLen++] = static_cast<char>(ch);  // ESC - a sequence may start
        else
            printChar(st, ch);
    } else if (ch == ESC) {
        giveUp(st, ch);  // a second ESC ends nothing: both show
    } else if (st.escLen == 1) {
        if (ch == '[')
            st.esc[st.escLen++] = static_cast<char>(ch);  // CSI - ESC [
        else
            giveUp(st, ch);  // ESC and anything else: both show
    } else if (ch == '[') {
        giveUp(st, ch);  // a second "[" inside a sequence
    } else if (isFinal(ch)) {
        runCommand(st, ch);
    } else if (isDigit(ch) || ch == ';') {
        if (st.escLen == ansiEscapeMax)
            giveUp(st, ch);  // too long for a sequence
        else
            st.esc[st.escLen++] = static_cast<char>(ch);  // a parameter character
    } else {
        giveUp(st, ch);  // an unknown final character
    }
}

void renderAnsiText(AnsiState& st, std::string_view text) {
    ScreenLock lk(screenMutex());
    for (unsigned char c : text)
        renderAnsiChar(st, c);
}

void ansiSoundBells(AnsiState& st) {
    for (; st.bells > 0; st.bells--)
        toneBeep(2000, 75);
}
