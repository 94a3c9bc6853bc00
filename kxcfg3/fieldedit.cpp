/*
 * Edits one field at a time on the screen and reports how it was left. EditText and EditToggle
 * draw the field in its editing colours, loop on WaitForKey, and redraw after each key until a
 * navigation key ends them. That key is stored in the shared keyWord, for the caller to read with
 * lastKeyWord. Calls with display set only draw and leave keyWord alone.
 */
#include "kxcfg3/fieldedit.h"

#include "common/convert.h"
#include "common/melodyfile.h"
#include "kxcfg3/box.h"
#include "kxcfg3/fieldhelp.h"
#include "kxcfg3/fielditems.h"
#include "kxcfg3/preview.h"
#include "kxcfg3/waitkey.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

KeyWord keyWord = KeyWord::None;

constexpr char rightMarker = 16;  // ►
constexpr char leftMarker = 17;   // ◄

}  // namespace

KeyWord keyWordOf(int key) {
    switch (key) {
    case keyTab: return KeyWord::Tab;
    case keyShiftTab: return KeyWord::STab;
    case keyUp: return KeyWord::Up;
    case keyDown: return KeyWord::Down;
    case keyEnter: return KeyWord::Enter;
    case keyEscape: return KeyWord::Esc;
    default: return KeyWord::None;
    }
}

namespace {

// w - 2 characters of t from `first`, as size_t for substr.
std::string middle(const std::string& t, int first, int w) {
    return t.substr(static_cast<size_t>(first), static_cast<size_t>(w - 2));
}

// The view once the cursor has moved past the field's width.
FieldView scrolledView(const std::string& t, int w, int pos) {
    // Callers ensure that pos >= w and that the text is longer than w, so no start index below
    // goes negative. With w = 10 and 15 characters, pos 15 shows characters 7 to 14 and a blank
    // under the cursor; pos 13 shows 6 to 13 with the cursor on 13, in the last column but one;
    // pos 12 shows 4 to 11 with the cursor on the right marker.
    const int after = static_cast<int>(t.size()) - pos;
    FieldView v;
    v.cells = std::string(1, leftMarker);
    if (after == 0) {
        v.cells += middle(t, pos - (w - 2), w) + ' ';
        v.cursor = w - 1;
    } else if (after == 1) {
        v.cells += t.substr(static_cast<size_t>(pos - (w - 2)));
        v.cursor = w - 1;
    } else if (after == 2) {
        v.cells += middle(t, pos - (w - 3), w) + rightMarker;
        v.cursor = w - 2;
    } else {
        v.cells += middle(t, pos - (w - 2), w) + rightMarker;
        v.cursor = w - 1;
    }
    return v;
}

bool isMelody(const FieldSpec& f) { return f.kind == FieldKind::Melody; }

// Applies one key that does not end the editor to the text and the cursor.
void applyEditKey(const FieldSpec& f, std::string& text, int& pos, int key) {
    switch (key) {
    case keyBackspace:
        if (pos > 0)
            text.erase(static_cast<size_t>(--pos), 1);
        return;
    case keyLeft: pos = pos > 0 ? pos - 1 : 0; return;
    case keyRight: pos = pos < static_cast<int>(text.size()) ? pos + 1 : pos; return;
    case keyHome: pos = 0; return;
    case keyEnd: pos = static_cast<int>(text.size()); return;
    case keyDelete:
        if (pos < static_cast<int>(text.size()))
            text.erase(static_cast<size_t>(pos), 1);
        return;
    case keyF1: ShowFieldHelp(f); return;
    case keyF2:
        // Only notes are written out; an empty field or a "!" melody number makes no file.
        if (isMelody(f) && !text.empty() && text[0] != '!')
            writeMelodyFile(text);
        return;
    default: break;
    }
    // The rule is built anew for each key because a melody's depends on the text so far: "!" is
    // accepted only while the field is empty. Keys outside 0 to 255 that no case above took are
    // refused here.
    const int ch = translateKey(charRule(f.set, text), key);
    if (ch < 0)
        return;
    text.insert(static_cast<size_t>(pos++), 1, static_cast<char>(ch));
    // A full field drops its last character, and the cursor stays where it was.
    if (static_cast<int>(text.size()) > f.maxLen) {
        // With maxLen 5, typing X at position 2 of "ABCDE" gives "ABXCDE", cut to "ABXCD" with the
        // cursor back at 2. At the end of a full field the typed character itself is the one
        // dropped.
        text.resize(static_cast<size_t>(f.maxLen));
        pos--;
    }
}

void clearField(const FieldSpec& f, uint8_t attr) {
    putText(f.col, f.row, std::string(static_cast<size_t>(f.width), ' '), attr);
}

void drawToggle(const FieldSpec& f, bool on, uint8_t attr) {
    putText(f.col, f.row, std::string(on ? "[X] " : "[ ] ") + f.label, attr);
    ScreenLock lk(screenMutex());
    screenGotoXY(f.col + 1, f.row);
}

}  // namespace

KeyWord lastKeyWord() { return keyWord; }
void setKeyWord(KeyWord w) { keyWord = w; }

FieldView fieldView(const std::string& text, int width, int pos) {
    const int n = static_cast<int>(text.size());
    // The blank erases a character left by a deletion; a full field has none.
    if (n <= width)
        return {n < width ? text + ' ' : text, pos};
    if (pos < width)
        return {text.substr(0, static_cast<size_t>(width - 1)) + rightMarker, pos};
    return scrolledView(text, width, pos);
}

void ShowFieldText(const FieldSpec& f, const std::string& text, int pos, uint8_t attr) {
    FieldView v = fieldView(text, f.width, pos);
    ScreenLock lk(screenMutex());
    putText(f.col, f.row, v.cells, attr);
    screenGotoXY(f.col + v.cursor, f.row);
}

std::string leftFieldText(const FieldSpec& f, const std::string& text) {
    if (f.kind != FieldKind::Number && f.kind != FieldKind::CountText)
        return text;
    // An emptied field takes its default in both kinds, but only Number is rewritten: "007"
    // becomes "7" there and stays "007" in a CountText field.
    if (text.empty())
        return itemDefaultText(f.tag);
    return f.kind == FieldKind::Number ? IntToText(TextToInt(text)) : text;
}

std::string EditText(const FieldSpec& f, std::string text, bool display) {
    int pos = static_cast<int>(text.size());
    if (display) {
        // ShowFieldText writes at most one blank after a short text, so the whole width is cleared
        // first.
        clearField(f, attrField);
        ShowFieldText(f, text, pos, attrField);
        return text;
    }
    clearField(f, attrFieldEdit);
    ShowFieldText(f, text, pos, attrFieldEdit);
    for (;;) {
        const int key = WaitForKey();
        KeyWord w = keyWordOf(key);
        // Enter plays a melody instead of leaving the field. Clearing w keeps the loop going and
        // keyWord unchanged, so another navigation key is needed to leave.
        if (w == KeyWord::Enter && isMelody(f)) {
            PreviewMelody(text);
            w = KeyWord::None;
        } else if (w != KeyWord::None) {
            keyWord = w;
            break;
        } else if (key == keyNone) {
            // The screen was drawn again (a resize), this field in its normal
            // colours: the whole width takes the editing colours back.
            clearField(f, attrFieldEdit);
        } else {
            applyEditKey(f, text, pos, key);
        }
        ShowFieldText(f, text, pos, attrFieldEdit);
    }
    // The text is normalised only on leaving, so a number may be empty or have leading zeros while
    // it is typed. It is drawn again to show what is actually returned.
    text = leftFieldText(f, text);
    clearField(f, attrField);
    ShowFieldText(f, text, static_cast<int>(text.size()), attrField);
    return text;
}

bool EditToggle(const FieldSpec& f, bool on, bool display, bool onlyOff) {
    if (display) {
        drawToggle(f, on, attrField);
        return on;
    }
    drawToggle(f, on, attrToggleEdit);
    for (;;) {
        const int key = WaitForKey();
        if (KeyWord w = keyWordOf(key); w != KeyWord::None) {
            keyWord = w;
            break;
        }
        // Any key the field's character set accepts switches the toggle; for the Toggle set that
        // is the space. The redraw below also puts the cursor back between the brackets after help
        // was shown.
        if (key == keyF1)
            ShowFieldHelp(f, onlyOff);
        else if (translateKey(charRule(f.set), key) >= 0)
            on = onlyOff ? false : !on;
        drawToggle(f, on, attrToggleEdit);
    }
    drawToggle(f, on, attrField);
    return on;
}
