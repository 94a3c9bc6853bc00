#include "robot/runoutput.h"

#include <algorithm>
#include <cstring>
#include <langinfo.h>
#include <string_view>

#include "common/colourtext.h"
#include "common/console.h"
#include "platform/cp437.h"
#include "platform/termglyphs.h"
#include "robot/logviewer.h"

namespace {

struct RunOutput {
    FILE* out = stdout;
    bool colour = false;
    std::vector<std::vector<ScreenCell>> logRows;  // kept for a failure report
};
RunOutput run;

int consoleTop() { return layoutNow().logBottom + 2; }

std::vector<ScreenCell> rowCells(int row) {
    std::vector<ScreenCell> cells;
    for (int c = 1; c <= screenCols(); c++)
        cells.push_back(screenCell(c, row));
    return cells;
}

bool blankRow(const std::vector<ScreenCell>& cells) {
    for (const ScreenCell& c : cells)
        if (c.ch != ' ' || (c.attr & 0x70) != 0)
            return false;
    return true;
}

// The locale's encoding, as the console's terminal shows it: UTF-8 nearly always,
// and a Latin-1 terminal gets its own letters and plain stand-ins for the rest.
std::string rowText(const std::vector<ScreenCell>& cells, bool colour) {
    return termInLocale(cellsToText(cells, colour));
}

void printRow(FILE* f, const std::vector<ScreenCell>& cells, bool colour) {
    std::string line = rowText(cells, colour);
    std::fputs(line.c_str(), f);
    std::fputc('\n', f);
}

// A listing written straight out. A line goes into the rows it would make in the
// console window (the whole grid's width, wrapping at its edge; CR, BS and colour
// codes as the grid takes them), and each finished row goes out as the grid's row
// would when it scrolled away. Blank rows wait: the last ones would still be on
// the grid when the run ends, where trailing blank rows are not printed.
class StraightListing {
public:
    void begin() {
        ScreenLock lk(screenMutex());
        const ScreenLayout& l = screenLayout();
        width_ = screenCols();
        keptRows_ = std::max(l.consoleRows - 2, 0);
        attr_ = screenAttr();
        utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        // Straight out only from an empty console window of the grid's whole width,
        // without a background colour: there a line's rows are the whole of what
        // the grid would show.
        straight_ =
            l.consoleLine == 1 && l.width == width_ && (attr_ & 0x70) == 0 && consoleEmpty(l);
        rows_ = blanks_ = 0;
        midLine_ = false;
        row_.assign(static_cast<size_t>(width_), blank);
        x_ = 1;
    }

    void put(std::string_view piece, bool lineEnds) {
        if (!straight_) {
            printListedPiece(piece, lineEnds);
            return;
        }
        if (midLine_ || !lineEnds || !plainLine(piece)) {
            std::string text = listedText(piece, !midLine_, lineEnds);
            attr_ = walkColourText(text, attr_, [this](uint8_t c, uint8_t a) { putCell(c, a); });
            midLine_ = !lineEnds;
        }
        if (buf_.size() >= bufferSize)
            flush();
    }

    // The blank rows past those the window would still hold go out; the rest stay
    // as blank rows at the top of the console window, where the console's own
    // flush leaves them out unless more text follows.
    void end() {
        if (!straight_)
            return;
        const long long onGrid =
            std::min<long long>(blanks_, std::min<long long>(rows_, keptRows_));
        buf_.append(static_cast<size_t>(blanks_ - onGrid), '\n');
        blanks_ = 0;
        straight_ = false;
        flush();
        ScreenLock lk(screenMutex());
        screenSetAttr(attr_);
        screenLayout().consoleLine = 1 + static_cast<int>(onGrid);
        selectConsoleWindow();
        screenGotoXY(1, 1 + static_cast<int>(onGrid));
    }

    void flush() {
        if (!buf_.empty())
            std::fwrite(buf_.data(), 1, buf_.size(), run.out);
        buf_.clear();
    }

private:
    static constexpr ScreenCell blank{' ', 0x07};
    static constexpr size_t bufferSize = 1 << 16;

    static bool consoleEmpty(const ScreenLayout& l) {
        for (int r = l.logBottom + 2; r <= std::min(l.logBottom + l.consoleRows, screenRows()); r++)
            if (!blankRow(rowCells(r)))
                return false;
        return true;
    }

    // A whole line that is one row of plain characters in light grey: its text is
    // its bytes, trailing blanks left out, each as its UTF-8 glyph. False for one
    // the grid would take otherwise (a control it acts on, a colour code, a row too
    // few), left to putCell.
    bool plainLine(std::string_view piece) {
        if (!utf8_ || piece.size() >= static_cast<size_t>(width_))
            return false;
        size_t n = piece.size();
        while (n > 0 && piece[n - 1] == ' ')
            n--;
        const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
        unsigned other = 0;
        for (size_t i = 0; i < n; i++)
            other |= static_cast<unsigned>(p[i] < 0x20) | (p[i] >= 0x7F) | (p[i] == '`');
        if (other != 0)
            for (size_t i = 0; i < n; i++)
                if (p[i] == '\r' || p[i] == '\n' || p[i] == 8 || p[i] == 7 || p[i] == '`')
                    return false;
        rows_++;
        attr_ = 0x07;  // "`7" on no background
        if (n == 0) {
            blanks_++;
            return true;
        }
        writeBlanks();
        if (other == 0)
            buf_.append(piece.data(), n);
        else
            for (size_t i = 0; i < n; i++)
                appendUtf8(buf_, cp437ToUnicode(p[i]));
        buf_ += '\n';
        return true;
    }

    void writeBlanks() {
        buf_.append(static_cast<size_t>(blanks_), '\n');
        blanks_ = 0;
    }

    // As the grid's putChar in a window of the whole width; the bell has no one to
    // ring under --run.
    void putCell(uint8_t c, uint8_t a) {
        switch (c) {
        case '\r': x_ = 1; break;
        case '\n': endRow(); break;
        case 8:
            if (x_ > 1)
                x_--;
            break;
        case 7: break;
        default:
            row_[static_cast<size_t>(x_ - 1)] = ScreenCell{c, a};
            if (++x_ > width_) {
                x_ = 1;
                endRow();
            }
        }
    }

    // A line feed: the row is done, the next starts blank (the column stays).
    void endRow() {
        rows_++;
        std::string text = rowText(row_, run.colour);
        if (text.empty()) {
            blanks_++;
        } else {
            writeBlanks();
            buf_ += text;
            buf_ += '\n';
        }
        std::fill(row_.begin(), row_.end(), blank);
    }

    bool straight_ = false;
    int width_ = 80, keptRows_ = 0, x_ = 1;
    uint8_t attr_ = 0x07;
    bool utf8_ = true, midLine_ = false;
    long long rows_ = 0, blanks_ = 0;
    std::vector<ScreenCell> row_;
    std::string buf_;
};
StraightListing straight;

void onScroll(int top, const std::vector<ScreenCell>& cells) {
    if (top == consoleTop())
        printRow(run.out, cells, run.colour);
    else if (top == 2)
        run.logRows.push_back(cells);
}

}  // namespace

std::string cellsToText(const std::vector<ScreenCell>& cells, bool colour) {
    size_t n = cells.size();
    while (n > 0 && cells[n - 1].ch == ' ' && (!colour || (cells[n - 1].attr & 0x70) == 0))
        n--;
    // PC colour numbers to the terminal's: PC blue is 1, ANSI blue is 4.
    static const int ansiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    std::string s;
    int current = 0x07;
    for (size_t i = 0; i < n; i++) {
        int attr = cells[i].attr & 0x7F;
        if (colour && attr != current) {
            int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
            s += "\x1b[0;";
            s += std::to_string(fg >= 8 ? 90 + ansiOf[fg - 8] : 30 + ansiOf[fg]);
            if (bg != 0) {
                s += ';';
                s += std::to_string(40 + ansiOf[bg]);
            }
            s += 'm';
            current = attr;
        }
        appendUtf8(s, cp437ToUnicode(cells[i].ch));
    }
    if (colour && current != 0x07)
        s += "\x1b[0m";
    return s;
}

void runOutputStart(FILE* out, bool colour, bool straightListing) {
    run.out = out;
    run.colour = colour;
    run.logRows.clear();
    ScreenCallbacks batch;
    batch.scrolled = onScroll;
    screenSetCallbacks(std::move(batch));
    if (straightListing)
        setListingSink(
            {[](std::string_view piece, bool lineEnds) { straight.put(piece, lineEnds); },
             [] { straight.begin(); }, [] { straight.end(); }});
    else
        setListingSink({});
}

void runOutputFlushConsole() {
    straight.flush();
    ScreenLock lk(screenMutex());
    int cx, cy;
    screenCursorAbs(cx, cy);
    int last = std::min(cy, screenRows());
    while (last >= consoleTop() && blankRow(rowCells(last)))
        last--;
    for (int r = consoleTop(); r <= last; r++)
        printRow(run.out, rowCells(r), run.colour);
    std::fflush(run.out);
}

void runOutputFailure(FILE* err) {
    ScreenLock lk(screenMutex());
    for (const auto& row : run.logRows)
        printRow(err, row, false);
    for (int r = 1; r < consoleTop() && r <= screenRows(); r++) {
        auto cells = rowCells(r);
        if (!blankRow(cells))
            printRow(err, cells, false);
    }
    std::fflush(err);
}

void runOutputStop() {
    straight.flush();
    screenSetCallbacks({});
    setListingSink({});
}
