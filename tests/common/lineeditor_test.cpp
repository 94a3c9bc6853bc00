// The line editor's keys, history and wrap as a pure function of its state.
#include "common/lineeditor.h"

#include <gtest/gtest.h>

#include "support/editorkeys.h"

namespace {

// --- the editor's keys

struct KeyCase {
    const char* name;
    Keys keys;
    // The line and the cursor are the state after the whole key sequence, not after a single key.
    std::string line;
    int cursor;
    // The default suits the cases whose line stays in the prompt's row; a case that wraps has to
    // say so.
    bool wrapped = false;
    // What the last key alone returned: Enter and Ctrl-Z are the keys here that give something
    // other than Continue.
    EditorResult last = EditorResult::Continue;
};

// 5 + 1 * 256 = 261, a value that needs more than the low byte.
TEST(LineEditor, EachKeyEditsTheLineAsTheTableSays) {
    // 80 characters are the most a line holds, so one more typed at the end changes nothing.
    const std::string a80(80, 'a');
    // The closing z shows which character is lost: after an insert at 2 the line is "aab" and 77
    // more a's, again 80 long, and the z is gone.
    const std::string a79z = std::string(79, 'a') + "z";
    const KeyCase cases[] = {
        {"typing appends", K("abc"), "abc", 3},
        {"typing inserts at the cursor", K("ac", keyLeft, "b"), "abc", 2},
        {"backspace takes the character before", K("abc", keyLeft, keyBackspace), "ac", 1},
        {"backspace at the start does nothing", K("abc", keyHome, keyBackspace), "abc", 0},
        {"delete takes the character at the cursor", K("abc", keyHome, keyDelete), "bc", 0},
        {"delete at the end does nothing", K("abc", keyDelete), "abc", 3},
        {"left stops at 0", K("ab", keyLeft, keyLeft, keyLeft), "ab", 0},
        {"right stops at the end", K("ab", keyHome, keyRight, keyRight, keyRight), "ab", 2},
        {"home and end", K("abc", keyHome, "x", keyEnd, "y"), "xabcy", 5},
        {"Esc does nothing", K("ab", keyEscape), "ab", 2},
        {"control codes and other keys do nothing",
         K("ab", 1, 3, 127 + 128, keyF1, keyInsert, keyPageUp), "ab", 2},
        {"national and graphic characters are typed", K("\x81\xfe\x7f"), "\x81\xfe\x7f", 3},
        {"a blank is a character", K(" a "), " a ", 3},
        {"the 81st character is refused", K(a80, "b"), a80, 80, true},
        // In the middle the 81st goes in, the line's last character falls off, and
        // the cursor moves back by one.
        {"the 81st in the middle is inserted and the last falls off",
         K(a79z, keyHome, keyRight, keyRight, "b"), "aab" + std::string(77, 'a'), 2, true},
        {"Ctrl-Z clears line and cursor", K("abc", keyLeft, ctrlZ), "", 0, false,
         EditorResult::Cleared},
        {"Enter ends the input", K("ab", keyLeft, keyEnter), "ab", 1, false, EditorResult::Enter},
        // Prompt end column 11: 69 characters reach column 79 with the cursor at 80.
        {"69 characters fit in the row", K(std::string(69, 'w')), std::string(69, 'w'), 69, false},
        {"the 70th wraps", K(std::string(70, 'w')), std::string(70, 'w'), 70, true},
        {"the wrap stays when the line shrinks",
         K(std::string(70, 'w'), keyBackspace, keyBackspace), std::string(68, 'w'), 68, true},
        {"Ctrl-Z ends the wrap", K(std::string(75, 'w'), ctrlZ), "", 0, false,
         EditorResult::Cleared},
    };
    for (const KeyCase& c : cases) {
        // Names the failing row, since the checks below are shared by the whole table.
        SCOPED_TRACE(c.name);
        Typed t = typeInto(c.keys);
        EXPECT_EQ(t.ed.line, c.line);
        EXPECT_EQ(t.ed.cursor, c.cursor);
        EXPECT_EQ(t.ed.wrapped, c.wrapped);
        EXPECT_EQ(t.last, c.last);
    }
}

TEST(LineEditor, PromptEndColumnCountsOnlyShownCharacters) {
    // The column is the one after the prompt, counted from 1: "Kestrix/2>" shows 10 characters, so
    // input starts at 11. The two colour codes add nothing.
    EXPECT_EQ(lineEditorFor("`5Kestrix/2`7>", 80).promptEnd, 11);
    EXPECT_EQ(lineEditorFor("`fNew centerpos: ", 80).promptEnd, 16);
    // A backquote before an upper-case F or at the very end counts as text, so 5 characters are
    // shown and the input starts at 6.
    EXPECT_EQ(lineEditorFor("a`Fb`", 80).promptEnd, 6);  // not colour codes
    // A longer prompt wraps sooner.
    LineEditor ed = lineEditorFor("`7Forward command: ", 80);
    // This prompt shows 17 characters and ends at 18. After 62 more the cursor stands at column
    // 80, which still fits; the 63rd character is the one that wraps.
    for (int i = 0; i < 62; i++)
        lineEditorKey(ed, 'x', {}, {});
    EXPECT_FALSE(ed.wrapped);
    lineEditorKey(ed, 'x', {}, {});
    EXPECT_TRUE(ed.wrapped);
}

// --- history

LineHistory historyOf(const std::vector<std::string>& lines) {
    // Lines go in through historyAdd, oldest first, so empty lines and direct repeats are dropped
    // here too.
    LineHistory h;
    for (const std::string& l : lines)
        historyAdd(h, l);
    return h;
}

struct HistoryCase {
    const char* name;
    std::vector<std::string> history;
    std::string typed;  // on the line before the keys
    Keys keys;
    // The line shown after the last key; the cursor is expected at its end in every case.
    std::string line;
};

TEST(LineEditor, HistoryBrowsingAndItsEdges) {
    // Three lines leave most of the history empty, which tests where browsing stops; the full
    // history below tests where it runs round.
    const std::vector<std::string> xyz = {"x", "y", "z"};
    std::vector<std::string> full;
    // Twenty lines fill the history, h1 the oldest and h20 the newest. From a fresh line one down
    // shows h2, as if browsing stood on h1; 19 downs reach h20 and the 20th goes past it to the
    // empty line.
    for (int i = 1; i <= 20; i++)
        full.push_back("h" + std::to_string(i));
    const HistoryCase cases[] = {
        {"up shows the newest", xyz, "", K(keyUp), "z"},
        {"up again the one before", xyz, "", K(keyUp, keyUp), "y"},
        {"up stops at the oldest", xyz, "", K(keyUp, keyUp, keyUp, keyUp, keyUp), "x"},
        {"down after up goes to the newer", xyz, "", K(keyUp, keyUp, keyDown), "z"},
        {"down past the newest gives an empty line", xyz, "q", K(keyUp, keyDown), ""},
        {"and stays there", xyz, "q", K(keyUp, keyDown, keyDown, keyDown), ""},
        {"up from the empty line is the newest again", xyz, "", K(keyUp, keyDown, keyUp), "z"},
        {"a first down finds no older entry", xyz, "q", K(keyDown), "q"},
        {"no history: down keeps the line", {}, "abc", K(keyDown), "abc"},
        {"no history: up lands on the empty line", {}, "abc", K(keyUp), ""},
        {"full: the first down is the second oldest", full, "", K(keyDown), "h2"},
        {"full: up is the newest", full, "", K(keyUp), "h20"},
        {"full: 20 ups reach the oldest", full, "", Keys(20, keyUp), "h1"},
        {"full: the 21st up runs round to the newest", full, "", Keys(21, keyUp), "h20"},
        {"full: 19 downs reach the newest", full, "", Keys(19, keyDown), "h20"},
        {"full: the 20th down gives an empty line", full, "q", Keys(20, keyDown), ""},
        {"editing a shown entry leaves the history alone", xyz, "", K(keyUp, "!", keyUp), "y"},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineHistory h = historyOf(c.history);
        // The typed text is put on the line first, so a case can tell a line that was kept ("q")
        // from one that was emptied.
        Typed t = typeInto(c.keys, h, {}, c.typed);
        EXPECT_EQ(t.ed.line, c.line);
        EXPECT_EQ(t.ed.cursor, static_cast<int>(c.line.size()));
        // Entries run from 1, the oldest, to 20, the newest; 21 leaves one place past the newest.
        // The index has to stay in this range after any of the key sequences, however often they
        // run past an end.
        EXPECT_GE(t.ed.historyIndex, 1);
        EXPECT_LE(t.ed.historyIndex, 21);
    }
}

TEST(LineEditor, HistoryKeepsTwentyLinesWithoutEmptiesOrRepeats) {
    // Entries fill from the top: the second z and the empty line are dropped, which leaves four
    // lines at 17 to 20. The places below them read as empty texts.
    LineHistory h = historyOf({"x", "y", "z", "z", "", "  padded  "});
    EXPECT_EQ(h.entry(20), "  padded  ");  // kept as typed
    EXPECT_EQ(h.entry(19), "z");
    EXPECT_EQ(h.entry(18), "y");
    EXPECT_EQ(h.entry(17), "x");
    EXPECT_EQ(h.entry(16), "");
    // Twenty additions push out all four earlier lines, so n0 is now the oldest.
    for (int i = 0; i < 20; i++)
        historyAdd(h, "n" + std::to_string(i));
    EXPECT_EQ(h.entry(1), "n0");  // the oldest lines went out
    EXPECT_EQ(h.entry(20), "n19");
    historyAdd(h, "n18");  // equal to an older entry, not to the newest: stored
    EXPECT_EQ(h.entry(20), "n18");
    // The addition moved n19 down by one and did not take out the older n18.
    EXPECT_EQ(h.entry(19), "n19");
}

// --- Tab completion

}  // namespace
