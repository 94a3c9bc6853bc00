// The text field editor, its display of long texts, its character sets, and the
// toggle editor, driven by queued keys on the headless screen.
#include <gtest/gtest.h>

#include "kxcfg3/charsets.h"
#include "kxcfg3/fieldedit.h"
#include "editor.h"
#include "support/eventually.h"

#include <atomic>
#include <thread>

namespace {

// Places the field at column 10, row 5, so index 9 of screenRowText(5) is its first cell. The
// label isn't set here; the toggle test fills it in itself.
FieldSpec field(int width, int maxLen, CharSet set, FieldKind kind = FieldKind::Text, int tag = 1) {
    FieldSpec f;
    f.kind = kind;
    f.col = 10, f.row = 5, f.width = width, f.maxLen = maxLen, f.set = set, f.tag = tag;
    return f;
}

// pos counts characters into the text, cursor counts cells into the field, both from 0. With
// "abcdefghij" in 6 cells and pos 9, the marker takes cell 0 and "f" (index 5) cell 1, so the
// cursor stands at 1 + 9 - 5 = 5.
struct ViewCase {
    const char* what;
    std::string text;
    int width, pos;
    std::string cells;
    int cursor;
};

// A marker costs one cell of text at its end of the field. At the end of the 40 characters, 30
// cells hold the left marker, 28 characters and one blank for the cursor. The cursor may also rest
// on the right marker: with pos 6 in 6 cells, "cdef" is shown and cell 5 would be "g".
TEST(FieldView, LongTextsShowMarkersAndKeepTheCursorInView) {
    const std::string forty = "/home/sysop/boards/the-main-board/bbbs/x";  // 40 characters
    // The cell counts in the cases below hold only for exactly 40 characters.
    ASSERT_EQ(forty.size(), 40u);
    const std::vector<ViewCase> cases = {
        {"fits, a blank after it", "abc", 10, 3, "abc ", 3},
        {"fits exactly, nothing drawn past the field", "abcd", 4, 4, "abcd", 4},
        {"40 in 30, cursor at the end", forty, 30, 40, "\x11" + forty.substr(12) + " ", 29},
        {"40 in 30, Home", forty, 30, 0, forty.substr(0, 29) + "\x10", 0},
        {"cursor inside the width", forty, 30, 29, forty.substr(0, 29) + "\x10", 29},
        {"one character after the cursor", "abcdefghij", 6, 9,
         "\x11"
         "fghij",
         5},
        {"two after the cursor", "abcdefghij", 6, 8,
         "\x11"
         "fghi\x10",
         4},
        {"more after the cursor", "abcdefghij", 6, 6,
         "\x11"
         "cdef\x10",
         5},
    };
    for (const ViewCase& c : cases) {
        FieldView v = fieldView(c.text, c.width, c.pos);
        EXPECT_EQ(v.cells, c.cells) << c.what;
        EXPECT_EQ(v.cursor, c.cursor) << c.what;
        // Short texts give fewer cells than the width ("abc" gives 4 of 10), so a caller that
        // wants the whole field painted has to fill the rest itself.
        EXPECT_LE(static_cast<int>(v.cells.size()), c.width) << c.what;
    }
}

// The keys are queued before EditText runs, so the list must end with a key that leaves the field;
// without one the editor would go on waiting for input.
struct KeyCase {
    const char* what;
    CharSet set;
    std::string start;
    std::vector<int> keys;  // ends with the key that leaves
    std::string result;
};

// Editing starts with the cursor behind the last character, which is why cases without keyHome or
// keyLeft append or delete at the end.
TEST(EditText, KeysEditTheText) {
    EditorTest t;
    const std::vector<KeyCase> cases = {
        {"typing appends at the end", CharSet::Text, "ab", {'c', keyTab}, "abc"},
        {"insert at the cursor", CharSet::Text, "ac", {keyLeft, 'b', keyTab}, "abc"},
        {"Home, then insert", CharSet::Text, "bc", {keyHome, 'a', keyTab}, "abc"},
        {"End after Home", CharSet::Text, "ab", {keyHome, keyEnd, 'c', keyTab}, "abc"},
        {"Backspace deletes before the cursor",
         CharSet::Text,
         "abxc",
         {keyLeft, keyBackspace, keyTab},
         "abc"},
        {"Backspace at the start changes nothing",
         CharSet::Text,
         "abc",
         {keyHome, keyBackspace, keyTab},
         "abc"},
        {"Delete removes the character at the cursor",
         CharSet::Text,
         "abxc",
         {keyHome, keyRight, keyRight, keyDelete, keyTab},
         "abc"},
        {"Delete at the end changes nothing", CharSet::Text, "abc", {keyDelete, keyTab}, "abc"},
        {"Left stops at the start",
         CharSet::Text,
         "b",
         {keyLeft, keyLeft, keyLeft, 'a', keyTab},
         "ab"},
        {"Right stops at the end", CharSet::Text, "a", {keyRight, keyRight, 'b', keyTab}, "ab"},
        {"a full field drops its last character",
         CharSet::Text,
         "abcde",
         {keyHome, 'x', 'y', keyTab},
         "yxabc"},
        {"typing at the end of a full field changes nothing",
         CharSet::Text,
         "abcde",
         {'x', keyTab},
         "abcde"},
        {"path: backslash becomes slash, capitals stay",
         CharSet::Path,
         "",
         {'C', ':', '\\', 'B', 'b', keyTab},
         "C:/Bb"},
        {"path refuses a blank and a tilde", CharSet::Path, "", {'a', ' ', '~', 'b', keyTab}, "ab"},
        {"digits only", CharSet::Digits, "", {'1', 'a', '2', ' ', keyTab}, "12"},
        {"origin refuses the apostrophe, takes 0x81",
         CharSet::Origin,
         "",
         {'O', '\'', 0x81, '[', keyTab},
         "O\x81"},
        {"text takes 254, not 255", CharSet::Text, "", {254, 255, keyTab}, "\xFE"},
    };
    for (const KeyCase& c : cases) {
        // Five characters at most in eight cells: "abcde" is a full field, and no case has to
        // scroll.
        const FieldSpec f = field(8, 5, c.set);
        for (int k : c.keys)
            keyboardPush(k);
        EXPECT_EQ(EditText(f, c.start), c.result) << c.what;
        // A key left in the queue would be read by the next case and spoil its result.
        EXPECT_FALSE(keyboardPeek()) << c.what;
    }
}

// EditText returns the text, so the key that ended it is passed on through lastKeyWord(), which is
// how a caller learns where to go next.
TEST(EditText, LeavesTheNavigationKeyAsKeyWord) {
    EditorTest t;
    const std::vector<std::pair<int, KeyWord>> keys = {
        {keyTab, KeyWord::Tab},   {keyShiftTab, KeyWord::STab}, {keyUp, KeyWord::Up},
        {keyDown, KeyWord::Down}, {keyEnter, KeyWord::Enter},   {keyEscape, KeyWord::Esc}};
    for (auto [key, word] : keys) {
        keyboardPush(key);
        EditText(field(8, 8, CharSet::Text), "x");
        EXPECT_EQ(lastKeyWord(), word) << key;
    }
}

TEST(EditText, DrawsWhileEditingAndInNormalColoursWhenLeft) {
    EditorTest t;
    const FieldSpec f = field(6, 20, CharSet::Text);
    // With true as third argument the field is only drawn: the queue is empty here, yet the call
    // returns without waiting for a key.
    EditText(f, "abcdefghij", true);
    EXPECT_EQ(screenRowText(5).substr(9, 7), "\x11"
                                             "ghij  ");
    EXPECT_EQ(attrAt(10, 5), 0x70);
    EXPECT_EQ(attrAt(15, 5), 0x70);
    EXPECT_EQ(attrAt(16, 5), 0x07);  // nothing beyond the field

    // Home scrolls to the start of the text, so the check after Tab shows that leaving scrolls
    // back to the end and leaves the text as it was.
    press(keyHome);
    press(keyTab);
    EXPECT_EQ(EditText(f, "abcdefghij"), "abcdefghij");
    // Left, it shows its end again, in the field colours.
    EXPECT_EQ(screenRowText(5).substr(9, 6), "\x11"
                                             "ghij ");
    EXPECT_EQ(attrAt(12, 5), 0x70);
}

// Both clean-ups happen on leaving the field. The Number field turns "007" into "7", while the
// CountText field keeps "05"; emptied, they come back as "1" and "10".
TEST(EditText, NumberFieldsDropLeadingZerosAndEmptiedOnesTakeTheDefault) {
    EditorTest t;
    const FieldSpec node = field(4, 4, CharSet::Digits, FieldKind::Number, 10);
    press(keyHome);
    type("00");
    press(keyTab);
    EXPECT_EQ(EditText(node, "7"), "7");

    // More Backspaces than characters are harmless, since the extra ones find nothing before the
    // cursor.
    press(keyBackspace, 4);
    press(keyTab);
    EXPECT_EQ(EditText(node, "12"), "1");  // the robot's default node

    // Show to node keeps what was typed, and comes back to its default when emptied.
    const FieldSpec show = field(5, 10, CharSet::Digits, FieldKind::CountText, 30);
    press(keyHome);
    type("0");
    press(keyTab);
    EXPECT_EQ(EditText(show, "5"), "05");
    press(keyBackspace, 2);
    press(keyTab);
    EXPECT_EQ(EditText(show, "5"), "10");

    // A text field may stay empty.
    press(keyBackspace, 3);
    press(keyTab);
    EXPECT_EQ(EditText(field(10, 10, CharSet::Text, FieldKind::Text, 3), "abc"), "");
}

// The allowed characters depend on what the field already holds. An accepted "!" at the start
// leaves only digits; after a note, "!" is refused. In "Z!3" the "Z" is dropped, the field is
// still empty, and so "!" is taken.
TEST(EditText, MelodyFieldChoosesItsCharactersFromItsText) {
    EditorTest t;
    const FieldSpec yell = field(25, 128, CharSet::Melody, FieldKind::Melody, 9);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"!12x", "!12"},           // after "!" only digits
        {"+CPpAh!#@", "+CppA#@"},  // P is the pause; no "h", no "!" inside a tune
        {"Z!3", "!3"},             // "Z" is no note; "!" starts an empty field
    };
    for (const auto& [typed, result] : cases) {
        type(typed);
        press(keyTab);
        EXPECT_EQ(EditText(yell, ""), result) << typed;
    }
}

// translateKey gives the character to store, which may differ from the key typed, or -1 for a
// refused key. The refused characters include direct neighbours of accepted ones, such as "`"
// before "a" and "{" after "z", to catch a range that is off by one.
TEST(CharSets, PathAndOriginRules) {
    const CharRule path = charRule(CharSet::Path);
    EXPECT_EQ(translateKey(path, '\\'), '/');
    EXPECT_EQ(translateKey(path, 'Q'), 'Q');
    for (int c : {'&', '-', '.', '/', '0', '9', ':', '@', '_', 'a', 'z'})
        EXPECT_EQ(translateKey(path, c), c) << c;
    // The element type is spelled out because the list mixes char and int, from which the loop
    // could not deduce one type.
    for (int c : std::initializer_list<int>{' ', '!', ';', '?', '`', '{', '~', 0x81})
        EXPECT_EQ(translateKey(path, c), -1) << c;

    const CharRule origin = charRule(CharSet::Origin);
    for (int c : std::initializer_list<int>{'\'', '[', '\\', ']', '^', '_', '`', '{', '|', '}', '~',
                                            131, 255})
        EXPECT_EQ(translateKey(origin, c), -1) << c;
    // Above 127 the accepted codes are no single range: 129 and 148 are taken, 131 between them is
    // not.
    for (int c : std::initializer_list<int>{' ', '&', '(', 'Z', 'a', 'z', 129, 148, 225, 245})
        EXPECT_EQ(translateKey(origin, c), c) << c;
    EXPECT_EQ(translateKey(charRule(CharSet::Toggle), ' '), ' ');
    EXPECT_EQ(translateKey(charRule(CharSet::Toggle), 'x'), -1);
}

TEST(EditToggle, SpaceFlipsAndTheFullMoonOnlyGoesOff) {
    EditorTest t;
    FieldSpec f = field(0, 0, CharSet::Toggle, FieldKind::Toggle, 16);
    f.label = "Hide local users";
    // Three blanks flip off to on, off and on again; the "x" between them is ignored.
    type("  x ");
    press(keyTab);
    EXPECT_TRUE(EditToggle(f, false));
    EXPECT_EQ(cellsUtf8(5, 10, 20), "[X] Hide local users");
    EXPECT_EQ(attrAt(10, 5), 0x70);

    // With the last argument true a blank can only switch off. Two blanks are needed to show it: a
    // plain toggle would be on again after the second.
    type("  ");
    press(keyDown);
    EXPECT_FALSE(EditToggle(f, true, false, true));
    EXPECT_EQ(lastKeyWord(), KeyWord::Down);
    // Starting from off, a blank must not switch it on either.
    type(" ");
    press(keyEnter);
    EXPECT_FALSE(EditToggle(f, false, false, true));
}

}  // namespace

namespace {

// Atomic because the test's thread polls it while the editor runs in a thread of its own.
std::atomic<int> redraws{0};
void redrawInNormalColours() {
    // This runs while another EditText is waiting for keys, so it must be the drawing-only call;
    // an editing one would take the keys meant for the field in use.
    EditText(field(12, 40, CharSet::Text), "abc", true);
    // Counted after drawing, so a count of 1 means the normal colours are already on the screen
    // and the next check can't pass on the old editing colours.
    redraws++;
}

}  // namespace

// A resize draws the whole screen again, the field in use in its normal colours;
// the field being edited takes its editing colours back over its whole width.
TEST(EditText, AfterTheScreenIsDrawnAgainTheWholeFieldHasItsEditingColours) {
    EditorTest t;
    redraws = 0;
    keyWaitSetRedraw(redrawInNormalColours);
    const FieldSpec f = field(12, 40, CharSet::Text);
    std::string got;
    std::thread editor([&] { got = EditText(f, "abc"); });
    auto editing = [&] {
        // The lock is held over the whole scan, so the cells are compared in one state and not
        // while the editor's thread is drawing. All 12 cells count, not just the three with text.
        ScreenLock lk(screenMutex());
        for (int c = f.col; c < f.col + f.width; c++)
            if (attrAt(c, f.row) != attrFieldEdit)
                return false;
        return true;
    };
    // Waiting here makes sure the redraw hits a field already being edited. The checks are EXPECT,
    // not ASSERT: an early return would destroy a thread that is still joinable and end the whole
    // program.
    EXPECT_TRUE(eventually(editing));  // as the editor starts
    keyWaitRedrawSoon();
    EXPECT_TRUE(eventually([] { return redraws.load() == 1; }));
    EXPECT_TRUE(eventually(editing)) << "past the text the field kept its normal colours";
    press('d');
    press(keyTab);
    // The editor leaves on the queued Tab. Only after the join may got be read and the redraw hook
    // be taken off, since the thread uses both.
    editor.join();
    keyWaitSetRedraw(nullptr);
    EXPECT_EQ(got, "abcd");
}
