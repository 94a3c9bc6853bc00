#include "common/console.h"

#include <cstdio>
#include <mutex>

#include "common/ansi.h"
#include "common/colourtext.h"
#include "common/logfile.h"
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

std::atomic<bool> logFailReported{false};
void (*inputRedraw)() = nullptr;
void (*inputErase)() = nullptr;
FILE* echoStream = nullptr;
std::atomic<bool> pagingOn{true};

// Writes text with its colour codes to the grid at the cursor; returns the text
// without the codes.
std::string writeColoured(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    // Runs of one colour go to the grid in one write: a listing prints millions of
    // characters, and one lock for each would cost more than the drawing.
    uint8_t runAttr = screenAttr();
    size_t runStart = 0;
    auto flush = [&] {
        if (plain.size() == runStart)
            return;
        if (runAttr != screenAttr())
            screenSetAttr(runAttr);
        screenWrite(std::string_view(plain).substr(runStart));
        runStart = plain.size();
    };
    uint8_t attr = walkColourText(text, runAttr, [&](uint8_t c, uint8_t a) {
        if (a != runAttr) {
            flush();
            runAttr = a;
        }
        plain += static_cast<char>(c);
    });
    flush();
    screenSetAttr(attr);
    return plain;
}

void selectLogWindow() {
    screenWindow(1, 2, screenWidth, logBottom);
    screenGotoXY(1, std::min<int>(logLine, logBottom - 1));
}

// Under the screen lock: draws the text in the log window; returns it without the
// colour codes.
std::string printLog(std::string_view text) {
    // The window, the cursor and the colour go back where the interrupted output had them.
    SavedScreen saved;
    selectLogWindow();
    logLine++;
    return writeColoured(text);
}

// Without the screen lock: the log file may sit on a slow or stalled disk, and every
// other thread's output must go on meanwhile. A failure is shown once, until a
// write succeeds again.
void writeLogFile(const std::string& bytes) {
    if (appendLogFile(bytes)) {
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

void consoleSetPaging(bool on) { pagingOn = on; }

int MorePause(int lineNumber) {
    int page = consoleRows - 2;
    if (!pagingOn || page <= 0 || lineNumber % page != 0)
        return 0;
    // The key typed at this prompt is its answer: the line editor on the main thread
    // must not take it when the prompt comes from a caller's chat line.
    KeyboardClaim claim;
    ConsolePrint(Target::Console, "`f--More--\r");
    // Asleep until a key or a nudge (the quit flag nudges), so that a page left
    // waiting does not keep the robot awake. The count is read before the flag.
    int key = keyNone;
    for (unsigned nudges = keyboardNudges(); key == keyNone && !quitFlag;
         nudges = keyboardNudges())
        key = keyboardGetOrNudge(-1, nudges);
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

void consoleSetInputRedraw(void (*redraw)()) { inputRedraw = redraw; }
void consoleSetInputErase(void (*erase)()) { inputErase = erase; }
