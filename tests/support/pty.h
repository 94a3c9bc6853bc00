// Runs a program on a pseudo-terminal and keeps what it shows in a terminal
// emulator (libvterm) of the same size, for the end-to-end tests.
//
// The emulator answers the program's queries and encodes keys as a real terminal
// would (in keypad mode the cursor keys become ESC O A and so on), so the program
// sees the same bytes as on the SysOp's terminal. Rows and columns count from 1.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

// A program built beside the tests: $KX_TEST_BIN/name.
std::string testBinary(const std::string& name);

enum class PtyKey {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Insert,
    Delete,
    PageUp,
    PageDown,
    Enter,
    Tab,
    ShiftTab,
    Backspace,
    Escape,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
};

struct PtyOptions {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::string workDir;            // empty: the current directory
    // Added to the environment, replacing a variable of the same name. TERM is
    // xterm-256color and LC_ALL C.UTF-8 unless given here; LINES and COLUMNS are
    // removed, so that the program sees the pty's size.
    std::vector<std::pair<std::string, std::string>> env;
    // Removed from the environment (a test that fakes the clock itself must not
    // inherit the faked clock the whole suite may run under).
    std::vector<std::string> unset;
    int cols = 80, rows = 25;
};

class PtyProgram {
public:
    PtyProgram();
    ~PtyProgram();  // kills the program if it still runs
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    bool start(const PtyOptions& options, std::string* error = nullptr);

    void sendKeys(std::string_view bytes);  // raw bytes, e.g. UTF-8 text
    void sendKey(PtyKey key);               // as the emulated terminal encodes it

    // Reads the program's output until pred holds or the time is up; false on timeout
    // or when the program ended without pred holding.
    bool waitFor(const std::function<bool()>& pred, int timeoutMs);
    bool waitForText(std::string_view text, int timeoutMs);  // anywhere on the screen
    void pump(int ms);                                       // reads output for this long

    std::string rowText(int row) const;  // UTF-8, trailing blanks trimmed
    std::string screenText() const;      // every row, numbered: for failure messages
    bool screenContains(std::string_view text) const;
    char32_t cellChar(int row, int col) const;
    // Palette index of the cell's colour; -1 for the terminal's default colour.
    int cellFg(int row, int col) const;
    int cellBg(int row, int col) const;
    bool cellBold(int row, int col) const;
    bool cellBlink(int row, int col) const;
    void cursor(int& row, int& col) const;
    int bellCount() const;
    // The pty's line discipline echoes and edits lines: the program left raw mode.
    bool cookedMode() const;
    const std::string& output() const;  // every byte the program wrote

    // Changes the pty's size (the program gets SIGWINCH) and the emulator's.
    void resize(int cols, int rows);

    // Closes the terminal as a closed window does: the program gets SIGHUP, and its
    // terminal takes and gives nothing from then on.
    void hangUp();

    // Exit code, 128 + signal number when a signal ended it, -1 on timeout.
    int waitExit(int timeoutMs);
    void kill();
    pid_t pid() const;
    bool running() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
