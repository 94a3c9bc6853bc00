// The SysOp's console: the prompt at the foot of the console window, the line
// editor with its history and command completion, keyboard polling with an idle
// mode, the commands that events hand over, and the full-moon screen effect.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* consolePrompt = "`5Kestrix/2`7>";
inline constexpr int consoleLineMax = 80;      // characters of one typed line
inline constexpr int consoleHistorySize = 20;
inline constexpr int consoleIdleSeconds = 120;  // without a key, then the slow poll

// Runs until the quit flag is set: reads lines and dispatches them from the
// robot's own node; QUIT ends it.
void runConsole();
// Where the console hands typed lines and events' commands (in the internal form:
// chr(robotNode) + text); the program installs the dispatcher at start-up.
void setConsoleDispatcher(std::function<void(const std::string& message)> dispatch);
// Reads one line after the prompt (which may hold colour codes); the result has no
// leading or trailing blanks. Empty when the quit flag ends the input. May be called
// from a command that runs while another line is being read.
std::string readConsoleLine(const std::string& prompt);

// --- the editor's core: a pure function of its state and one key

// The typed lines: entry 1 the oldest, entry 20 the newest; empty where none yet.
struct ConsoleHistory {
    std::array<std::string, consoleHistorySize> entries;  // [0] is entry 1
    const std::string& entry(int index) const { return entries[static_cast<size_t>(index - 1)]; }
};
// Stores the line as the newest entry unless it is empty or equals the newest.
void historyAdd(ConsoleHistory& history, const std::string& line);

struct LineEditor {
    std::string prompt;        // with colour codes
    int promptEnd = 1;         // the column after the shown prompt
    int width = 80;            // columns of a row
    std::string line;          // code page 437, at most consoleLineMax characters
    int cursor = 0;            // 0 (before the first character) .. line length
    int historyIndex = 1;      // 1..21; 21 stands for the empty line after the newest
    int completionIndex = 0;   // 0..32: where the next Tab looks on
    bool wrapped = false;      // prompt and line no longer fit in one row
};
LineEditor lineEditorFor(const std::string& prompt, int width);

enum class EditorResult {
    Continue,  // the key was taken (or ignored); go on reading
    Enter,     // the line is finished
    Cleared,   // Ctrl-Z threw the line away; a fresh prompt follows
};
// Applies one key (a Key code or a code page 437 byte). `commands` is the list that
// Tab walks: the enabled command set, whose empty entries stand for disabled commands.
EditorResult lineEditorKey(LineEditor& ed, int key, const ConsoleHistory& history,
                           const std::vector<std::string>& commands);

// --- pieces of the console loop, exposed for the tests

ConsoleHistory& consoleHistory();  // the history of this run (main thread)
bool consoleIdle();                // the idle mode
// One poll that found no key: enters idle mode (the slow poll) once the last key
// is more than consoleIdleSeconds old.
void consoleIdleCheck();
// A key came: its time is kept, idle mode ends (the robot's node is shown active
// again) and the chat lines count from 1 again.
void consoleKeyArrived();

// The full-moon screen effect: one poll's draw strikes when it is this number.
bool moonNightStrikes(int draw);
// One step of each effect over every cell of the screen; +1 goes forward, -1 back.
void moonRippleStep(int direction);
void moonColourStep(int direction);
// The whole effect (forward, then back) with this pause before every step.
void moonNightEffect(bool ripple, int pauseMs);
