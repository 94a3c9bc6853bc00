#include "common/console.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

#include "common/ansi.h"
#include "common/colourtext.h"
#include "common/logfile.h"
#include "common/services.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/beforewait.h"

// Every thread of a program prints through here (the robot's main, clock and
// polling threads; kxcfg3's main and title threads). What each item is guarded by:
namespace {

// Read and changed under the screen lock only (layoutNow copies it out).
ScreenLayout layout;

// The echo: set on the main thread before any other thread starts (kxcfg3 sets and
// clears it around its load, with no other thread printing) and only read
// afterwards, so it needs no lock.
FILE* echoStream = nullptr;
// The last console text left its row unfinished (the cursor is not at column 1):
// written under the screen lock, read without it, so an atomic.
std::atomic<bool> consoleRowOpen{false};

// The last log messages, for standard error after a stop that is not normal: the
// screen they were drawn on is gone by then, and the log file may be "NUL". Added
// to by any thread that logs, read by the one that stops; under lastLogMtx.
constexpr size_t lastLogLinesKept = 8;
std::mutex lastLogMtx;
std::deque<std::string> lastLog;

void keepLastLogLines(const std::string& plain) {
    std::lock_guard<std::mutex> lk(lastLogMtx);
    size_t start = 0;
    while (start < plain.size()) {
        size_t end = plain.find("\r\n", start);
        std::string line = plain.substr(start, end == std::string::npos ? end : end - start);
        if (line.find_first_not_of(' ') != std::string::npos)
            lastLog.push_back(line);
        if (lastLog.size() > lastLogLinesKept)
            lastLog.pop_front();
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
}
// The pager's switch and its stop predicate: set by the program (the main thread),
// read by whichever thread pages; atomics alone.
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
    screenWindow(1, 2, layout.width, layout.logBottom);
    screenGotoXY(1, std::min(layout.logLine, layout.logBottom - 1));
}

// Under the screen lock: draws the text in the log window; returns it without the
// colour codes. A text wider than the screen takes more rows, and the next one goes
// below the last of them.
std::string printLog(std::string_view text) {
    // The window, the cursor and the colour go back where the interrupted output had them.
    SavedScreen saved;
    selectLogWindow();
    std::string plain = writeColoured(text);
    layout.logLine = std::max(layout.logLine + 1, screenWhereY());
    return plain;
}

// While log lines are being lost, a mark on the title line says so: the one "Can't
// write" line scrolls away, the mark stays. The cells it covers and whether it shows are read
// and changed under the screen lock only, by whichever thread logs.
constexpr int lostMarkColumn = 64;  // free columns between the title and the clock
constexpr std::string_view lostMark = "LOG!";
ScreenCell markedCells[lostMark.size()];
bool markShown = false;

void showLostMark(bool on) {
    if (on == markShown)
        return;
    for (size_t i = 0; i < lostMark.size(); i++) {
        const int col = lostMarkColumn + static_cast<int>(i);
        if (on) {
            markedCells[i] = screenCell(col, 1);
            const auto red = static_cast<uint8_t>((markedCells[i].attr & 0x70) | 0x0C);
            screenSetCell(col, 1, ScreenCell{static_cast<uint8_t>(lostMark[i]), red});
        } else {
            screenSetCell(col, 1, markedCells[i]);
        }
    }
    markShown = on;
}

// The failure that the mark and the count belong to. Another log file starts with a
// clean record (tests change it; the program sets it once). Any thread that logs
// writes the file; these three are under lostMtx.
std::mutex lostMtx;
std::string lastPath;  // the file of the last write
bool failing = false;  // the last write to it failed
int lostLines = 0;     // messages it has not taken since it began to fail

// The program's copy of a log print (the journal), outside the screen lock.
void copyLogPrint(std::string_view print) {
    if (void (*copy)(std::string_view) = programServices().logCopy)
        copy(print);
}

// Since the program started, read by any thread (the status file's figures).
std::atomic<long> faultsLogged{0};
std::atomic<long> linesLostInAll{0};
constexpr std::string_view faultMark = "`4***";

// Without the screen lock: the log file may sit on a slow or stalled disk, and every
// other thread's output must go on meanwhile. A failure is shown once and marked
// until a write succeeds again, which then logs how many lines were lost. The
// print (with its colour codes) goes to the program's copy once the file has it.
void writeLogFile(const std::string& bytes, std::string_view print) {
    const std::string path = consoleLogFile();
    const bool written = appendLogFile(bytes);
    bool changed, began, ended;
    int lost;
    {
        std::lock_guard<std::mutex> lk(lostMtx);
        changed = path != lastPath;
        if (changed) {
            lastPath = path;
            failing = false;
            lostLines = 0;
        }
        began = !written && !failing;
        ended = written && failing;
        lost = lostLines;
        failing = !written;
        lostLines = written ? 0 : lostLines + 1;
    }
    copyLogPrint(print);
    if (!written)
        linesLostInAll++;
    if (!changed && !began && !ended && written)
        return;
    const std::string cantWrite =
        began ? logLineText(" `4Can't write \"" + path + "\".") : std::string();
    {
        ScreenLock lk(screenMutex());
        if (changed)
            showLostMark(false);
        showLostMark(!written);
        if (began) {
            bool shown = screenCursorShown();
            screenShowCursor(false);
            printLog(cantWrite);
            screenShowCursor(shown);
        }
    }
    // The file cannot take it, the copy can: there it matters most.
    if (began)
        copyLogPrint(cantWrite);
    if (ended)
        logLineF(" `4" + std::to_string(lost) + " log line" + (lost == 1 ? "" : "s") +
                 " could not be written to \"" + path + "\".");
}

}  // namespace

ScreenLayout& screenLayout() { return layout; }

ScreenLayout layoutNow() {
    ScreenLock lk(screenMutex());
    return layout;
}

void consoleSetLayout(const ScreenLayout& l) {
    ScreenLock lk(screenMutex());
    layout = l;
}

void consoleSetEcho(FILE* stream) { echoStream = stream; }

LogFigures consoleLogFigures() { return {faultsLogged.load(), linesLostInAll.load()}; }

void selectConsoleWindow() {
    ScreenLock lk(screenMutex());
    screenWindow(1, layout.logBottom + 2, layout.width, layout.logBottom + layout.consoleRows);
}

void placeConsoleCursor() {
    ScreenLock lk(screenMutex());
    selectConsoleWindow();
    if (layout.consoleLine > layout.consoleRows - 2) {
        screenGotoXY(1, layout.consoleRows - 2);
        screenWrite("\r\n");
    } else {
        screenGotoXY(1, layout.consoleLine);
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
            keepLastLogLines(plain);
            if (text.find(faultMark) != std::string_view::npos)
                faultsLogged++;
            break;
        }
        case Target::Console: {
            if (void (*erase)() = programServices().inputErase)
                erase();
            placeConsoleCursor();
            std::string plain = writeColoured(text);
            // A text that wrapped or held several lines took that many rows:
            // the next one starts below the last, never over it.
            if (text.find("\r\n") != std::string_view::npos)
                layout.consoleLine = std::max(layout.consoleLine + 1, screenWhereY());
            consoleRowOpen = screenWhereX() != 1;
            if (void (*redraw)() = programServices().inputRedraw)
                redraw();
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
        writeLogFile(logBytes, text);
}

void consoleSetPaging(bool on) { pagingOn = on; }

int MorePause(int lineNumber) {
    // Asked after every line of a listing: with paging off, before any lock.
    if (!pagingOn)
        return 0;
    int page = layoutNow().consoleRows - 2;
    if (page <= 0 || lineNumber % page != 0)
        return 0;
    // The key typed at this prompt is its answer: the line editor on the main thread
    // must not take it when the prompt comes from a caller's chat line.
    KeyboardClaim claim;
    beforeWait();
    ConsolePrint(Target::Console, "`f--More--\r");
    // Asleep until a key or a nudge (a quit nudges), so that a page left waiting
    // does not keep the robot awake. The count is read before the stop is asked.
    auto stopped = [] {
        bool (*stop)() = programServices().pagerStop;
        return stop && stop();
    };
    int key = keyNone;
    for (unsigned nudges = keyboardNudges(); key == keyNone && !stopped();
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
        if (void (*erase)() = programServices().inputErase)
            erase();
        placeConsoleCursor();
        renderAnsiText(state, text);
        screenSetAttr(attr);
        int nx, ny;
        screenCursorAbs(nx, ny);
        below = ny > row;
        consoleRowOpen = screenWhereX() != 1;
    }
    if (below)
        ConsolePrint(Target::Console, "\r\n");
    ansiSoundBells(state);
}

std::string logLineText(std::string_view text, char timeColour) {
    std::string line = {'`', timeColour};
    line += TimeStamp();
    line += text;
    line += "\r\n";
    return line;
}

void logLineF(std::string_view text, char timeColour) {
    ConsolePrint(Target::Log, logLineText(text, timeColour));
}


void consoleEndRow() {
    if (consoleRowOpen)
        ConsolePrint(Target::Console, "\r\n");
}

std::vector<std::string> consoleLastLogLines() {
    std::lock_guard<std::mutex> lk(lastLogMtx);
    return {lastLog.begin(), lastLog.end()};
}

void consoleForgetLastLogLines() {
    std::lock_guard<std::mutex> lk(lastLogMtx);
    lastLog.clear();
}
