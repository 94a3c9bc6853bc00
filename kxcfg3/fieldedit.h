// The two field editors: a one-line text editor with a character set and a
// translation, and the "[ ] " toggle. Both leave the navigation key that ended
// them as the key word, which the menu loop applies.
//
// A text field shows its text from the field's first column while it fits. A
// longer text shows a right marker (►) in the last column while the cursor is in
// the field's width, and otherwise a left marker (◄) in the first column and the
// characters before the cursor, so that the cursor stays in one of the last two
// columns. A text never draws outside its field.
#pragma once

#include <string>

#include "kxcfg3/layout.h"

enum class KeyWord { None, Tab, STab, Up, Down, Enter, Esc };

// The navigation word of a key, or None for a key that edits.
KeyWord keyWordOf(int key);
KeyWord lastKeyWord();
void setKeyWord(KeyWord w);

// The field's cells for text with the cursor before character pos: what to draw
// from the first column and where the cursor stands, counted from 0.
struct FieldView {
    std::string cells;
    int cursor = 0;
};
FieldView fieldView(const std::string& text, int width, int pos);

void ShowFieldText(const FieldSpec& f, const std::string& text, int pos, uint8_t attr);

// Edits a text, number or melody field until a navigation key; with display only
// draws it in its normal colours and returns the text as it is.
std::string EditText(const FieldSpec& f, std::string text, bool display = false);
// Edits a toggle; onlyOff makes the space bar switch it off and never on.
bool EditToggle(const FieldSpec& f, bool on, bool display = false, bool onlyOff = false);

// The text a number field keeps when it is left: the value's decimal form (so
// leading zeros go) and, when emptied, the item's default.
std::string leftFieldText(const FieldSpec& f, const std::string& text);
