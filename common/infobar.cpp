#include "common/infobar.h"

#include <optional>

#include <algorithm>
#include <atomic>
#include <memory>

#include "common/boardpaths.h"
#include "common/colourtext.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/reportfigures.h"
#include "platform/cp437.h"
#include "platform/screen.h"

namespace {

constexpr uint8_t whiteOnBlue = (colBlue << 4) | colWhite;
constexpr uint8_t greyOnBlack = colLightGrey;
constexpr size_t barTextLimit = 124;
constexpr int barColumns = 80;
constexpr int clockWidth = 8;
// The black bar and the clock stand this far from the right edge: columns 70 and
// 72..79 of an 80-column screen, at the right edge of a wider one.
constexpr int separatorFromRight = 10;
constexpr int clockFromRight = 8;
// Where the clock is written, set by the drawing of the title line (at start and at
// a resize) and read by the clock thread.
std::atomic<int> clockColumn{barColumns - clockFromRight};
// The clock's last text, for a title line laid out again: under the screen lock.
std::string clockShown(clockWidth, ' ');

// The separator glyph, converted once from the source's UTF-8.
const std::string& verticalBar() {
    static const std::string bar = utf8ToCp437("│");
    return bar;
}

// Under the screen lock.
void selectWholeScreen() { screenWindow(1, 1, screenCols(), screenRows()); }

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
    screenGotoXY(1, screenLayout().logBottom + 1);
    ConsolePrint(Target::Direct, cutToColumns(text, std::min(barColumns, screenLayout().width)));
}

}  // namespace

std::string infobarText(const StatRecord& rec) {
    const InfobarFigures f = infobarFigures(rec);
    const StatDay& t = f.today;
    const StatDay& y = f.yesterday;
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
    screenGotoXY(screenCols() - separatorFromRight, 1);
    ConsolePrint(Target::Direct, "`0" + verticalBar());
    clockColumn = screenCols() - clockFromRight;
}

std::optional<StatRecord> readStatFile(const std::string& path) {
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
    (void)decodeRecordFrom(buf, decodeStatRecord, rec);  // cannot fail: buf holds a whole record
    return rec;
}

bool DrawScreenFrame() {
    {
        ScreenLock lk(screenMutex());
        selectWholeScreen();
        screenSetAttr(greyOnBlack);
        screenClearWindow();
        DrawTitleLine(robotTitle);
        screenSetAttr(whiteOnBlue);
        paintRow(screenLayout().logBottom + 1);
        screenSetAttr(greyOnBlack);
        selectConsoleWindow();
    }
    // Not under the screen lock: the open may wait for BBBS, and other threads'
    // output must go on meanwhile.
    return DrawInfobar();
}

bool DrawInfobar() {
    std::optional<StatRecord> rec = readStatFile(boardPaths().statFile());
    if (!rec)
        return false;
    setCurrentStats(std::make_shared<const StatRecord>(*rec));
    drawBar(infobarText(*rec));
    return true;
}

void frameRowsToWidth(int oldCols) {
    ScreenLock lk(screenMutex());
    const int cols = screenCols();
    const int barRow = screenLayout().logBottom + 1;
    for (int col = oldCols + 1; col <= cols; col++)
        screenSetCell(col, barRow, ScreenCell{' ', whiteOnBlue});
    const int first = std::min(oldCols, cols) - separatorFromRight;
    for (int col = std::max(first, 1); col <= cols; col++)
        screenSetCell(col, 1, ScreenCell{' ', whiteOnBlue});
    screenSetCell(
        cols - separatorFromRight, 1,
        ScreenCell{static_cast<uint8_t>(verticalBar()[0]), static_cast<uint8_t>(colBlue << 4)});
    clockColumn = cols - clockFromRight;
    WriteTitleClock(clockShown);
}

void WriteTitleClock(std::string_view timeText) {
    ScreenLock lk(screenMutex());
    const int at = clockColumn;
    clockShown = std::string(timeText.substr(0, clockWidth));
    for (int i = 0; i < clockWidth; i++) {
        ScreenCell c = screenCell(at + i, 1);
        c.ch = i < static_cast<int>(timeText.size()) ? static_cast<uint8_t>(timeText[i]) : ' ';
        screenSetCell(at + i, 1, c);
    }
}
