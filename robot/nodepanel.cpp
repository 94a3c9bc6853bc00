#include "robot/nodepanel.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "bbbs/nodefile.h"
#include "common/boardpaths.h"
#include "common/colourtext.h"
#include "common/console.h"
#include "common/convert.h"
#include "platform/cp437.h"
#include "platform/filewatch.h"
#include "platform/screen.h"
#include "robot/nodestatus.h"
#include "robot/wholist.h"

namespace {

constexpr int panelFromColumns = 120;
constexpr int textAreaColumns = 80;
constexpr int maxPanelColumns = 60;
// Fixed columns of a line: node 3, speed 6, nick 10, since 5 and the blanks between.
constexpr int fixedColumns = 3 + 1 + 6 + 1 + 1 + 10 + 1 + 1 + 5;
constexpr int maxStatusColumns = 12;
constexpr uint8_t greyOnBlack = colLightGrey;
// A re-read now and then all the same, for the idle times the lines show.
constexpr int refreshMs = 60000;

// The records last read and when, drawn again after each change of the layout:
// under the screen lock.
std::vector<NodeRecord> shownRecords;
int32_t readAt = 0;

// The thread and its watch: the watch's pointer is under watchMtx, so that the stop
// reaches a watch that is there.
std::mutex watchMtx;
FileWatch* watching = nullptr;
std::atomic<bool> stopping{false};
// Made once and never destroyed: a way out through exit() (the fatal stop) must not
// meet a std::thread still joinable in a static destructor, which would abort.
std::thread* panelThread = nullptr;

std::string fit(const std::string& s, size_t width, bool right = false) {
    if (s.size() >= width)
        return s.substr(0, width);
    const std::string pad(width - s.size(), ' ');
    return right ? pad + s : s + pad;
}

const std::string& separator() {
    static const std::string bar = utf8ToCp437("│");
    return bar;
}

void drawRow(int row, int left, int right, const std::string& text) {
    int col = left;
    (void)walkColourText(text, greyOnBlack, [&](uint8_t c, uint8_t a) {
        if (col <= right)
            screenSetCell(col++, row, ScreenCell{c, a});
    });
    for (; col <= right; col++)
        screenSetCell(col, row, ScreenCell{' ', greyOnBlack});
}

void watchBody() {
    FileWatch watch(boardPaths().nodeFile());
    {
        std::lock_guard<std::mutex> lk(watchMtx);
        watching = &watch;
    }
    while (!stopping) {
        nodePanelRefresh();
        if (watch.wait(refreshMs, [] { return true; }) == FileWatch::Woke::Interrupted)
            continue;  // the stop, seen at the top
    }
    std::lock_guard<std::mutex> lk(watchMtx);
    watching = nullptr;
}

}  // namespace

int nodePanelColumns(int cols) {
    if (cols < panelFromColumns)
        return 0;
    return std::min(maxPanelColumns, cols - textAreaColumns);
}

std::vector<std::string> nodePanelLines(const std::vector<NodeRecord>& records, int32_t now,
                                        int width) {
    const int rest = std::max(0, width - fixedColumns);
    const size_t status = static_cast<size_t>(std::min(maxStatusColumns, (rest + 1) / 2));
    const size_t caller = static_cast<size_t>(rest) - status;
    auto line = [&](const std::string& node, const WhoFields& f, const std::string& colour) {
        return "`2" + fit(node, 3, true) + "`7" + fit(f.speed, 7, true) + colour + " " +
               fit(f.status, status) + " " + fit(f.nick, 10) + " " + fit(f.caller, caller) + "`7 " +
               fit(f.when, 5);
    };
    std::vector<std::string> out;
    out.push_back(cutToColumns(
        line("Nd", WhoFields{"Speed", "Status", "Since", "Nick", "Caller", false}, "`2"), width));
    for (size_t k = 0; k < records.size(); k++) {
        const WhoFields f = whoFields(records[k], now);
        out.push_back(
            cutToColumns(line(IntToText(static_cast<int>(k) + 1), f, whoColour(f.bright)), width));
    }
    return out;
}

void nodePanelDraw() {
    ScreenLock lk(screenMutex());
    const int cols = screenCols();
    const int width = nodePanelColumns(cols);
    if (width == 0)
        return;
    const ScreenLayout& l = screenLayout();
    std::vector<int> rows;
    for (int row = 2; row <= screenRows(); row++)
        if (row != l.logBottom + 1)
            rows.push_back(row);
    std::vector<std::string> lines = nodePanelLines(shownRecords, readAt, width - 1);
    if (lines.size() > rows.size() && !rows.empty()) {
        const size_t shown = rows.size() - 1;
        const int more = static_cast<int>(lines.size() - shown);
        lines.resize(shown);
        lines.push_back("`7 +" + IntToText(more) + " more");
    }
    lines.resize(rows.size());
    for (size_t i = 0; i < rows.size(); i++)
        drawRow(rows[i], cols - width + 1, cols, "`8" + separator() + lines[i]);
}

void nodePanelRefresh() {
    std::vector<NodeRecord> records;
    {
        FileHandle h = openNodeFileForLookup();
        if (!h || !readNodeRecords(h, records))
            records.clear();
    }
    const int32_t now = UnixNow();
    ScreenLock lk(screenMutex());
    shownRecords = std::move(records);
    readAt = now;
    nodePanelDraw();
}

void nodePanelStart() {
    stopping = false;
    if (!panelThread)
        panelThread = new std::thread(watchBody);
}

void nodePanelStop() {
    stopping = true;
    {
        std::lock_guard<std::mutex> lk(watchMtx);
        if (watching)
            watching->interrupt();
    }
    if (panelThread) {
        panelThread->join();
        delete panelThread;
        panelThread = nullptr;
    }
}
