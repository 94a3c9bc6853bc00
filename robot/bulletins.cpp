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

// Shows the bulletin's lines through one renderer state; the text ends at the end
// of the file or at a DOS end-of-file mark (what follows it is an editor's record,
// not text).
void renderBulletin(FileHandle& h) {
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
                renderAnsiText(state, std::string_view(p, static_cast<size_t>(stop - p)));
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

} // namespace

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
    renderBulletin(h);
    ScreenLock lk(screenMutex());
    screenSetAttr(attr);
}
