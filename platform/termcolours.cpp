#include "platform/termcolours.h"

// Last: curses.h defines macros with common names (move, clear, timeout).
#include <curses.h>

namespace {

int colours = 0;    // 0: no colour at all
int pairs[16][16];  // curses colour pair by curses fg/bg, -1 not yet allocated

// A bright foreground on its own dark colour (light blue on blue) has only bold to
// tell it apart below 16 colours, and where bold is not bright it is invisible.
void keepReadable(TerminalLook& look) {
    if (look.bg == COLOR_BLACK) {
        look.fg = COLOR_WHITE;  // dark grey on black: the normal grey
        look.bold = false;
    } else if (look.bg == COLOR_WHITE) {
        look.fg = COLOR_BLACK;  // bright white on grey
        look.bold = false;
    } else {
        look.fg = COLOR_WHITE;
        look.bold = true;
    }
}

}  // namespace

TerminalLook terminalLookFor(unsigned char attr, int colours) {
    // PC colour order (blue first) to the curses order (red first).
    static const int toCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
    TerminalLook look;
    look.fg = toCurses[attr & 7];
    look.bg = toCurses[(attr >> 4) & 7];
    look.blink = (attr & 0x80) != 0;
    if (attr & 0x08) {
        if (colours >= 16)
            look.fg += 8;
        else
            look.bold = true;
    }
    // Only a bright foreground: a dark one on its own colour hides a text on purpose.
    if (colours > 0 && colours < 16 && look.fg == look.bg && (attr & 0x08))
        keepReadable(look);
    return look;
}

void termColoursStart() {
    colours = 0;
    if (has_colors() && start_color() == OK)
        colours = COLORS;
    for (auto& row : pairs)
        for (int& p : row)
            p = -1;
}

int termColourCount() { return colours; }

int termColourPair(int fg, int bg) {
    if (colours == 0)
        return 0;
    int& p = pairs[fg & 15][bg & 15];
    if (p < 0) {
        p = alloc_pair(fg, bg);
        if (p < 0)
            p = 0;
    }
    return p;
}
