// The ANSI renderer against a reference terminal emulator (libvterm): the same bytes on
// an 80 x 25 grid must give the same characters and colours in every cell.
//
// The renderer is a BBS-text interpreter of its own, not a VT100; where it differs on
// purpose, the texts below stay away:
//  - a number of three or more digits shows the whole sequence as text (a VT100 takes
//    the number), and an ESC that does not start "ESC [" shows as a glyph;
//  - an explicit 0 for A, B, C, D does not move (a VT100 moves one), an ESC [ J without
//    parameter does nothing (a VT100 clears to the end), and H beyond row 25 or column 80
//    does nothing (a VT100 goes to the last row or column);
//  - J 0 and J 1 clear whole rows, the cursor's row included (a VT100 starts or stops at
//    the cursor), and J 2 homes the cursor (a VT100 leaves it);
//  - clears and line ends use a black background, not the current one;
//  - writing column 80 wraps at once (a VT100 waits for the next character);
//  - TAB stops at the multiples of 8 (columns 8, 16, ...; a VT100 at 9, 17, ...) and at
//    column 80 starts a new line;
//  - bold, blink and reverse are applied to the stored colours at each change, so a
//    second "1" brightens again and reverse followed by a colour swaps back;
//  - a second ESC [ u does nothing (a VT100 restores the same position again);
//  - backgrounds have no bright colours.
// libvterm knows the cursor save and restore of BBS texts, ESC [ s and ESC [ u, only
// in their DEC form, ESC 7 and ESC 8, so the reference is given that form.
#include "common/ansi.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/screen.h"

namespace {

constexpr int rows = 25, cols = 80;
// PC colour of ANSI colour n.
constexpr int pcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Shown {
    char32_t ch;
    int fg, bg;  // PC colours
    bool blink;
};

// The text as libvterm takes it: UTF-8 for the CP437 bytes, the DEC form of save
// and restore.
std::string forReference(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i++) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (bytes.compare(i, 3, "\x1b[s") == 0 || bytes.compare(i, 3, "\x1b[u") == 0) {
            out += bytes[i + 2] == 's' ? "\x1b"
                                         "7"
                                       : "\x1b"
                                         "8";
            i += 2;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            out += cp437ToUtf8(std::string(1, static_cast<char>(b)));
        }
    }
    return out;
}

int pcColour(const VTermColor& c, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return fg ? 7 : 0;
    EXPECT_TRUE(VTERM_COLOR_IS_INDEXED(&c));
    int idx = c.indexed.idx;
    return pcOfAnsi[idx & 7] + (idx & 8);
}

struct Reference {
    VTerm* vt = vterm_new(rows, cols);
    VTermScreen* screen = nullptr;

    explicit Reference(const std::string& text) {
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        std::string input = forReference(text);
        vterm_input_write(vt, input.data(), input.size());
    }
    ~Reference() { vterm_free(vt); }

    Shown at(int row, int col) const {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &cell);
        Shown s;
        s.ch = cell.chars[0] ? cell.chars[0] : U' ';
        s.fg = pcColour(cell.fg, true);
        s.bg = pcColour(cell.bg, false);
        if (cell.attrs.bold && s.fg < 8)
            s.fg += 8;
        if (cell.attrs.reverse)
            std::swap(s.fg, s.bg);
        s.blink = cell.attrs.blink;
        return s;
    }
    void cursor(int& row, int& col) const {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
        row = pos.row + 1, col = pos.col + 1;
    }
};

Shown rendered(int row, int col) {
    ScreenCell c = screenCell(col, row);
    return {cp437ToUnicode(c.ch), c.attr & 0x0F, (c.attr >> 4) & 0x07, (c.attr & 0x80) != 0};
}

struct Text {
    const char* name;
    std::string bytes;
};

std::string at(int row, int col) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// Every foreground on every background, plain and bold.
std::string palette() {
    std::string t;
    for (int f = 0; f < 8; f++) {
        for (int b = 0; b < 8; b++) {
            std::string sgr = std::to_string(30 + f) + ";" + std::to_string(40 + b);
            t += "\x1b[0;" + sgr + "mAb" + "\x1b[1;" + sgr + "mCd";
        }
        t += "\x1b[0m\r\n";
    }
    return t;
}

// A framed box of CP437 line and block characters, as bulletins draw them.
std::string box() {
    std::string t =
        "\x1b[2J\x1b[H\x1b[1;37;44m" + at(3, 10) + "\xC9" + std::string(20, '\xCD') + "\xBB";
    for (int r = 4; r <= 6; r++)
        t += at(r, 10) + "\xBA\x1b[0;33;44m" + std::string(5, '\xB0') + std::string(5, '\xB1') +
             std::string(5, '\xB2') + std::string(5, '\xDB') + "\x1b[1;37m\xBA";
    t += at(7, 10) + "\xC8" + std::string(20, '\xCD') + "\xBC\x1b[0m" + at(9, 1) +
         "\x9A\x81\x84\xE1 \xF8 \xAB";
    return t;
}

std::string filled() {
    std::string t;
    for (int r = 1; r <= 25; r++)
        t += at(r, 1) + "\x1b[3" + std::to_string(r % 8) + "m" +
             std::string(79, static_cast<char>('A' + r));
    return t + "\x1b[0m";
}

std::string scrolling() {
    std::string t;
    for (int i = 1; i <= 30; i++)
        t += "\x1b[1;3" + std::to_string(i % 8) + "mLine " + std::to_string(i) +
             "\x1b[0m of the text\r\n";
    return t;
}

const std::vector<Text> texts = {
    {"Palette", palette()},
    {"Box", box()},
    {"Attributes",
     "\x1b[1;31mRed \x1b[0;32mGreen \x1b[1mBright\x1b[0m plain \x1b[5;33mblink\x1b[0m \x1b[7;36;41mrev"
     "\x1b[m reset \x1b[44mon blue\x1b[0m end\r\n\x1b[35;42mmagenta\x1b[1m bright\x1b[0m"},
    {"CursorMoves", at(10, 10) + "X\x1b[3AY\x1b[2BZ\x1b[5CW\x1b[7DV\x1b[AU\x1b[BT\x1b[CS\x1b[DR" +
                        "\x1b[1;1H\x1b[5A\x1b[5DQ\x1b[25;70H\x1b[20C\x1b[5DP\x1b[20;5H\x1b[20BO" +
                        "\x1b[;30Hrow one\x1b[12Hrow twelve\x1b[8;60fat 8,60"},
    {"SaveRestore", at(5, 5) + "AB\x1b[s" + at(12, 40) + "middle\x1b[uCD\x1b[s\x1b[3BEF\x1b[uGH"},
    {"ClearLine",
     filled() + at(3, 20) + "\x1b[K" + at(7, 1) + "\x1b[K\x1b[33mnew seven" + at(9, 79) + "\x1b[K"},
    {"ClearToEnd", filled() + at(20, 1) + "\x1b[0Jafter"},
    {"ClearToTop", filled() + at(5, 80) + "\x1b[1J" + at(6, 1) + "after"},
    {"ClearAll", filled() + "\x1b[2J\x1b[Hhome\x1b[12;30Hcentre"},
    {"Scrolling", scrolling()},
};

struct AnsiVsVterm : testing::TestWithParam<Text> {};

void PrintTo(const Text& t, std::ostream* os) { *os << t.name; }

}  // namespace

TEST_P(AnsiVsVterm, SameCells) {
    const Text& t = GetParam();
    screenInit(cols, rows);
    AnsiState st;
    renderAnsiText(st, t.bytes);
    Reference ref(t.bytes);

    int wrong = 0;
    for (int r = 1; r <= rows; r++)
        for (int c = 1; c <= cols; c++) {
            Shown want = ref.at(r, c), got = rendered(r, c);
            // A blank's foreground cannot be seen; everything else must agree.
            bool same = got.ch == want.ch && got.bg == want.bg && got.blink == want.blink &&
                        (got.ch == U' ' || got.fg == want.fg);
            if (!same && ++wrong <= 5)
                ADD_FAILURE() << "row " << r << " col " << c << ": rendered U+" << std::hex
                              << uint32_t(got.ch) << " fg " << got.fg << " bg " << got.bg
                              << " blink " << got.blink << ", libvterm U+" << uint32_t(want.ch)
                              << " fg " << want.fg << " bg " << want.bg << " blink " << want.blink;
        }
    EXPECT_EQ(wrong, 0);
    int wantRow, wantCol, gotCol, gotRow;
    ref.cursor(wantRow, wantCol);
    screenCursorAbs(gotCol, gotRow);
    EXPECT_EQ(gotRow, wantRow);
    EXPECT_EQ(gotCol, wantCol);
    screenInit(cols, rows);
}

INSTANTIATE_TEST_SUITE_P(Texts, AnsiVsVterm, testing::ValuesIn(texts),
                         [](const testing::TestParamInfo<Text>& i) {
    return std::string(i.param.name);
});
