#include "common/lineeditor.h"

#include <algorithm>

#include "common/colourtext.h"
#include "common/convert.h"
#include "platform/asciitext.h"
#include "platform/keyboard.h"

// Invariants: the line holds at most lineEditorMax characters; cursor 0..length;
// history index 1..21; completion index 0..32; the wrap flag, once set, stays until
// Tab, Ctrl-Z or the end of the input. Nothing here draws: the program that owns
// the input rows shows the state after every key.

namespace {

constexpr int keyCtrlZ = 26;
constexpr int historyAfterNewest = lineHistorySize + 1;  // index 21: the empty line
constexpr int completionEntries = 32;

// --- the editor's keys

void setLine(LineEditor& ed, const std::string& line) {
    ed.line = line;
    ed.cursor = static_cast<int>(line.size());
}

// Up (step -1) and Down (+1). The index runs round from the oldest to the newest
// entry; a move onto an entry that was never filled is taken back.
void browseHistory(LineEditor& ed, const LineHistory& h, int step) {
    int i = ed.historyIndex + step;
    if (i > historyAfterNewest)
        i = historyAfterNewest;
    if (i < 1)
        i = lineHistorySize;
    if (i != historyAfterNewest && h.entry(i).empty())
        i -= step;
    ed.historyIndex = i;
    if (i == historyAfterNewest)
        setLine(ed, std::string());
    else if (!h.entry(i).empty())
        setLine(ed, h.entry(i));
}

// Tab: the next command word that the typed start fits; on an empty line, or when
// Tab is pressed again, simply the next entry of the list.
void completeCommand(LineEditor& ed, const std::vector<std::string>& commands) {
    const size_t start = std::min(ed.line.size(), ed.line.find_first_not_of(' '));
    const std::string t = UpperCase(ed.line.substr(start));
    const bool blank = t.empty();
    const int last = std::min<int>(completionEntries, static_cast<int>(commands.size()));
    for (int i = ed.completionIndex; i < last; i++) {
        const std::string& e = commands[static_cast<size_t>(i)];
        const bool fits = e.compare(0, t.size(), t) == 0;
        if ((!t.empty() && fits) || blank || (ed.completionIndex > 0 && !e.empty())) {
            ed.completionIndex = fits ? i + 1 : ed.completionIndex + 1;
            setLine(ed, lowerAscii(e));  // command words show in small letters
            ed.wrapped = false;
            return;
        }
    }
}

// A full line takes the character at the cursor all the same and lets its last one
// fall off, the cursor moving back by one: at the end of the line that drops the
// character typed, in the middle it goes in.
void insertChar(LineEditor& ed, int key) {
    ed.line.insert(ed.line.begin() + ed.cursor, static_cast<char>(key));
    ed.cursor++;
    if (static_cast<int>(ed.line.size()) > lineEditorMax) {
        ed.line.resize(static_cast<size_t>(lineEditorMax));
        ed.cursor--;
    }
}

}  // namespace

void historyAdd(LineHistory& h, const std::string& line) {
    if (line.empty() || line == h.entry(lineHistorySize))
        return;
    std::rotate(h.entries.begin(), h.entries.begin() + 1, h.entries.end());
    h.entries.back() = line;
}

LineEditor lineEditorFor(const std::string& prompt, int width) {
    LineEditor ed;
    ed.prompt = prompt;
    ed.promptEnd = visibleLength(prompt) + 1;
    ed.width = std::max(1, width);
    return ed;
}

EditorResult lineEditorKey(LineEditor& ed, int key, const LineHistory& h,
                           const std::vector<std::string>& commands) {
    if (key != keyTab)
        ed.completionIndex = 0;
    const int length = static_cast<int>(ed.line.size());
    switch (key) {
    case keyEnter: return EditorResult::Enter;
    case keyCtrlZ:
        setLine(ed, std::string());
        ed.wrapped = false;
        return EditorResult::Cleared;
    case keyBackspace:  // the character before the cursor
        if (ed.cursor > 0)
            ed.line.erase(static_cast<size_t>(--ed.cursor), 1);
        break;
    case keyDelete:  // the character at the cursor
        if (ed.cursor < length)
            ed.line.erase(static_cast<size_t>(ed.cursor), 1);
        break;
    case keyLeft: ed.cursor = std::max(0, ed.cursor - 1); break;
    case keyRight: ed.cursor = std::min(length, ed.cursor + 1); break;
    case keyHome: ed.cursor = 0; break;
    case keyEnd: ed.cursor = length; break;
    case keyUp: browseHistory(ed, h, -1); break;
    case keyDown: browseHistory(ed, h, +1); break;
    case keyTab: completeCommand(ed, commands); break;
    default:  // a printable character; Esc and other keys do nothing
        if (key >= 32 && key <= 254)
            insertChar(ed, key);
        break;
    }
    if (static_cast<int>(ed.line.size()) + ed.promptEnd > ed.width)
        ed.wrapped = true;
    return EditorResult::Continue;
}
