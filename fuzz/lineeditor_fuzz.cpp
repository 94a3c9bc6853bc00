// Feeds key sequences to the console's line editor, with a history filled by the
// lines it finished and a command list for Tab: the line never outgrows its limit,
// the cursor stays on it, the indexes stay in their ranges, the line only ever holds
// typed characters, history entries or command words, and the editing keys do to it
// exactly what a plain model of a line and a cursor does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/lineeditor.h"
#include "fuzz/check.h"
#include "platform/keyboard.h"

namespace {

const int namedKeys[] = {keyBackspace, keyTab,   keyEnter,        keyEscape, keyUp,     keyDown,
                         keyLeft,      keyRight, keyHome,         keyEnd,    keyDelete, keyInsert,
                         keyPageUp,    keyF1,    26 /* Ctrl-Z */, 0,         255};

// Bytes 0..31 pick a named key, the others are typed characters.
int keyOf(uint8_t b) {
    constexpr size_t count = sizeof namedKeys / sizeof namedKeys[0];
    return b < 32 ? namedKeys[b % count] : int(b);
}

struct Model {
    std::string line;
    int cursor = 0;
};

// What an editing key does to a line; false for the keys the model leaves alone.
bool applyToModel(Model& m, int key) {
    const int length = int(m.line.size());
    switch (key) {
    case keyBackspace:
        if (m.cursor > 0)
            m.line.erase(size_t(--m.cursor), 1);
        return true;
    case keyDelete:
        if (m.cursor < length)
            m.line.erase(size_t(m.cursor), 1);
        return true;
    case keyLeft: m.cursor = std::max(0, m.cursor - 1); return true;
    case keyRight: m.cursor = std::min(length, m.cursor + 1); return true;
    case keyHome: m.cursor = 0; return true;
    case keyEnd: m.cursor = length; return true;
    case keyUp:
    case keyDown:
    case keyTab:
    case 26:
    case keyEnter: return false;
    default:
        if (key < 32 || key > 254)
            return true;
        m.line.insert(size_t(m.cursor++), 1, char(key));
        if (m.line.size() > size_t(lineEditorMax)) {
            m.line.resize(lineEditorMax);
            m.cursor--;
        }
        return true;
    }
}

bool fromList(const std::string& line, const std::vector<std::string>& words) {
    return std::find(words.begin(), words.end(), line) != words.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const std::vector<std::string> commands = {">",   "",     "HELP", "DD.MM", "LIST", "",
                                               "LOG", "LAST", "LC",   "WHO",   "Y2K",  "YELL"};
    std::vector<std::string> shown;  // the command words as Tab shows them
    for (const std::string& c : commands) {
        std::string s = c;
        for (char& ch : s)
            if (ch >= 'A' && ch <= 'Z')
                ch = char(ch + 32);
        shown.push_back(s);
    }
    const int width = 10 + data[0] % 120;
    LineEditor ed = lineEditorFor(std::string("`7Command: ").substr(0, data[1] % 12), width);
    LineHistory history;
    std::vector<std::string> added;
    Model model;
    for (size_t k = 2; k < size; k++) {
        const int key = keyOf(data[k]);
        const bool modelled = applyToModel(model, key);
        EditorResult r = lineEditorKey(ed, key, history, commands);
        check(ed.line.size() <= size_t(lineEditorMax));
        check(ed.cursor >= 0 && ed.cursor <= int(ed.line.size()));
        check(ed.historyIndex >= 1 && ed.historyIndex <= lineHistorySize + 1);
        check(ed.completionIndex >= 0 && ed.completionIndex <= 32);
        for (char c : ed.line)
            check(static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 254);
        if (modelled) {
            check(r == EditorResult::Continue);
            check(ed.line == model.line && ed.cursor == model.cursor);
        } else if (key == 26) {
            check(r == EditorResult::Cleared && ed.line.empty() && !ed.wrapped);
        } else if (key == keyTab && !ed.line.empty() && ed.line != model.line) {
            check(fromList(ed.line, shown));
        } else if ((key == keyUp || key == keyDown) && ed.line != model.line) {
            check(ed.line.empty() || fromList(ed.line, added));
        }
        if (ed.promptEnd - 1 + int(ed.line.size()) >= width)
            check(ed.wrapped);
        if (r == EditorResult::Enter) {
            historyAdd(history, ed.line);
            if (!ed.line.empty())
                added.push_back(ed.line);
            ed = lineEditorFor(ed.prompt, width);
        }
        model.line = ed.line;
        model.cursor = ed.cursor;
    }
    return 0;
}
