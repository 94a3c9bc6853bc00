// The terminal layer's translations; the thread itself runs in the end-to-end tests.
#include <gtest/gtest.h>

#include <curses.h>

#include "platform/keyboard.h"
#include "platform/terminal.h"
#include "support/fixture.h"

TEST(TerminalKeys, CursesKeysBecomeKeyCodes) {
    const struct {
        int rc;
        unsigned ch;
        int key;
    } cases[] = {
        {KEY_CODE_YES, KEY_UP, keyUp},
        {KEY_CODE_YES, KEY_DOWN, keyDown},
        {KEY_CODE_YES, KEY_LEFT, keyLeft},
        {KEY_CODE_YES, KEY_RIGHT, keyRight},
        {KEY_CODE_YES, KEY_HOME, keyHome},
        {KEY_CODE_YES, KEY_FIND, keyHome},  // vt220 style
        {KEY_CODE_YES, KEY_A1, keyHome},    // keypad 7
        {KEY_CODE_YES, KEY_END, keyEnd},
        {KEY_CODE_YES, KEY_SELECT, keyEnd},
        {KEY_CODE_YES, KEY_C1, keyEnd},
        {KEY_CODE_YES, KEY_DC, keyDelete},
        {KEY_CODE_YES, KEY_IC, keyInsert},
        {KEY_CODE_YES, KEY_PPAGE, keyPageUp},
        {KEY_CODE_YES, KEY_NPAGE, keyPageDown},
        {KEY_CODE_YES, KEY_BTAB, keyShiftTab},
        {KEY_CODE_YES, static_cast<unsigned>(KEY_F(1)), keyF1},
        {KEY_CODE_YES, static_cast<unsigned>(KEY_F(2)), keyF2},
        {KEY_CODE_YES, static_cast<unsigned>(KEY_F(10)), keyF10},
        {KEY_CODE_YES, static_cast<unsigned>(KEY_F(11)), keyNone},
        {KEY_CODE_YES, KEY_MOUSE, keyNone},
        {KEY_CODE_YES, KEY_BACKSPACE, keyBackspace},
        {OK, 8, keyBackspace},
        {OK, 127, keyBackspace},
        {KEY_CODE_YES, KEY_ENTER, keyEnter},
        {OK, 13, keyEnter},
        {OK, 10, keyEnter},
        {OK, 9, keyTab},
        {OK, 27, keyEscape},
        {OK, 26, 26},  // Ctrl-Z
        {OK, 0, keyNone},
        {OK, 'a', 'a'},
        {OK, '~', '~'},
        {OK, 0x00FC, 0x81},  // u-umlaut
        {OK, 0x00C4, 0x8E},  // A-umlaut
        {OK, 0x2500, 0xC4},
        {OK, 0x00A0, 0xFF},
        {OK, 0x009B, keyNone},  // a C1 control
        {OK, 0x20AC, keyNone},  // euro: no CP437 form
        {ERR, 'a', keyNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminalKeyFromCurses(c.rc, c.ch), c.key) << "rc " << c.rc << " ch " << c.ch;
}

TEST(TerminalLook, PcAttributesBecomeCursesColours) {
    const struct {
        unsigned char attr;
        int colours;
        int fg, bg;
        bool bold, blink;
    } cases[] = {
        {0x07, 256, COLOR_WHITE, COLOR_BLACK, false, false},
        {0x1E, 256, COLOR_YELLOW + 8, COLOR_BLUE, false, false},  // yellow on blue
        {0x1E, 8, COLOR_YELLOW, COLOR_BLUE, true, false},         // bright as bold
        {0x1E, 16, COLOR_YELLOW + 8, COLOR_BLUE, false, false},
        {0x06, 256, COLOR_YELLOW, COLOR_BLACK, false, false},  // brown
        {0x8C, 256, COLOR_RED + 8, COLOR_BLACK, false, true},  // blinking light red
        // Below 16 colours a bright foreground on its own colour would differ only
        // by bold: it takes a readable colour instead.
        {0x08, 8, COLOR_WHITE, COLOR_BLACK, false, false},  // dark grey on black
        {0x08, 256, COLOR_BLACK + 8, COLOR_BLACK, false, false},
        {0x19, 8, COLOR_WHITE, COLOR_BLUE, true, false},  // light blue on blue
        {0x19, 16, COLOR_BLUE + 8, COLOR_BLUE, false, false},
        {0x4C, 8, COLOR_WHITE, COLOR_RED, true, false},     // light red on red
        {0xAA, 8, COLOR_WHITE, COLOR_GREEN, true, true},    // blinking, too
        {0x7F, 8, COLOR_BLACK, COLOR_WHITE, false, false},  // bright white on grey
        {0x11, 8, COLOR_BLUE, COLOR_BLUE, false, false},    // hidden on purpose: stays
        {0x1B, 8, COLOR_CYAN, COLOR_BLUE, true, false},     // no clash: bold as before
        {0x70, 256, COLOR_BLACK, COLOR_WHITE, false, false},
        {0x53, 256, COLOR_CYAN, COLOR_MAGENTA, false, false},
        {0x61, 256, COLOR_BLUE, COLOR_YELLOW, false, false},
        {0xF4, 8, COLOR_RED, COLOR_WHITE, false, true},
    };
    for (const auto& c : cases) {
        TerminalLook l = terminalLookFor(c.attr, c.colours);
        EXPECT_EQ(l.fg, c.fg) << std::hex << int(c.attr) << " with " << std::dec << c.colours;
        EXPECT_EQ(l.bg, c.bg) << std::hex << int(c.attr);
        EXPECT_EQ(l.bold, c.bold) << std::hex << int(c.attr);
        EXPECT_EQ(l.blink, c.blink) << std::hex << int(c.attr);
    }
}

TEST(TerminalScreenText, RowsDownToTheCursorTrimmedAsUtf8) {
    screenInit(80, 25);
    screenSetAttr(0x1F);
    screenWrite("\xC9\xCD\xBB title   \r\n\r\n  \x84\x81 \r\nlast");
    screenSetCell(80, 6, ScreenCell{'x', 0x07});  // below the cursor: left out
    EXPECT_EQ(terminalScreenText(), "\u2554\u2550\u2557 title\n\n  \u00E4\u00FC\nlast\n");
    screenWrite("\r\n");  // a blank cursor row is left out
    EXPECT_EQ(terminalScreenText(), "\u2554\u2550\u2557 title\n\n  \u00E4\u00FC\nlast\n");
    screenInit(80, 25);
}

TEST(Terminal, StopWithoutStartDoesNothing) {
    EXPECT_FALSE(terminalRunning());
    testing::internal::CaptureStdout();
    terminalStop(true);
    terminalStop(true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(terminalRunning());
}
