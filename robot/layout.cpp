#include "robot/layout.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

#include "common/convert.h"
#include "common/infobar.h"
#include "common/startdir.h"
#include "platform/files.h"
#include "platform/replace.h"
#include "platform/screen.h"
#include "robot/localconsole.h"
#include "robot/nodepanel.h"

namespace {

constexpr int classicRows = 25;
constexpr int classicBarRow = 6;
constexpr int minBarRow = 3;
constexpr uint8_t greyOnBlack = colLightGrey;
constexpr const char* keptBarFile = "ambro.bar";
constexpr long long maxKeptShift = 1000;

// The SysOp's kept shift of the bar from its usual row (ambro.bar), read once at
// start on the main thread before the terminal thread lays the screen out.
std::atomic<int> keptShift{0};

// Under the screen lock, with the whole screen as window: deletes n rows at `row`,
// each pulling the rows below it up and a blank one in at the bottom.
void deleteRows(int row, int n) {
    for (int i = 0; i < n; i++) {
        screenGotoXY(1, row);
        screenDeleteLine();
    }
}

void selectWholeScreen() { screenWindow(1, 1, screenCols(), screenRows()); }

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

// Inserts d blank rows at the log window's last row: the bar and the console window
// move down with everything below them.
void insertLogRows(int logBottom, int d) {
    for (int i = 0; i < d; i++) {
        screenGotoXY(1, logBottom);
        screenInsertLine();
    }
}

// Moves the bar down by d rows: the oldest console lines make room first, so that
// the newest ones stay in the smaller console window.
void moveDown(ScreenLayout& l, int d) {
    // One row more than the text needs: the reply to the move goes there.
    const int drop = consoleRowsToDrop(l, l.consoleRows - d - 1);
    // Past the window's last text row the counter only says "full".
    l.consoleLine = std::min(l.consoleLine, l.consoleRows - 1) - drop;
    deleteRows(l.logBottom + 2, drop);
    insertLogRows(l.logBottom, d);
    // A full window has scrolled its newest line to its last row but one: the next
    // message goes on the row below it, now the first of the rows that came in,
    // rather than where the count of messages would put it in the taller window.
    l.logLine = std::min(l.logLine, l.logBottom - 1);
    l.logBottom += d;
    l.consoleRows -= d;
}

// The text areas' cells that a narrower node panel (or none) gives back: blank, so
// that nothing of the panel stays beside the console's text.
void clearFreedColumns(int oldWidth) {
    const ScreenLayout& l = screenLayout();
    for (int row = 2; row <= screenRows(); row++)
        if (row != l.logBottom + 1)
            for (int col = oldWidth + 1; col <= l.width; col++)
                screenSetCell(col, row, ScreenCell{' ', greyOnBlack});
}

std::string keptBarPath() { return resolveOwnFile(keptBarFile); }

// "KEEP" (in any case) as the argument's last word: taken off, and true.
bool takeKeepWord(std::string& argument) {
    const size_t end = argument.find_last_not_of(' ');
    if (end == std::string::npos)
        return false;
    const size_t space = argument.find_last_of(' ', end);
    const size_t start = space == std::string::npos ? 0 : space + 1;
    std::string word = argument.substr(start, end + 1 - start);
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word != "KEEP")
        return false;
    argument.resize(start);
    return true;
}

// Writes the bar's shift for the next starts; a shift of nothing needs no file.
bool keepBarShift(int shift) {
    const std::string path = keptBarPath();
    if (shift == 0)
        return !fileExists(path) || std::remove(path.c_str()) == 0;
    return writeFileAtomic(path, std::to_string(shift) + "\n");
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

int usualBarRow(int rows) { return classicBarRow + std::max(0, rows - classicRows) / 3; }

int barRowFor(int rows, int shift) {
    return std::max(minBarRow, std::min(usualBarRow(rows) + shift, rows - minConsoleRows + 1));
}

int textColumns(int cols) { return cols - nodePanelColumns(cols); }

ScreenLayout startLayout(int cols, int rows) {
    const int logBottom = barRowFor(rows, keptShift) - 1;
    return ScreenLayout{.width = textColumns(cols),
                        .logBottom = logBottom,
                        .consoleRows = rows - logBottom,
                        .logLine = 1,
                        .consoleLine = 1};
}

ScreenLayout batchLayout(int cols, int rows) {
    ScreenLayout l = startLayout(cols, rows);
    l.width = cols;
    return l;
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
    // The bar keeps its distance from its usual row, as far as the new rows allow.
    const int shift = old.logBottom + 1 - usualBarRow(old.logBottom + old.consoleRows);
    const int logBottom = barRowFor(rows, shift) - 1;
    if (logBottom < old.logBottom) {
        const int d = old.logBottom - logBottom;
        p.log = logShrinkFor(l, d);
        l.logBottom -= d;
        l.consoleRows += d;
    }
    p.consoleDropped = consoleRowsToDrop(l, rows - logBottom);
    l.consoleLine -= p.consoleDropped;
    if (logBottom > l.logBottom) {
        p.barDown = logBottom - l.logBottom;
        // As a move down: the next message goes right under the newest.
        l.logLine = std::min(l.logLine, l.logBottom - 1);
        l.logBottom = logBottom;
    }
    l.consoleRows = rows - l.logBottom;
    l.width = textColumns(cols);
    p.layout = l;
    return p;
}

void relayoutScreen(int cols, int rows) {
    ScreenLock lk(screenMutex());
    withConsoleInputAside([&] {
        ScreenLayout& l = screenLayout();
        const ScreenLayout before = l;
        const int oldCols = screenCols();
        const Relayout p = planRelayout(before, cols, rows);
        int col, row;
        screenCursorAbs(col, row);
        const uint8_t attr = screenAttr();
        selectWholeScreen();
        screenSetAttr(greyOnBlack);  // the rows that enter are blank log or console rows
        shrinkLogWindow(before, p.log);
        // The bar's row until the move down below.
        const int logBottom = p.layout.logBottom - p.barDown;
        deleteRows(logBottom + 2, p.consoleDropped);
        screenResize(cols, rows);
        selectWholeScreen();
        insertLogRows(logBottom, p.barDown);
        l = p.layout;
        frameRowsToWidth(oldCols);
        if (l.width > before.width)
            clearFreedColumns(before.width);
        screenSetAttr(attr);
        nodePanelDraw();
        keepCursorInConsole(before, col, row, p.consoleDropped);
    });
}

bool loadKeptBarPlace() {
    const std::string path = keptBarPath();
    std::string text;
    if (!fileExists(path))
        return true;
    if (!readWholeFile(path, text))
        return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const bool negative = !text.empty() && text[0] == '-';
    const DecimalScan scan = ScanDecimal(std::string_view(text).substr(negative ? 1 : 0), {});
    if (!scan.ok || scan.value < 0 || scan.value > maxKeptShift)
        return false;
    keptShift = static_cast<int>(negative ? -scan.value : scan.value);
    return true;
}

std::string keptBarFileName() { return keptBarFile; }

void MoveInfobar(std::string_view argument) {
    std::string answer(argument);
    const bool keep = takeKeepWord(answer);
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
    int shift;
    {
        ScreenLock lk(screenMutex());
        ScreenLayout& l = screenLayout();
        const int bar = l.logBottom + 1;
        if (n < 3 || n > l.logBottom + l.consoleRows - 2) {
            ConsolePrint(Target::Console, "`fBad position.\r\n");
            return;
        }
        const uint8_t attr = screenAttr();
        selectWholeScreen();
        screenSetAttr(greyOnBlack);  // the rows that enter are blank log or console rows
        if (n < bar)
            moveUp(l, bar - static_cast<int>(n));
        else if (n > bar)
            moveDown(l, static_cast<int>(n) - bar);
        screenSetAttr(attr);
        nodePanelDraw();
        selectConsoleWindow();
        ConsolePrint(Target::Console, "`fInfobar moved.\r\n");
        shift = static_cast<int>(n) - usualBarRow(l.logBottom + l.consoleRows);
    }
    // The file is written outside the screen lock: a slow disk must not stop the
    // other threads' output.
    if (!keep)
        return;
    if (keepBarShift(shift)) {
        keptShift = shift;
        ConsolePrint(Target::Console, "`fThe next starts put it there too.\r\n");
    } else {
        ConsolePrint(Target::Console, "`fCan't write \"" + keptBarPath() + "\".\r\n");
    }
}
