// The line editor's core: a pure function of its state and one key, with the
// history of typed lines and the completion of command words. The program that
// owns the screen draws the state; nothing here touches it.
#pragma once

#include <array>
#include <string>
#include <vector>

inline constexpr int lineEditorMax = 80;  // characters of one typed line
inline constexpr int lineHistorySize = 20;

// The typed lines: entry 1 the oldest, entry 20 the newest; empty where none yet.
struct LineHistory {
    std::array<std::string, lineHistorySize> entries;  // [0] is entry 1
    const std::string& entry(int index) const { return entries[static_cast<size_t>(index - 1)]; }
};
// Stores the line as the newest entry unless it is empty or equals the newest.
void historyAdd(LineHistory& history, const std::string& line);

struct LineEditor {
    std::string prompt;       // with colour codes
    int promptEnd = 1;        // the column after the shown prompt
    int width = 80;           // columns of a row
    std::string line;         // code page 437, at most lineEditorMax characters
    int cursor = 0;           // 0 (before the first character) .. line length
    int historyIndex = 1;     // 1..21; 21 stands for the empty line after the newest
    int completionIndex = 0;  // 0..32: where the next Tab looks on
    bool wrapped = false;     // prompt and line no longer fit in one row
};
LineEditor lineEditorFor(const std::string& prompt, int width);

enum class EditorResult {
    Continue,  // the key was taken (or ignored); go on reading
    Enter,     // the line is finished
    Cleared,   // Ctrl-Z threw the line away; a fresh prompt follows
};
// Applies one key (a Key code or a code page 437 byte). `commands` is the list that
// Tab walks: the enabled command set, whose empty entries stand for disabled commands.
EditorResult lineEditorKey(LineEditor& ed, int key, const LineHistory& history,
                           const std::vector<std::string>& commands);
