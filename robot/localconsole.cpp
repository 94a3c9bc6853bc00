#include "robot/localconsole.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "common/colourtext.h"
#include "common/config.h"
#include "common/datafile.h"
#include "common/lineeditor.h"
#include "common/console.h"
#include "common/convert.h"
#include "platform/asciitext.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "robot/commandset.h"
#include "robot/moon.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/services.h"
#include "robot/state.h"
#include "platform/beforewait.h"

// The line editor and its input rows.
//
// Invariants:
//  1. The input stands where the next console text would go: on row consoleLine
//     (and the row below while the wrap flag is set) until the output reaches the
//     window's foot, and from then on on its last row (or last two rows), with the
//     output scrolling above it. Only the active editor (the innermost
//     readConsoleLine) draws on the input rows.
//  2. The active editor's state and what the input rows show (drawnRows) are read by
//     the redraw hook on any thread that prints to the console, so both change only
//     under the screen lock. The history, the idle flag's changes and the random
//     draw belong to the main thread.
//  3. The input rows show the prompt in its colours, then the line; the cursor
//     stands at prompt end column + cursor index, counted on from the first input
//     row. Anything else that draws over them is repaired at the next poll.
//  4. A console print first erases the input (its rows blank, a second row given
//     back to the output), so the print finds the window as it would be without
//     the editor; once the print has ended a line the input takes its rows again
//     (the output moving up one for a second row when the window is full). After a
//     print that left a line unfinished ("--More--") the input stays hidden until
//     a line is ended or a key comes, so the unfinished line stays readable.
//  5. A finished line (Enter, or Ctrl-Z throwing it away) leaves the input rows and
//     is written into the output like any console text, so the next prompt starts
//     on a clean row.

namespace {

// Where typed lines and events' commands go (RobotServices::consoleLines).
void dispatchTo(const std::string& message) {
    if (const auto dispatch = robotConsoleLines())
        dispatch(message);
}

constexpr int32_t nodeRefreshSeconds = 110;  // the robot's node record goes stale after this
constexpr uint8_t plainAttr = 0x07;

// Main thread.
LineHistory history;
// Written by the main thread, read by tests.
std::atomic<bool> idleMode{false};

// Guarded by the screen lock.
LineEditor* activeEditor = nullptr;  // the editor that owns the input rows
int drawnRows = 0;                   // input rows on screen now: 0, 1 or 2
int drawnFirst = 0;                  // the window row of the first of them
bool drawnAtFoot = false;            // drawn at the window's foot, the output above
bool inputHidden = false;            // erased for a print that has not ended its line
int hiddenAtLine = 0;                // consoleLine when that print began

// --- geometry of the console window (window coordinates, rows from 1)

// Under the screen lock, as the layout is.
int windowRows() { return screenLayout().consoleRows - 1; }
int windowTop() { return screenLayout().logBottom + 2; }
bool outputFull() { return screenLayout().consoleLine > screenLayout().consoleRows - 2; }
int inputRowsOf(const LineEditor& ed) {
    return std::min(ed.wrapped ? 2 : 1, std::max(1, windowRows()));
}

// The input rows' cells: the prompt in its colours, the line in the colour the
// prompt ends with, blanks after them.
std::vector<ScreenCell> inputCells(const LineEditor& ed, int rows) {
    std::vector<ScreenCell> cells(static_cast<size_t>(rows * ed.width), ScreenCell{' ', plainAttr});
    size_t pos = 0;
    auto put = [&](uint8_t c, uint8_t a) {
        if (pos < cells.size())
            cells[pos++] = ScreenCell{c, a};
    };
    uint8_t attr = walkColourText(ed.prompt, plainAttr, put);
    for (char c : ed.line)
        put(static_cast<uint8_t>(c), attr);
    return cells;
}

bool rowShows(int windowRow, const ScreenCell* cells, int width) {
    for (int c = 0; c < width; c++)
        if (screenCell(c + 1, windowTop() + windowRow - 1) != cells[c])
            return false;
    return true;
}

// Writes the cells that differ, so that an unchanged row does not go out again.
void showRow(int windowRow, const ScreenCell* cells, int width) {
    for (int c = 0; c < width; c++)
        if (screenCell(c + 1, windowTop() + windowRow - 1) != cells[c])
            screenSetCell(c + 1, windowTop() + windowRow - 1, cells[c]);
}

void blankRows(int from, int to) {
    for (int r = std::max(1, from); r <= to; r++)
        for (int c = 1; c <= screenLayout().width; c++)
            screenSetCell(c, windowTop() + r - 1, ScreenCell{' ', plainAttr});
}

// The window row of the input's first row: under the output, or at the foot of a
// full window.
int inputFirstRow(int rows) {
    return outputFull() ? windowRows() - rows + 1 : std::max(1, screenLayout().consoleLine);
}

void cursorPlace(const LineEditor& ed, int rows, int& col, int& row) {
    int offset = ed.promptEnd - 1 + ed.cursor;
    row = std::min(windowRows(), inputFirstRow(rows) + offset / ed.width);
    col = offset % ed.width + 1;
}

// Gives the input `rows` rows where the next console text would go. At the foot of
// a full window a second row is taken from the output (which moves up one) and
// given back (the output moves down again).
void setInputRows(int rows) {
    const int w = windowRows();
    if (drawnRows > 0)
        blankRows(drawnFirst, drawnFirst + drawnRows - 1);
    if (drawnRows == 2 && drawnAtFoot) {
        screenGotoXY(1, 1);
        screenInsertLine();
    }
    drawnAtFoot = rows > 0 && outputFull();
    if (rows == 2 && drawnAtFoot) {
        blankRows(w, w);
        screenScrollUp();
    }
    drawnRows = rows;
    drawnFirst = rows > 0 ? inputFirstRow(rows) : 0;
}

// Draws the active editor's input rows and puts the cursor in its place. Under the
// screen lock.
void drawInput() {
    if (!activeEditor)
        return;
    LineEditor& ed = *activeEditor;
    ed.width = std::max(1, screenLayout().width);  // the terminal may have been resized
    selectConsoleWindow();
    const int rows = inputRowsOf(ed);
    const std::vector<ScreenCell> cells = inputCells(ed, rows);
    if (rows != drawnRows || inputFirstRow(rows) != drawnFirst)
        setInputRows(rows);
    const int first = drawnFirst;
    for (int r = 0; r < rows; r++)
        showRow(first + r, cells.data() + static_cast<size_t>(r * ed.width), ed.width);
    int col, row;
    cursorPlace(ed, rows, col, row);
    screenGotoXY(col, row);
    inputHidden = false;
}

// True when the input rows, the window and the cursor are as the editor left them.
bool inputIntact() {
    if (!activeEditor)
        return true;
    const LineEditor& ed = *activeEditor;
    const int rows = inputRowsOf(ed);
    if (ed.width != screenLayout().width || rows != drawnRows || inputFirstRow(rows) != drawnFirst)
        return false;
    const std::vector<ScreenCell> cells = inputCells(ed, rows);
    const int first = drawnFirst;
    for (int r = 0; r < rows; r++)
        if (!rowShows(first + r, cells.data() + static_cast<size_t>(r * ed.width), ed.width))
            return false;
    int wl, wt, wr, wb, cx, cy, col, row;
    screenGetWindow(wl, wt, wr, wb);
    screenCursorAbs(cx, cy);
    cursorPlace(ed, rows, col, row);
    return wt == windowTop() && wb == windowTop() + windowRows() - 1 && cx == col &&
           cy == windowTop() + row - 1;
}

// Clears the input rows and gives the second one back. Under the screen lock.
void releaseInputRows() {
    selectConsoleWindow();
    setInputRows(0);
}

}  // namespace

void consoleInputErase() {
    if (!activeEditor || inputHidden)
        return;
    releaseInputRows();
    inputHidden = true;
    hiddenAtLine = screenLayout().consoleLine;
}

void consoleInputRedraw() {
    if (!activeEditor || (inputHidden && screenLayout().consoleLine == hiddenAtLine))
        return;
    drawInput();
}

namespace {

// Writes a finished input line into the output where the next console text goes.
// Under the screen lock, with no input rows shown.
void echoInput(const LineEditor& ed) {
    const int shown = ed.promptEnd - 1 + static_cast<int>(ed.line.size());
    const int rows = std::max(1, (shown + ed.width - 1) / ed.width);
    // A line that would reach the input row goes the scrolling way instead, so that
    // the next prompt does not cover its end.
    ScreenLayout& l = screenLayout();
    if (!outputFull() && l.consoleLine + rows - 1 > l.consoleRows - 2)
        l.consoleLine = l.consoleRows - 1;
    const uint8_t attrBefore = screenAttr();
    placeConsoleCursor();
    uint8_t attr = walkColourText(ed.prompt, plainAttr, [](uint8_t c, uint8_t a) {
        screenSetAttr(a);
        screenPutChar(c);
    });
    screenSetAttr(attr);
    for (char c : ed.line)
        screenPutChar(static_cast<uint8_t>(c));
    if (shown == 0 || screenWhereX() != 1)
        screenWrite("\r\n");
    screenSetAttr(attrBefore);
    l.consoleLine += rows;
}

// Before the input of a new line: the robot's node record is refreshed when no key
// came for a while, so that BBBS shows the robot on line again.
void refreshNodeAfterPause() {
    if (!cfg.hideLocalUsers && UnixNow() - timeOfLastKey > nodeRefreshSeconds)
        setRobotNodeStatus(1);
}

// --- waiting for a key

// The console looks at the moon's age at least this often; nothing else it does is
// due while no key and no nudge comes.
constexpr int64_t longestSleepMs = 60000;

// Until consoleIdleCheck would switch to idle mode: the last key more than
// consoleIdleSeconds old, by the clock's seconds.
int64_t msUntilIdleSwitch() {
    if (idleMode)
        return longestSleepMs;
    const int64_t secondsLeft = int64_t{timeOfLastKey} + consoleIdleSeconds + 1 - UnixNow();
    return secondsLeft * 1000 - clockNow().millis + 1;
}

// Under the screen lock: any change to the input rows from now on wakes the wait, so
// that what another thread draws over them is repaired at once.
void watchInputRows() {
    const int first = windowTop() + drawnFirst - 1;
    screenWatchRows(first, first + drawnRows - 1, keyboardNudge);
}

// Waits for a key; keyNone when the quit flag ends the wait. Between keys the
// console sleeps until something needs it: a nudge (a command an event handed over,
// the quit flag, the clock set), a change on its input rows, the idle switch, or the
// full-moon effect. At each wake it repairs the input rows, dispatches a command
// an event handed over, and switches to idle mode when the SysOp has gone.
int waitForKey() {
    // The start screen is whole once the console waits: it goes out in one frame.
    terminalReleaseFrames();
    int seenLine = layoutNow().consoleLine;
    int64_t sleepMs = 0;  // the first pass looks at once
    unsigned nudges = keyboardNudges();
    for (;;) {
        int key = keyboardGetOrNudge(static_cast<int>(sleepMs), nudges);
        // Read before the looks below: a nudge that comes during them ends the next wait.
        nudges = keyboardNudges();
        {
            ScreenLock lk(screenMutex());
            // A data file's "WAIT!" over the input stays until its wait erases it;
            // the input is repaired then.
            if (!dataFileWaitShown()) {
                const int line = screenLayout().consoleLine;
                if (!inputHidden && (line != seenLine || !inputIntact()))
                    drawInput();
                seenLine = line;
            }
            watchInputRows();
        }
        if (quitFlag)
            return keyNone;
        if (key != keyNone)
            return key;
        std::string pending = takePendingCommand();
        if (!pending.empty())
            dispatchTo(pending);
        consoleIdleCheck();
        int64_t untilMoon = moonNightDuty(keyboardPollMs);
        sleepMs = std::clamp<int64_t>(
            std::min(untilMoon < 0 ? longestSleepMs : untilMoon, msUntilIdleSwitch()), 1,
            longestSleepMs);
    }
}

// Ends an input: its rows are cleared, the line (unless the input was given up) is
// written into the output, and the editor it interrupted takes the rows again.
void finishInput(LineEditor* outer, const LineEditor* echoed) {
    ScreenLock lk(screenMutex());
    releaseInputRows();
    if (echoed)
        echoInput(*echoed);
    activeEditor = outer;
    drawInput();
}

}  // namespace

// --- the loop

LineHistory& consoleHistory() { return history; }
bool consoleIdle() { return idleMode; }

void consoleIdleCheck() {
    if (!idleMode && UnixNow() - timeOfLastKey > consoleIdleSeconds) {
        keyboardPollMs = cfg.kbdPollIdleMs;
        idleMode = true;
    }
}

void consoleKeyArrived() {
    timeOfLastKey = UnixNow();
    if (idleMode) {
        // The record first: whoever sees the console awake may rely on it.
        if (!cfg.hideLocalUsers)
            setRobotNodeStatus(1);
        keyboardPollMs = cfg.kbdPollNormalMs;
        idleMode = false;
    }
    resetChatLineCounter();
}

std::string readConsoleLine(const std::string& prompt) {
    beforeWait();
    LineEditor ed = lineEditorFor(prompt, layoutNow().width);
    LineEditor* outer;
    {
        ScreenLock lk(screenMutex());
        outer = activeEditor;
        releaseInputRows();
        activeEditor = &ed;
        drawInput();
    }
    refreshNodeAfterPause();
    for (;;) {
        int key = waitForKey();
        if (key == keyNone) {
            finishInput(outer, nullptr);
            return std::string();
        }
        consoleKeyArrived();
        // The copy under the lock too: a resize on the terminal thread sets the width.
        ScreenLock lk(screenMutex());
        const LineEditor before = ed;
        EditorResult result = lineEditorKey(ed, key, history, enabledCommands);
        if (result == EditorResult::Enter)
            break;
        if (result == EditorResult::Cleared) {
            releaseInputRows();
            echoInput(before);
        }
        drawInput();
    }
    historyAdd(history, ed.line);
    finishInput(outer, &ed);
    return std::string(trimSpaces(ed.line));
}

void withConsoleInputAside(const std::function<void()>& change) {
    ScreenLock lk(screenMutex());
    const bool shown = activeEditor && !inputHidden;
    if (shown)
        releaseInputRows();
    const int lineBefore = screenLayout().consoleLine;
    change();
    // A print that left its line open keeps the input hidden, wherever its row went.
    hiddenAtLine += screenLayout().consoleLine - lineBefore;
    if (shown)
        drawInput();
}

void runConsole() {
    {
        ScreenLock lk(screenMutex());
        selectConsoleWindow();
        screenGotoXY(1, 1);
    }
    while (!quitFlag) {
        std::string line = readConsoleLine(consolePrompt);
        if (line.empty() || quitFlag)
            continue;
        // The linked node sees every typed line, QUIT included.
        if (consoleLinkNode != 0)
            sendNodeMessage(consoleLinkNode, replyPrefix() + line);
        if (UpperCase(line) == "QUIT")
            requestQuit();
        else
            dispatchTo(std::string(1, static_cast<char>(cfg.robotNode)) + line);
    }
}
