#include "common/console.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "common/ansi.h"
#include "common/process.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

std::atomic<int> screenWidth{80};
std::atomic<int> logBottom{5};
std::atomic<int> consoleRows{20};
std::atomic<int> logLine{1};
std::atomic<int> consoleLine{1};

namespace {

std::mutex logMtx;
std::string logPath = "NUL";
std::atomic<bool> logFailReported{false};
void (*exitHook)() = nullptr;
void (*inputRedraw)() = nullptr;
void (*inputErase)() = nullptr;
FILE* echoStream = nullptr;
std::atomic<bool> pagingOn{true};

bool isColourChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
int colourValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

std::string twoDigits(int n) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", n % 100);
    return buf;
}

bool logDiscarded(const std::string& p) { return p.empty() || p == "NUL"; }

// Appends bytes to the log in one open-write-close, so that other programs can
// read or rotate the file between prints.
bool appendToLog(const std::string& bytes) {
    std::string path;
    {
        std::lock_guard<std::mutex> lk(logMtx);
        path = logPath;
    }
    if (logDiscarded(path))
        return true;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const char* p = bytes.data();
    size_t n = bytes.size();
    bool ok = true;
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        p += w, n -= static_cast<size_t>(w);
    }
    ::close(fd);
    return ok;
}

// Writes text with its colour codes to the grid at the cursor; returns the text
// without the codes.
std::string writeColoured(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '`' && i + 1 < text.size() && isColourChar(text[i + 1])) {
            screenSetAttr((screenAttr() & 0x70) | colourValue(text[i + 1]));
            i++;
            continue;
        }
        screenPutChar(static_cast<uint8_t>(text[i]));
        plain += text[i];
    }
    return plain;
}

void selectLogWindow() {
    screenWindow(1, 2, screenWidth, logBottom);
    screenGotoXY(1, std::min<int>(logLine, logBottom - 1));
}

// Under the screen lock: draws the text in the log window; returns it without the
// colour codes.
std::string printLog(std::string_view text) {
    int cx, cy;
    screenCursorAbs(cx, cy);
    int wl, wt, wr, wb;
    screenGetWindow(wl, wt, wr, wb);
    selectLogWindow();
    logLine++;
    std::string plain = writeColoured(text);
    // The window and the cursor go back where the interrupted output had them.
    screenWindow(wl, wt, wr, wb);
    screenGotoXY(cx - wl + 1, cy - wt + 1);
    return plain;
}

// Without the screen lock: the log file may sit on a slow or stalled disk, and every
// other thread's output must go on meanwhile. A failure is shown once, until a
// write succeeds again.
void writeLogFile(const std::string& bytes) {
    if (appendToLog(bytes)) {
        logFailReported = false;
        return;
    }
    if (logFailReported.exchange(true))
        return;
    std::string path = consoleLogFile();
    ScreenLock lk(screenMutex());
    bool shown = screenCursorShown();
    screenShowCursor(false);
    printLog("`f" + TimeStamp() + " `4Can't write \"" + path + "\".\r\n");
    screenShowCursor(shown);
}

} // namespace

void consoleSetLayout(int cols, int rows) {
    screenWidth = cols;
    logBottom = 5;
    consoleRows = rows - 5;
    logLine = 1;
    consoleLine = 1;
}

void consoleSetLogFile(const std::string& path) {
    std::lock_guard<std::mutex> lk(logMtx);
    logPath = path.empty() ? "NUL" : path;
}

std::string consoleLogFile() {
    std::lock_guard<std::mutex> lk(logMtx);
    return logPath;
}

void consoleSetEcho(FILE* stream) { echoStream = stream; }

void selectConsoleWindow() {
    screenWindow(1, logBottom + 2, screenWidth, logBottom + consoleRows);
}

void placeConsoleCursor() {
    selectConsoleWindow();
    if (consoleLine > consoleRows - 2) {
        screenGotoXY(1, consoleRows - 2);
        screenWrite("\r\n");
    } else {
        screenGotoXY(1, consoleLine);
    }
}

void ConsolePrint(Target target, std::string_view text) {
    std::string logBytes;
    bool toLog = false;
    {
        ScreenLock lk(screenMutex());
        bool shown = screenCursorShown();
        screenShowCursor(false);
        switch (target) {
        case Target::Log: {
            std::string plain = printLog(text);
            if (echoStream)
                std::fputs(cp437ToUtf8(plain, true).c_str(), echoStream);
            logBytes = LogDatePrefix() + plain;
            toLog = true;
            break;
        }
        case Target::Console: {
            if (inputErase)
                inputErase();
            placeConsoleCursor();
            std::string plain = writeColoured(text);
            if (text.find("\r\n") != std::string_view::npos)
                consoleLine++;
            if (inputRedraw)
                inputRedraw();
            if (echoStream)
                std::fputs(cp437ToUtf8(plain, true).c_str(), echoStream);
            break;
        }
        case Target::Direct: {
            std::string plain = writeColoured(text);
            if (echoStream)
                std::fputs(cp437ToUtf8(plain, true).c_str(), echoStream);
            break;
        }
        }
        screenShowCursor(shown);
    }
    if (toLog)
        writeLogFile(logBytes);
}

std::string TimeStamp() {
    LocalTime t = clockNow();
    return twoDigits(t.hour) + ":" + twoDigits(t.minute);
}

std::string LogDatePrefix() {
    LocalTime t = clockNow();
    return twoDigits(t.year) + twoDigits(t.month) + twoDigits(t.day) + " ";
}

void WriteLogSeparator() {
    appendToLog(LogDatePrefix() + std::string(72, '-') + "\r\n");
}

bool OpenLogAtStart() {
    std::string path = consoleLogFile();
    if (!logDiscarded(path)) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Never cut: a log that exists but cannot be read (write-only) keeps its lines.
        if (fd < 0)
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    WriteLogSeparator();
    return true;
}

void consoleSetPaging(bool on) { pagingOn = on; }

int MorePause(int lineNumber) {
    int page = consoleRows - 2;
    if (!pagingOn || page <= 0 || lineNumber % page != 0)
        return 0;
    // The key typed at this prompt is its answer: the line editor on the main thread
    // must not take it when the prompt comes from a caller's chat line.
    KeyboardClaim claim;
    ConsolePrint(Target::Console, "`f--More--\r");
    int key = keyNone;
    while (key == keyNone && !quitFlag)
        key = keyboardGet(200);
    if (key >= 'a' && key <= 'z')
        key -= 32;
    return key < 0 || key > 255 ? 0 : key;
}

void ConsolePrintAnsi(std::string_view text) {
    AnsiState state;
    bool below;
    {
        ScreenLock lk(screenMutex());
        int cx, row;
        screenCursorAbs(cx, row);
        uint8_t attr = screenAttr();
        if (inputErase)
            inputErase();
        placeConsoleCursor();
        renderAnsiText(state, text);
        screenSetAttr(attr);
        int nx, ny;
        screenCursorAbs(nx, ny);
        below = ny > row;
    }
    if (below)
        ConsolePrint(Target::Console, "\r\n");
    ansiSoundBells(state);
}

void logLineF(std::string_view text) {
    std::string line = "`f" + TimeStamp();
    line += text;
    line += "\r\n";
    ConsolePrint(Target::Log, line);
}

void consoleSetExitHook(void (*hook)()) { exitHook = hook; }
void consoleSetInputRedraw(void (*redraw)()) { inputRedraw = redraw; }
void consoleSetInputErase(void (*erase)()) { inputErase = erase; }

// Prints the screen's rows down to the cursor, so the last messages stay in view
// after the program has ended (a PC screen kept them).
void dumpScreen() {
    ScreenLock lk(screenMutex());
    int cx, cy;
    screenCursorAbs(cx, cy);
    int last = cy;
    std::string row = screenRowText(cy);
    if (row.find_first_not_of(' ') == std::string::npos)
        last--;
    for (int r = 1; r <= last; r++) {
        std::string line = cp437ToUtf8(screenRowText(r));
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
    }
}

void ExitProgram(int code) {
    ConsolePrint(Target::Direct, "");
    if (exitHook)
        exitHook();
    else
        dumpScreen();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

void AbortProgram() { ExitProgram(1); }

std::string logSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) {
            out += '^';
            out += static_cast<char>(b ^ 0x40);
        } else {
            out += c;
        }
    }
    return out;
}
