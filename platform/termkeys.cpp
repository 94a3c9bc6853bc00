/*
 * Turns what get_wch returns into Key codes and CP437 bytes. termKeysRead drains the waiting
 * input, translates each result with terminalKeyFromCurses and queues whatever is not keyNone; a
 * resize goes back to its caller as the return value. termKeysDefine adds sequences to ncurses's
 * own table, so those keys reach the same translation as KEY_ codes.
 */
#include "platform/termkeys.h"

#include "platform/cp437.h"
#include "platform/keyboard.h"

// Last: curses.h defines macros with common names (move, clear, timeout).
#include <curses.h>

int terminalKeyFromCurses(int rc, unsigned ch) {
    // Function key numbers overlap Unicode: KEY_UP is 259, which is also U+0103, so only rc tells
    // them apart.
    if (rc == KEY_CODE_YES) {
        switch (ch) {
        case KEY_UP: return keyUp;
        case KEY_DOWN: return keyDown;
        case KEY_LEFT: return keyLeft;
        case KEY_RIGHT: return keyRight;
        case KEY_HOME:
        case KEY_A1:
        case KEY_FIND: return keyHome;
        case KEY_END:
        case KEY_C1:
        case KEY_SELECT: return keyEnd;
        case KEY_DC: return keyDelete;
        case KEY_IC: return keyInsert;
        case KEY_PPAGE:
        case KEY_A3: return keyPageUp;
        case KEY_NPAGE:
        case KEY_C3: return keyPageDown;
        case KEY_BTAB: return keyShiftTab;
        case KEY_BACKSPACE: return keyBackspace;
        case KEY_ENTER: return keyEnter;
        default:
            // KEY_F(n) numbers are consecutive, so F3 gives keyF1 + 2.
            if (ch >= static_cast<unsigned>(KEY_F(1)) && ch <= static_cast<unsigned>(KEY_F(10)))
                return keyF1 + static_cast<int>(ch - KEY_F(1));
            return keyNone;
        }
    }
    if (rc != OK)
        return keyNone;
    switch (ch) {
    case 8:
    case 127: return keyBackspace;  // terminals differ in what Backspace sends
    case 10:
    case 13: return keyEnter;
    case 0: return keyNone;
    }
    if (ch < 0x7F)
        return static_cast<int>(ch);  // Tab, Esc and the Ctrl letters stay control codes
    int b = unicodeToCp437(static_cast<char32_t>(ch));
    return b < 0 ? keyNone : b;
}

// Terminals that ignore the keypad mode send the cursor keys in their ANSI form.
void termKeysDefine() {
    static const struct {
        const char* seq;
        int key;
    } extra[] = {
        {"\033[A", KEY_UP},   {"\033[B", KEY_DOWN}, {"\033[C", KEY_RIGHT}, {"\033[D", KEY_LEFT},
        {"\033[H", KEY_HOME}, {"\033[F", KEY_END},  {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END},
        {"\033OH", KEY_HOME}, {"\033OF", KEY_END},
    };
    // A sequence that terminfo already bound keeps its key.
    for (const auto& e : extra)
        if (key_defined(e.seq) == 0)
            define_key(e.seq, e.key);
}

bool termKeysRead() {
    bool resized = false;
    wint_t ch = 0;
    int rc;
    // Only ERR ends the loop, so get_wch must be in a no-delay or timeout mode; a blocking one
    // would wait here for the next key.
    while ((rc = get_wch(&ch)) != ERR) {
        if (rc == KEY_CODE_YES && ch == KEY_RESIZE) {
            resized = true;
            continue;
        }
        int k = terminalKeyFromCurses(rc, ch);
        if (k != keyNone)
            keyboardPush(k);
    }
    return resized;
}
