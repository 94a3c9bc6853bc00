// The screens as drawn on the headless grid, compared with the boxes, places and
// colours they must have.
#include <gtest/gtest.h>

#include <tuple>

#include "kxcfg3/box.h"
#include "kxcfg3/layout.h"
#include "editor.h"

namespace {

// A screen row holding a box line from column col.
std::string boxRow(const std::string& box, int col) {
    // Columns count from 1, so a box at column 26 gets 25 blanks before it. The padding is done in
    // code page 437, where each cell is one byte. In UTF-8 a frame character takes three bytes,
    // and cutting to 80 would count bytes and not cells. For the main menu that makes 25 blanks,
    // 27 cells of box and 28 blanks.
    std::string s(static_cast<size_t>(col - 1), ' ');
    s += utf8ToCp437(box);
    s.resize(80, ' ');
    return cp437ToUtf8(s);
}

// Attribute letters: c background, t title, k the title's black bar, b box,
// s shadow, f field, m menu bar.
uint8_t attrOfLetter(char l, int title) {
    // The high four bits are the background and the low four the text colour. Title colour 4 gives
    // 0x4F for the text and 0x40 for the black bar, and title colour 1 gives 0x1F and 0x10.
    switch (l) {
    case 'c': return 0x37;
    case 't': return static_cast<uint8_t>(title << 4 | 0x0F);
    case 'k': return static_cast<uint8_t>(title << 4);
    case 'b': return 0x1F;
    case 's': return 0x08;
    case 'f': return 0x70;
    case 'm': return 0x0F;
    // A mistyped letter gives a value that none of the letters above stand for with the title
    // colours used here, so the comparison fails.
    default: return 0xFF;
    }
}

void expectAttrRow(int row, const std::string& letters, int title = 4) {
    // The loop indexes up to the 80th letter, so a string of the wrong length must stop here. The
    // ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_EQ(letters.size(), 80u) << "row " << row;
    for (int col = 1; col <= 80; col++)
        EXPECT_EQ(attrAt(col, row), attrOfLetter(letters[static_cast<size_t>(col - 1)], title))
            << "row " << row << " column " << col;
}

// Builds a row from lengths and letters. The lengths have to add up to 80 for expectAttrRow: 69 +
// 1 + 10 for the title line.
std::string runs(std::initializer_list<std::pair<int, char>> parts) {
    std::string s;
    for (auto [n, c] : parts)
        s += std::string(static_cast<size_t>(n), c);
    return s;
}

TEST(EditorScreens, MainMenuCellByCell) {
    EditorTest t;
    OpenScreen(mainMenu);
    const std::vector<std::string> box = {
        "╔══════[ Main Menu ]══════╗", "║                         ║",
        "║  General options        ║", "║  General toggles        ║",
        "║  Commands               ║", "║  Node options           ║",
        "║  Nodemessage options    ║", "║  Advanced options       ║",
        "║  Last Callers           ║", "║  SMS options            ║",
        "║                         ║", "║  Exit, don't save       ║",
        "║  Exit and save          ║", "║                         ║",
        "╚═════════════════════════╝"};
    // Eight characters of name, 61 blanks, the bar and ten characters of clock make 80, which puts
    // the bar in column 70. The exact time can only match if the clock stands still during the
    // test.
    std::string title = " KXCFG3 " + std::string(61, ' ') + "│ 10:15.00 ";
    EXPECT_EQ(rowUtf8(1), title);
    for (int row = 2; row <= 25; row++) {
        // The box has 15 lines from row 7, so row 21 is its last and row - 7 is the index into it.
        const bool inBox = row >= 7 && row <= 21;
        EXPECT_EQ(rowUtf8(row),
                  inBox ? boxRow(box[static_cast<size_t>(row - 7)], 26) : std::string(80, ' '))
            << "row " << row;
    }
    expectAttrRow(1, runs({{69, 't'}, {1, 'k'}, {10, 't'}}));
    expectAttrRow(6, runs({{80, 'c'}}));
    // The shadow on the right of this box starts two rows below its top edge, so rows 7 and 8 have
    // none.
    for (int row : {7, 8})
        expectAttrRow(row, runs({{25, 'c'}, {27, 'b'}, {28, 'c'}}));
    for (int row = 9; row <= 21; row++)
        expectAttrRow(row, runs({{25, 'c'}, {27, 'b'}, {2, 's'}, {26, 'c'}}));
    // The lower shadow is as wide as the box but two columns further right: the box covers columns
    // 26 to 52 and the shadow 28 to 54.
    expectAttrRow(22, runs({{27, 'c'}, {27, 's'}, {26, 'c'}}));
    expectAttrRow(23, runs({{80, 'c'}}));
    EXPECT_FALSE(screenCursorShown());
}

TEST(EditorScreens, TitleLineBlueWhenBbbsIsFoundAndToggledInPlace) {
    EditorTest t;
    setTitleColour(1);
    OpenScreen(mainMenu);
    expectAttrRow(1, runs({{69, 't'}, {1, 'k'}, {10, 't'}}), 1);
    // No screen is opened again after this call, so it must recolour the title line itself and
    // leave the text in place.
    ToggleTitleColour();
    EXPECT_EQ(titleColour(), 4);
    expectAttrRow(1, runs({{69, 't'}, {1, 'k'}, {10, 't'}}), 4);
    EXPECT_EQ(cellsUtf8(1, 1, 8), " KXCFG3 ");
}

// General options over the main menu: the box, its shadow over the menu's cells
// (characters kept), and a path longer than its field shown by its end.
TEST(EditorScreens, GeneralOptionsOverTheMainMenu) {
    EditorTest t;
    // The field has 30 cells. A longer text shows the arrow, its last 28 characters and one blank
    // cell at the end, so the first 8 of these 36 characters are hidden.
    editEntry(1, 1).text = "/home/sysop/boards/main/bbbs/system/";  // 36 characters
    editEntry(1, 2).text = "/bbs/work/";
    editEntry(1, 3).text = "/bbs/virus/";
    editEntry(1, 4).text = "";
    // The menu must be drawn first, since the checks below look for its characters under the
    // shadow of the second box.
    OpenScreen(mainMenu);
    OpenScreen(1);
    const std::vector<std::string> rows = {"╔═══════════════[ General  Options ]═══════════════╗",
                                           "║                                                  ║",
                                           "║  BBBS directory: ◄sop/boards/main/bbbs/system/   ║",
                                           "║                                                  ║",
                                           "║  Work directory: /bbs/work/                      ║",
                                           "║ Virus directory: /bbs/virus/                     ║",
                                           "║        Log file:                                 ║",
                                           "║                                                  ║",
                                           "╚══════════════════════════════════════════════════╝"};
    for (int row = 9; row <= 17; row++)
        EXPECT_EQ(cellsUtf8(row, 15, 52), rows[static_cast<size_t>(row - 9)]) << "row " << row;
    // Fields black on light grey over their whole width, the box white on blue.
    for (int col = 34; col <= 63; col++)
        EXPECT_EQ(attrAt(col, 13), 0x70) << col;
    EXPECT_EQ(attrAt(33, 13), 0x1F);
    EXPECT_EQ(attrAt(64, 13), 0x1F);
    // The shadow: row 18 from column 17 to 67, and columns 67-68 from row 10.
    EXPECT_EQ(cellsUtf8(18, 26, 1), "║");  // the menu's frame, darkened
    // This is the first letter of "Exit, don't save". Row 18 is the twelfth line of the main menu,
    // and column 29 is three cells in from its frame.
    EXPECT_EQ(screenCell(29, 18).ch, 'E');
    EXPECT_EQ(attrAt(26, 18), 0x08);
    EXPECT_EQ(attrAt(29, 18), 0x08);
    // The next four checks pin the corners of the shadow. It starts two columns right of the box's
    // left edge at 15, so column 16 keeps the background, and on the right it starts at row 10,
    // one below the top.
    EXPECT_EQ(attrAt(16, 18), 0x37);
    EXPECT_EQ(attrAt(67, 9), 0x37);
    EXPECT_EQ(attrAt(67, 10), 0x08);
    EXPECT_EQ(attrAt(68, 18), 0x08);
    EXPECT_TRUE(screenCursorShown());
}

// Every box has the size and place of its screen, and every line of it is as
// wide as its top line.
TEST(EditorScreens, BoxesHaveTheirSizes) {
    using Box = std::tuple<int, int, int, int, int>;
    // Each entry holds the screen, its left column, top row, width and height. The sizes are those
    // without expert mode.
    const std::vector<Box> boxes = {{0, 26, 7, 27, 15}, {1, 15, 9, 52, 9},  {2, 21, 7, 37, 13},
                                    {3, 10, 7, 56, 17}, {4, 16, 10, 49, 8}, {5, 16, 10, 51, 8},
                                    {6, 19, 10, 44, 8}, {7, 38, 16, 22, 6}, {8, 8, 10, 66, 9},
                                    {9, 3, 5, 74, 17},  {10, 8, 10, 69, 8}};
    for (auto [screen, col, row, w, h] : boxes) {
        const ScreenSpec& s = screenSpec(screen, false);
        EXPECT_EQ(s.col, col) << screen;
        EXPECT_EQ(s.row, row) << screen;
        ASSERT_EQ(static_cast<int>(s.lines.size()), h) << screen;
        // The lines are held in code page 437, so the number of bytes is the number of cells.
        for (const std::string& line : s.lines)
            EXPECT_EQ(static_cast<int>(line.size()), w) << screen << ": " << cp437ToUtf8(line);
    }
    // Expert mode adds one line, 14 in place of 13, for the eighth toggle.
    EXPECT_EQ(screenSpec(2, true).lines.size(), 14u);
}

TEST(EditorScreens, ItemCounts) {
    // The position in the list is the screen's number. Screen 2 has 7 items here and 8 for the
    // expert.
    const std::vector<int> counts = {12, 4, 7, 32, 4, 4, 4, 2, 5, 38, 6};
    for (int s = 0; s < 11; s++)
        EXPECT_EQ(itemCount(s, false), counts[static_cast<size_t>(s)]) << s;
    EXPECT_EQ(itemCount(2, true), 8);
}

// Fields stand inside their boxes, on blank cells of the box text (the SMS
// screen's digits excepted, which only mark where its fields go).
TEST(EditorScreens, FieldsLieOnBlankCellsInsideTheirBoxes) {
    for (int screen = 1; screen <= 10; screen++) {
        if (isMenu(screen))
            continue;
        // The expert's form of the screen is taken so that the eighth toggle is checked along with
        // the others.
        const ScreenSpec& s = screenSpec(screen, true);
        for (const FieldSpec& f : s.fields) {
            // A toggle covers three cells, the brackets and the mark between them.
            const int width = f.kind == FieldKind::Toggle ? 3 : f.width;
            // A field above or below its box makes at() throw, which fails the test.
            const std::string& line = s.lines.at(static_cast<size_t>(f.row - s.row));
            for (int c = f.col; c < f.col + width; c++) {
                const char ch = line.at(static_cast<size_t>(c - s.col));
                const bool placeholder = screen == 10 && ch >= '0' && ch <= '9';
                const bool toggleText = f.kind == FieldKind::Toggle && (ch == '[' || ch == ']');
                EXPECT_TRUE(ch == ' ' || placeholder || toggleText)
                    << "screen " << screen << " tag " << f.tag << " column " << c;
            }
            // The left side is the first column after the field and the right side is the column
            // of the frame, so at least one cell must lie between them. In the general options
            // that is 34 + 30 = 64 against 66.
            EXPECT_LT(f.col + width, s.col + static_cast<int>(line.size()) - 1);
        }
    }
}

TEST(EditorScreens, CommandsScreenHas32TogglesIn11Rows) {
    EditorTest t;
    // The second item appears as the second toggle of the first row, so the items run across the
    // three columns before they go down. Eleven rows give 33 places, and the last one is empty.
    editEntry(3, 2).on = false;  // ">>"
    OpenScreen(3);
    EXPECT_EQ(cellsUtf8(10, 10, 56), "║  [X] >             [ ] >>            [X] ?           ║");
    EXPECT_EQ(cellsUtf8(20, 10, 56), "║  [X] y2k           [X] yell                          ║");
    EXPECT_EQ(cellsUtf8(21, 10, 56), "║" + std::string(54, ' ') + "║");
    // The toggle area is light grey from column 12, 52 wide, rows 9 to 21.
    EXPECT_EQ(attrAt(12, 9), 0x70);
    EXPECT_EQ(attrAt(63, 21), 0x70);
    // The cells just outside the grey area on the left, on the right and below must keep the
    // colour of the box.
    EXPECT_EQ(attrAt(11, 15), 0x1F);
    EXPECT_EQ(attrAt(64, 15), 0x1F);
    EXPECT_EQ(attrAt(12, 22), 0x1F);
}

TEST(EditorScreens, TogglesScreenOffersTheEighthOnlyToTheExpert) {
    EditorTest t;
    OpenScreen(2);
    EXPECT_EQ(cellsUtf8(16, 21, 37), "║  [ ] Emulate BBBS yell \"bug\"      ║");
    EXPECT_EQ(cellsUtf8(17, 21, 37), "║                                   ║");
    EXPECT_EQ(cellsUtf8(10, 21, 37), "║  [ ] Update BBBS fullmoon status  ║");
    EXPECT_EQ(cellsUtf8(14, 21, 37), "║  [X] Enable robot-mode            ║");
    // Seven toggles fill rows 10 to 16 and the grey area ends one row below them, at 17. With the
    // eighth toggle it ends at 18, and the bottom frame moves from row 19 to 20.
    EXPECT_EQ(attrAt(23, 17), 0x70);
    EXPECT_EQ(attrAt(23, 18), 0x1F);

    setExpertMode(true);
    // The screen is opened again after the switch so that its longer form is drawn.
    OpenScreen(2);
    EXPECT_EQ(cellsUtf8(17, 21, 37), "║  [ ] Non-standard descriptions    ║");
    EXPECT_EQ(attrAt(23, 18), 0x70);
    EXPECT_EQ(cellsUtf8(20, 21, 37), "╚═══════════════════════════════════╝");
}

TEST(EditorScreens, SmsScreenDrawsItsFieldsOverThePlaceholders) {
    EditorTest t;
    editEntry(10, 1).text = "358401234567";  // longer than its 11 columns
    // An empty value must still paint its whole field, or the placeholder digits of the box text
    // would show through.
    editEntry(10, 2).text = "";
    editEntry(10, 3).text = "2";
    OpenScreen(10);
    EXPECT_EQ(cellsUtf8(12, 8, 69),
              "║ SMS Service Centre: ◄401234567                                    ║");
    EXPECT_EQ(cellsUtf8(13, 8, 69),
              "║     Default sender:                   [X] Allow select sender     ║");
    EXPECT_EQ(cellsUtf8(14, 8, 69),
              "║   Cost per message: 2                 [X] Adjust clock with SMSC  ║");
    EXPECT_EQ(cellsUtf8(15, 8, 69),
              "║             Origin:  Kestrix SMS                                  ║");
}

TEST(EditorScreens, LastCallersMenuOverTheMainMenu) {
    EditorTest t;
    OpenScreen(mainMenu);
    OpenScreen(lastCallersMenu);
    EXPECT_EQ(cellsUtf8(16, 38, 22), "╔══[ Last Callers ]══╗");
    EXPECT_EQ(cellsUtf8(18, 38, 22), "║  General options   ║");
    EXPECT_EQ(cellsUtf8(19, 38, 22), "║  Name definitions  ║");
    EXPECT_EQ(cellsUtf8(21, 38, 22), "╚════════════════════╝");
    // Row 9 lies above the smaller box, which covers rows 16 to 21, so the first menu must still
    // be there.
    EXPECT_EQ(cellsUtf8(9, 26, 27), "║  General options        ║");  // the main menu stays
    EXPECT_FALSE(screenCursorShown());
}

}  // namespace
