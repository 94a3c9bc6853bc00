#include "robot/bulletins.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/ansi.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "robot/listing.h"

// Invariant: the viewer holds at most one block of bulletinBlock bytes of the file,
// whatever its size.

namespace {

constexpr size_t bulletinBlock = 4096;
constexpr size_t bulletinRefillAfter = 3584;
constexpr char dosEndOfFile = 0x1A;

// The first of the bulletin's files that exists; empty when none does. The bare
// "." form is the file without an extension, as the board's file names mean it.
std::string findBulletin(const std::string& path) {
    for (const char* ext : {".xg", ".gr", ".", ".xr", ".r"}) {
        if (fileExists(path + ext))
            return path + ext;
        if (std::strcmp(ext, ".") == 0 && fileExists(path))
            return path;
    }
    return std::string();
}

// Whether the bulletin's text, up to a DOS end-of-file mark, is UTF-8 with at least
// one character beyond ASCII (a bulletin written on Linux); read a block at a time.
bool bulletinIsUtf8(FileHandle& h) {
    char block[bulletinBlock];
    std::string carry;  // a sequence that the block before cut off
    bool wide = false;
    for (int64_t at = 0;;) {
        const size_t len = readAt(h, at, block, bulletinBlock);
        at += static_cast<int64_t>(len);
        std::string_view part(block, len);
        bool last = len < bulletinBlock;
        if (size_t eof = part.find(dosEndOfFile); eof != std::string_view::npos)
            part = part.substr(0, eof), last = true;
        std::string piece = carry + std::string(part);
        const size_t open = last ? 0 : utf8OpenTail(piece);
        const std::string_view whole = std::string_view(piece).substr(0, piece.size() - open);
        if (!validUtf8(whole))
            return false;
        wide = wide || sysopTextIsUtf8(whole);
        if (last)
            return wide;
        carry = piece.substr(piece.size() - open);
    }
}

// Shows the bulletin's lines through one renderer state; the text ends at the end
// of the file or at a DOS end-of-file mark (what follows it is an editor's record,
// not text). A UTF-8 bulletin is drawn in CP437 like any other.
void renderBulletin(FileHandle& h, bool utf8) {
    std::string cut;  // UTF-8 bytes of a character that the block's end cut off
    AnsiState state;
    bool paging = true;
    int lines = 0;
    char block[bulletinBlock];
    size_t len = readAt(h, 0, block, bulletinBlock), pos = 0;
    int64_t start = 0;
    bool lineStarted = false;  // bytes of the current line have been drawn
    auto endLine = [&]() {
        {
            ScreenLock lk(screenMutex());
            screenSetAttr(screenAttr() & 0x0F);  // the line break scrolls in black
        }
        ConsolePrint(Target::Console, "\r\n");
        lineStarted = false;
        return pageOn(paging, ++lines);
    };
    while (pos < len) {
        const char* p = block + pos;
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', len - pos));
        const char* eof = static_cast<const char*>(std::memchr(p, dosEndOfFile, len - pos));
        const char* stop = lf && (!eof || lf < eof) ? lf : eof ? eof : block + len;
        if (stop > p) {
            {
                ScreenLock lk(screenMutex());
                if (!lineStarted)
                    placeConsoleCursor();
                std::string_view text(p, static_cast<size_t>(stop - p));
                std::string converted;
                if (utf8) {
                    // A character is never cut by a line end or the end-of-file mark,
                    // only by the block's end.
                    std::string piece = cut + std::string(text);
                    const size_t open = stop == block + len ? utf8OpenTail(piece) : 0;
                    cut = piece.substr(piece.size() - open);
                    piece.resize(piece.size() - open);
                    converted = sysopUtf8ToCp437(piece);
                    text = converted;
                }
                renderAnsiText(state, text);
                lineStarted = true;
            }
            ansiSoundBells(state);  // a beep under the screen lock would stop the screen
        }
        pos = static_cast<size_t>(stop - block);
        if (stop == eof)
            break;
        if (stop == lf) {
            pos++;
            if (!endLine())
                return;
        }
        // A short block was the file's last.
        if ((pos > bulletinRefillAfter || pos == len) && len == bulletinBlock) {
            start += static_cast<int64_t>(pos);
            len = readAt(h, start, block, bulletinBlock), pos = 0;
        }
    }
    if (lineStarted)
        endLine();
}

}  // namespace

void showBulletin(const std::string& path) {
    std::string file = findBulletin(path);
    if (file.empty()) {
        ConsolePrint(Target::Console, "`fSorry, bulletin not found.\r\n");
        return;
    }
    FileHandle h = OpenDataFile(file, "rt", Flavour::GiveUp);
    if (!h)
        return;
    uint8_t attr;
    {
        ScreenLock lk(screenMutex());
        attr = screenAttr();
    }
    const bool utf8 = bulletinIsUtf8(h);
    renderBulletin(h, utf8);
    ScreenLock lk(screenMutex());
    screenSetAttr(attr);
}
