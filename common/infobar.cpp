#include "common/infobar.h"

#include <optional>

#include <algorithm>
#include <atomic>
#include <memory>

#include "common/colourtext.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "platform/cp437.h"
#include "platform/screen.h"

namespace {

std::atomic<InfobarLineInput> lineInput{nullptr};

constexpr uint8_t whiteOnBlue = (colBlue << 4) | colWhite;
constexpr uint8_t greyOnBlack = colLightGrey;
constexpr size_t barTextLimit = 124;
constexpr int barColumns = 80;
constexpr int clockColumn = 72;
constexpr int clockWidth = 8;

// The separator glyph, converted once from the source's UTF-8.
const std::string& verticalBar() {
    static const std::string bar = utf8ToCp437("│");
    return bar;
}

void selectWholeScreen() { screenWindow(1, 1, screenWidth, logBottom + consoleRows); }

// Blanks a whole row in the current colour; the cursor stays.
void paintRow(int row) {
    screenGotoXY(1, row);
    screenClearEol();
}

void drawBar(const std::string& text) {
    ScreenLock lk(screenMutex());
    SavedScreen saved;
    selectWholeScreen();
    screenSetAttr(whiteOnBlue);
    screenGotoXY(1, logBottom + 1);
    ConsolePrint(Target::Direct, cutToColumns(text, std::min<int>(barColumns, screenWidth)));
}

// Reads the record; a read failure is logged and gives nothing. The open follows
// the data-file rule, which ends the program when the file cannot be opened. Called
// without the screen lock, since the open may wait.
std::optional<StatRecord> readStatFile(const std::string& dir) {
    const std::string path = dir + "bbbsstat.dat";
    FileHandle h = OpenDataFile(path, "rb", Flavour::Fatal);
    std::string buf(statRecordSize, '\0');
    if (!h || !h.readAll(buf.data(), buf.size())) {
        int64_t size = h ? h.size() : -1;
        if (size >= 0 && size < static_cast<int64_t>(statRecordSize))
            logLineF(" `7Read error: \"" + path + "\" holds " + std::to_string(size) +
                     " bytes, fewer than the 336 of a statistics record.");
        else
            logLineF(" `7General failure while reading \"" + path + "\".");
        return std::nullopt;
    }
    StatRecord rec;
    decodeStatRecord(buf, rec);
    return rec;
}

// Moves the bar up by d rows: empty log rows go first, then the oldest log lines.
void moveUp(int d) {
    while (d > 0 && logLine < logBottom - 1) {
        screenGotoXY(1, logLine + 1);  // the first row below the last log message
        screenDeleteLine();
        logBottom--, consoleRows++, d--;
    }
    for (; d > 0; d--) {
        screenGotoXY(1, 2);
        screenDeleteLine();
        logBottom--, consoleRows++;
    }
}

// Moves the bar down by d rows: the oldest console lines make room first, so that
// the newest ones stay in the smaller console window.
void moveDown(int d) {
    // Past the window's last text row the counter only says "full".
    consoleLine = std::min<int>(consoleLine, consoleRows - 1);
    while (consoleLine + d > consoleRows - 2) {
        screenGotoXY(1, logBottom + 2);
        screenDeleteLine();
        consoleLine--;
    }
    for (int i = 0; i < d; i++) {
        screenGotoXY(1, logBottom);
        screenInsertLine();
    }
    // A full window has scrolled its newest line to its last row but one: the next
    // message goes on the row below it, now the first of the rows that came in,
    // rather than where the count of messages would put it in the taller window.
    logLine = std::min<int>(logLine, logBottom - 1);
    logBottom += d;
    consoleRows -= d;
}

} // namespace

void infobarSetLineInput(InfobarLineInput input) { lineInput = input; }

std::string infobarText(const StatRecord& rec) {
    const StatDay& t = rec.today();
    const StatDay& y = rec.yesterday();
    auto pair = [](int32_t today, int32_t yesterday) {
        return std::to_string(today) + "`9/`7" + std::to_string(yesterday);
    };
    std::string s = " `9Users: `fCall " + pair(t.userCalls, y.userCalls);
    s += " `fMin " + pair(t.userMinutes, y.userMinutes);
    s += " `fMsg " + pair(t.userMessages, y.userMessages);
    s += "`0 " + verticalBar() + " `f" + "`9Net: `fCall " + pair(t.netCalls, y.netCalls);
    s += " `fMin " + pair(t.netMinutes, y.netMinutes);
    s += " `fMsg " + pair(t.netMessages, y.netMessages);
    s += std::string(28, ' ');
    if (s.size() > barTextLimit)
        s.resize(barTextLimit);
    // Up to 28 digits the cut leaves exactly 80 columns; more digits would push colour
    // codes past the cut, and each lost code would add a column.
    return cutToColumns(std::move(s), barColumns);
}

void DrawTitleLine(std::string_view title) {
    ScreenLock lk(screenMutex());
    SavedScreen saved;
    selectWholeScreen();
    screenSetAttr(whiteOnBlue);
    paintRow(1);
    ConsolePrint(Target::Direct, title);
    screenGotoXY(70, 1);
    ConsolePrint(Target::Direct, "`0" + verticalBar());
}

bool DrawScreenFrame() {
    {
        ScreenLock lk(screenMutex());
        selectWholeScreen();
        screenSetAttr(greyOnBlack);
        screenClearWindow();
        DrawTitleLine(robotTitle);
        screenSetAttr(whiteOnBlue);
        paintRow(logBottom + 1);
        screenSetAttr(greyOnBlack);
        selectConsoleWindow();
    }
    // Not under the screen lock: the open may wait for BBBS, and other threads'
    // output must go on meanwhile.
    return DrawInfobar();
}

bool DrawInfobar() {
    std::optional<StatRecord> rec = readStatFile(bbbs.bbbsStatDir);
    if (!rec)
        return false;
    setCurrentStats(std::make_shared<const StatRecord>(*rec));
    drawBar(infobarText(*rec));
    return true;
}

void WriteTitleClock(std::string_view timeText) {
    ScreenLock lk(screenMutex());
    for (int i = 0; i < clockWidth; i++) {
        ScreenCell c = screenCell(clockColumn + i, 1);
        c.ch = i < static_cast<int>(timeText.size()) ? static_cast<uint8_t>(timeText[i]) : ' ';
        screenSetCell(clockColumn + i, 1, c);
    }
}

void MoveInfobar(std::string_view argument) {
    std::string answer(argument);
    if (answer.find_first_not_of(' ') == std::string::npos) {
        InfobarLineInput ask = lineInput.load();
        if (!ask)
            return;
        answer = ask("`fNew centerpos: ");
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
    const int bar = logBottom + 1;
    if (n < 3 || n > logBottom + consoleRows - 2) {
        ConsolePrint(Target::Console, "`fBad position.\r\n");
        return;
    }
    const uint8_t attr = screenAttr();
    selectWholeScreen();
    screenSetAttr(greyOnBlack);  // the rows that enter are blank log or console rows
    if (n < bar)
        moveUp(bar - static_cast<int>(n));
    else if (n > bar)
        moveDown(static_cast<int>(n) - bar);
    screenSetAttr(attr);
    selectConsoleWindow();
    ConsolePrint(Target::Console, "`fInfobar moved.\r\n");
}
