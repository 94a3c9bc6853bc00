#include "robot/layout.h"

#include <algorithm>
#include <string>

#include "common/convert.h"
#include "common/infobar.h"
#include "platform/screen.h"
#include "robot/localconsole.h"

namespace {

constexpr int startLogBottom = 5;
constexpr int minLogBottom = 2;
constexpr uint8_t greyOnBlack = colLightGrey;

// Under the screen lock, with the whole screen as window: deletes n rows at `row`,
// each pulling the rows below it up and a blank one in at the bottom.
void deleteRows(int row, int n) {
    for (int i = 0; i < n; i++) {
        screenGotoXY(1, row);
        screenDeleteLine();
    }
}

void selectWholeScreen(const ScreenLayout& l) {
    screenWindow(1, 1, l.width, l.logBottom + l.consoleRows);
}

// Deletes the rows the log window gives up; the bar and the console move up.
void shrinkLogWindow(const ScreenLayout& l, const LogShrink& s) {
    deleteRows(l.logLine + 1, s.emptyRows);  // the first row below the last log message
    deleteRows(2, s.oldestRows);
}

// Moves the bar up by d rows: empty log rows go first, then the oldest log lines.
void moveUp(ScreenLayout& l, int d) {
    shrinkLogWindow(l, logShrinkFor(l, d));
    l.logBottom -= d;
    l.consoleRows += d;
}

// Moves the bar down by d rows: the oldest console lines make room first, so that
// the newest ones stay in the smaller console window.
void moveDown(ScreenLayout& l, int d) {
    // One row more than the text needs: the reply to the move goes there.
    const int drop = consoleRowsToDrop(l, l.consoleRows - d - 1);
    // Past the window's last text row the counter only says "full".
    l.consoleLine = std::min(l.consoleLine, l.consoleRows - 1) - drop;
    deleteRows(l.logBottom + 2, drop);
    for (int i = 0; i < d; i++) {
        screenGotoXY(1, l.logBottom);
        screenInsertLine();
    }
    // A full window has scrolled its newest line to its last row but one: the next
    // message goes on the row below it, now the first of the rows that came in,
    // rather than where the count of messages would put it in the taller window.
    l.logLine = std::min(l.logLine, l.logBottom - 1);
    l.logBottom += d;
    l.consoleRows -= d;
}

// The cursor (absolute col, row before the relayout) keeps its place in the console
// window's text, which gave up `dropped` rows at its top: output that goes on at the
// cursor (the rest of a listed line) goes on where it was.
void keepCursorInConsole(const ScreenLayout& before, int col, int row, int dropped) {
    const ScreenLayout& l = screenLayout();
    const int inWindow = row - (before.logBottom + 2) + 1 - dropped;
    selectConsoleWindow();
    screenGotoXY(std::clamp(col, 1, l.width), std::clamp(inWindow, 1, l.consoleRows - 1));
}

}  // namespace

ScreenLayout startLayout(int cols, int rows) {
    return ScreenLayout{.width = cols,
                        .logBottom = startLogBottom,
                        .consoleRows = rows - startLogBottom,
                        .logLine = 1,
                        .consoleLine = 1};
}

LogShrink logShrinkFor(const ScreenLayout& l, int d) {
    const int empty = std::clamp(l.logBottom - 1 - l.logLine, 0, std::max(d, 0));
    return LogShrink{empty, std::max(d, 0) - empty};
}

int consoleRowsToDrop(const ScreenLayout& l, int rows) {
    return std::max(0, std::min(l.consoleLine, l.consoleRows - 1) - (rows - 1));
}

Relayout planRelayout(const ScreenLayout& old, int cols, int rows) {
    Relayout p;
    ScreenLayout l = old;
    // The next console text goes right below the last one, also in a taller window.
    l.consoleLine = std::min(l.consoleLine, l.consoleRows - 1);
    const int logBottom = std::max(minLogBottom, std::min(old.logBottom, rows - minConsoleRows));
    if (logBottom < old.logBottom) {
        const int d = old.logBottom - logBottom;
        p.log = logShrinkFor(l, d);
        l.logBottom -= d;
        l.consoleRows += d;
    }
    p.consoleDropped = consoleRowsToDrop(l, rows - l.logBottom);
    l.consoleLine -= p.consoleDropped;
    l.consoleRows = rows - l.logBottom;
    l.width = cols;
    p.layout = l;
    return p;
}

void relayoutScreen(int cols, int rows) {
    ScreenLock lk(screenMutex());
    withConsoleInputAside([&] {
        ScreenLayout& l = screenLayout();
        const ScreenLayout before = l;
        const Relayout p = planRelayout(before, cols, rows);
        int col, row;
        screenCursorAbs(col, row);
        const uint8_t attr = screenAttr();
        selectWholeScreen(before);
        screenSetAttr(greyOnBlack);  // the rows that enter are blank log or console rows
        shrinkLogWindow(before, p.log);
        deleteRows(p.layout.logBottom + 2, p.consoleDropped);
        screenResize(cols, rows);
        l = p.layout;
        if (cols > before.width)
            widenFrameRows(before.width + 1);
        screenSetAttr(attr);
        keepCursorInConsole(before, col, row, p.consoleDropped);
    });
}

void MoveInfobar(std::string_view argument) {
    std::string answer(argument);
    if (answer.find_first_not_of(' ') == std::string::npos) {
        answer = readConsoleLine("`fNew centerpos: ");
        if (answer.find_first_not_of(' ') == std::string::npos)
            return;
    }
    // A number too big for 32 bits is refused as a bad position, like any other
    // row off the screen.
    const DecimalScan scan = ScanDecimal(answer, {.trailingBlanks = true});
    const long long n = scan.value;
    if (!scan.ok) {
        ConsolePrint(Target::Console, "`fInvalid number.\r\n");
        return;
    }
    ScreenLock lk(screenMutex());
    ScreenLayout& l = screenLayout();
    const int bar = l.logBottom + 1;
    if (n < 3 || n > l.logBottom + l.consoleRows - 2) {
        ConsolePrint(Target::Console, "`fBad position.\r\n");
        return;
    }
    const uint8_t attr = screenAttr();
    selectWholeScreen(l);
    screenSetAttr(greyOnBlack);  // the rows that enter are blank log or console rows
    if (n < bar)
        moveUp(l, bar - static_cast<int>(n));
    else if (n > bar)
        moveDown(l, static_cast<int>(n) - bar);
    screenSetAttr(attr);
    selectConsoleWindow();
    ConsolePrint(Target::Console, "`fInfobar moved.\r\n");
}
