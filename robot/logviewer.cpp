#include "robot/logviewer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/ansi.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "robot/listing.h"

// Invariants:
//  1. LOG and BLOG hold at most one block of logBlock bytes of the log, whatever
//     its size, besides at most as much again in lines waiting for the console's
//     next frame. A line that fits in a block always comes out whole; only a line
//     longer than the block goes out in pieces, in order.
//  2. A listing covers the log as it was when the listing began (its own "viewed"
//     line included); lines that other threads log meanwhile wait for the next one.

namespace {

constexpr size_t logBlock = 8000;
constexpr size_t logRefillBelow = 100;  // refill once fewer bytes remain unread

ListingSink listingSink;      // without put: the console window
bool consoleMidLine = false;  // the console sink has shown part of a long line

void logOpenError(int number, const char* routine) {
    logLineF(" `4*** `fFileOpen error #" + IntToText(number) + " at UTIL.LOCAL://" + routine +
             " `4***");
}

// Opens the log for reading; reports a failure as the routine's open error. An
// absent log ("NUL") opens as nothing to list.
bool openLog(FileHandle& h, const char* routine) {
    std::string path = consoleLogFile();
    if (path == "NUL")
        return true;
    errno = 0;
    FileError e = fileOpen(path, false, h);
    int saved = errno;
    if (e == FileError::None)
        return true;
    logOpenError(openErrorNumber(e, saved), routine);
    return false;
}

// A line without the CR of its CR LF.
std::string_view lineText(const char* p, size_t n) {
    if (n > 0 && p[n - 1] == '\r')
        n--;
    return std::string_view(p, n);
}

// The console's rows for a line that has just ended: the line's own rows, however
// many it wrapped to, so that the next line starts below the last of them.
void consoleLineEnded() {
    ScreenLayout& l = screenLayout();
    l.consoleLine = std::max(l.consoleLine + 1, screenWhereY());
}

// The lines of a listing that runs on without pausing, on their way to the console
// window. Only what a frame can show is drawn: the lines wait here until the
// terminal has taken the last drawing, and a line that more than a screenful of
// later lines would push out of the window before then is never drawn at all. Each
// line starts a row of its own and takes at least one, so the window ends up as it
// would with every line drawn. Where the rows that scroll away are kept (the batch
// output), or while the listing pages, every line is drawn at once.
class ConsoleListing {
public:
    explicit ConsoleListing(bool skipping) : skipping_(skipping) {
        ScreenLock lk(screenMutex());
        sizeFor(screenRows());
    }

    void put(std::string_view piece, bool lineEnds, bool paging) {
        if (!skipping_ || paging || !lineEnds || consoleMidLine) {
            draw();
            printListedPiece(piece, lineEnds);
            return;
        }
        if (count_ == lines_.size()) {
            ++skipped_;  // a screenful of later lines pushes it out of the window
            bytes_ -= lines_[head_].size();
            head_ = (head_ + 1) % lines_.size();
            --count_;
        }
        std::string& slot = lines_[(head_ + count_) % lines_.size()];
        slot.assign(piece);
        bytes_ += slot.size();
        ++count_;
        // A frame has shown the last drawing: draw what waits for the next one.
        // More than a block of waiting text is drawn rather than held.
        if (screenTakes() != takesAtDraw_ || bytes_ > logBlock)
            draw();
    }

    // Draws the waiting lines. A skipped line counts as one console line: it came
    // before a screenful, so the window is full whatever rows it would have taken.
    void draw() {
        if (count_ == 0 && skipped_ == 0)
            return;
        ScreenLock lk(screenMutex());
        screenLayout().consoleLine += skipped_;
        skipped_ = 0;
        for (; count_ > 0; --count_, head_ = (head_ + 1) % lines_.size())
            printListedPiece(lines_[head_], true);
        bytes_ = 0;
        sizeFor(screenRows());
        takesAtDraw_ = screenTakes();
    }

private:
    // Under the screen lock, with nothing waiting: room for more lines than the
    // window has rows, wherever it lies on a screen of `rows`.
    void sizeFor(int rows) {
        lines_.resize(static_cast<size_t>(std::max(rows, 1)) + 1);
        head_ = 0;
        takesAtDraw_ = screenTakes();
    }

    const bool skipping_;
    std::vector<std::string> lines_;  // a ring: count_ lines from head_
    size_t head_ = 0, count_ = 0, bytes_ = 0;
    int skipped_ = 0;
    uint64_t takesAtDraw_ = 0;
};

// Counts the listed lines and asks the pager after each whole one.
struct Listing {
    bool paging;
    ConsoleListing* console = nullptr;  // when no sink takes the lines
    int lines = 0;
    bool lineOpen = false;

    // Hands on one piece; false when the listing is to end.
    bool put(std::string_view piece, bool lineEnds) {
        if (console)
            console->put(piece, lineEnds, paging);
        else
            listingSink.put(piece, lineEnds);
        lineOpen = !lineEnds;
        return !lineEnds || pageOn(paging, ++lines);
    }

    // A listing cut short by a read error still ends its last line.
    void finish() {
        if (lineOpen)
            put(std::string_view(), true);
    }
};

// Lists bytes [0, size) from the first line to the last.
void listForwards(FileHandle& h, int64_t size, Listing& out) {
    char block[logBlock];
    int64_t start = 0;  // file offset of block[0]
    size_t len = 0, pos = 0;
    auto refill = [&](int64_t at) {
        start = at, pos = 0;
        len = readAt(h, at, block, static_cast<size_t>(std::min<int64_t>(logBlock, size - at)));
    };
    refill(0);
    while (pos < len) {
        bool more = start + static_cast<int64_t>(len) < size;
        const char* lf = static_cast<const char*>(std::memchr(block + pos, '\n', len - pos));
        if (lf) {
            size_t at = static_cast<size_t>(lf - block);
            if (!out.put(lineText(block + pos, at - pos), true))
                return;
            pos = at + 1;
            if (more && len - pos < logRefillBelow)
                refill(start + static_cast<int64_t>(pos));
        } else if (more && pos > 0) {
            refill(start + static_cast<int64_t>(pos));  // the line continues past the block
        } else if (more) {
            // A line longer than the block: its CR stays back in case its LF follows.
            size_t n = block[len - 1] == '\r' && len > 1 ? len - 1 : len;
            if (!out.put(std::string_view(block, n), false))
                return;
            refill(start + static_cast<int64_t>(n));
        } else {
            out.put(lineText(block + pos, len - pos), true);  // the last line has no LF
            return;
        }
    }
}

// The offset just past the LF that ends the line before `end`, scanning back from
// `end` in blocks; 0 when the line is the file's first.
int64_t lineStartBefore(FileHandle& h, int64_t end, char* block) {
    while (end > 0) {
        int64_t from = std::max<int64_t>(0, end - static_cast<int64_t>(logBlock));
        size_t n = readAt(h, from, block, static_cast<size_t>(end - from));
        if (n != static_cast<size_t>(end - from))
            return 0;
        const void* lf = memrchr(block, '\n', n);
        if (lf)
            return from + (static_cast<const char*>(lf) - block) + 1;
        end = from;
    }
    return 0;
}

// Lists a line longer than the block, [from, end), in pieces from its start.
bool listLongLine(FileHandle& h, int64_t from, int64_t end, char* block, Listing& out) {
    while (from < end) {
        size_t n = static_cast<size_t>(std::min<int64_t>(logBlock, end - from));
        if (readAt(h, from, block, n) != n)
            return false;
        from += static_cast<int64_t>(n);
        bool last = from == end;
        if (!out.put(last ? lineText(block, n) : std::string_view(block, n), last))
            return false;
    }
    return true;
}

// Lists bytes [0, size) from the last line to the first. block[0, unread) is the
// part not yet listed; it always ends where the next line to list ends.
void listBackwards(FileHandle& h, int64_t size, Listing& out) {
    if (size <= 0)
        return;
    char block[logBlock];
    int64_t start = 0;
    size_t unread = 0;
    auto fillEndingAt = [&](int64_t end) {
        start = std::max<int64_t>(0, end - static_cast<int64_t>(logBlock));
        unread = static_cast<size_t>(end - start);
        return readAt(h, start, block, unread) == unread;
    };
    if (!fillEndingAt(size))
        return;
    if (block[unread - 1] == '\n')
        unread--;  // the final line break ends the last line, it starts no new one
    for (;;) {
        const void* found = memrchr(block, '\n', unread);
        if (found) {
            size_t lf = static_cast<size_t>(static_cast<const char*>(found) - block);
            if (!out.put(lineText(block + lf + 1, unread - lf - 1), true))
                return;
            unread = lf;
            if (unread < logRefillBelow && start > 0 &&
                !fillEndingAt(start + static_cast<int64_t>(unread)))
                return;
            continue;
        }
        int64_t end = start + static_cast<int64_t>(unread);
        if (start == 0) {
            out.put(lineText(block, unread), true);  // the file's first line
            return;
        }
        if (unread < logBlock) {
            // The line began before the block: read it whole into a new block.
            if (!fillEndingAt(end))
                return;
            continue;
        }
        int64_t lineStart = lineStartBefore(h, start, block);
        if (!listLongLine(h, lineStart, end, block, out) || lineStart == 0)
            return;
        if (!fillEndingAt(lineStart - 1))
            return;
    }
}

void viewLogWith(bool paging, bool backwards) {
    const char* routine = backwards ? "readblog" : "readlog";
    FileHandle h;
    if (!openLog(h, routine))
        return;
    logLineF(" `7Log viewed by local");
    if (!h)
        return;
    consoleMidLine = false;
    const bool toSink = static_cast<bool>(listingSink.put);
    std::optional<ConsoleListing> console;
    if (!toSink)
        console.emplace(!screenKeepsScrolledRows());
    else if (listingSink.begin)
        listingSink.begin();
    Listing out{paging, console ? &*console : nullptr};
    int64_t size = h.size();
    if (backwards)
        listBackwards(h, size, out);
    else
        listForwards(h, size, out);
    out.finish();
    if (console)
        console->draw();
    else if (listingSink.end)
        listingSink.end();
}


}  // namespace

void setListingSink(ListingSink sink) { listingSink = std::move(sink); }

std::string listedText(std::string_view piece, bool lineStarts, bool lineEnds) {
    std::string text;
    text.reserve(piece.size() + 4);
    if (lineStarts)
        text.append("`7");
    text.append(piece);
    if (lineEnds)
        text.append("\r\n");
    return text;
}

void printListedPiece(std::string_view piece, bool lineEnds) {
    std::string text = listedText(piece, !consoleMidLine, lineEnds);
    if (!consoleMidLine) {
        ConsolePrint(Target::Console, text);
    } else {
        // A continuation goes on at the cursor, where the line's start left it.
        ScreenLock lk(screenMutex());
        ConsolePrint(Target::Direct, text);
        if (lineEnds)
            consoleLineEnded();
    }
    consoleMidLine = !lineEnds;
}

void viewLog(bool paging) { viewLogWith(paging, false); }
void viewLogBackwards(bool paging) { viewLogWith(paging, true); }

void deleteLog() {
    std::string path = consoleLogFile();
    if (path != "NUL") {
        FileHandle h;
        errno = 0;
        FileError e = fileCreate(path, h);
        int saved = errno;
        if (e != FileError::None) {
            logOpenError(openErrorNumber(e, saved), "deletelog");
            return;
        }
    }
    logLineF(" `7Log deleted.");
}
