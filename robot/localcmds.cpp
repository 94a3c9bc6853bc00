#include "robot/localcmds.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/ansi.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/process.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "robot/controlmsg.h"
#include "robot/dispatcher.h"
#include "robot/localconsole.h"
#include "robot/nodemsg.h"
#include "robot/noderecord.h"
#include "robot/nodestatus.h"
#include "robot/programs.h"
#include "robot/state.h"

// The local commands.
//
// Invariants:
//  1. LOG and BLOG hold at most one block of logBlock bytes of the log, the bulletin
//     viewer one of bulletinBlock bytes, whatever the file's size. A line that fits
//     in a block always comes out whole; only a line longer than the block goes out
//     in pieces, in order.
//  2. A listing covers the log as it was when the listing began (its own "viewed"
//     line included); lines that other threads log meanwhile wait for the next one.
//  3. A command that meets bad input says so and changes nothing.

namespace {

constexpr size_t logBlock = 8000;
constexpr size_t logRefillBelow = 100;  // refill once fewer bytes remain unread
constexpr size_t bulletinBlock = 4096;
constexpr size_t bulletinRefillAfter = 3584;
constexpr int noSuchNode = -1;
constexpr char dosEndOfFile = 0x1A;

ListingSink listingSink;     // empty: the console window
bool consoleMidLine = false; // the console sink has shown part of a long line

void say(const char* text) { ConsolePrint(Target::Console, text); }
void notAvailable() { say("`fSorry, that node is not available.\r\n"); }

// --- words and targets

bool isDecimal(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of a decimal text; INT_MAX for one too long for any node.
int decimalValue(const std::string& s) {
    long long v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
        if (v > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(v);
}

// The word that starts at pos after any blanks; pos moves past it.
std::string nextWord(const std::string& s, size_t& pos) {
    while (pos < s.size() && s[pos] == ' ')
        pos++;
    size_t start = pos;
    while (pos < s.size() && s[pos] != ' ')
        pos++;
    return s.substr(start, pos - start);
}

std::string restAfterBlanks(const std::string& s, size_t pos) {
    while (pos < s.size() && s[pos] == ' ')
        pos++;
    return s.substr(pos);
}

// A node number as typed, or the last node whose nick matches without regard to
// case; noSuchNode when nothing matches.
int resolveTarget(const std::string& typed) {
    std::string target = UpperCase(typed);
    if (isDecimal(target))
        return decimalValue(target);
    int found = noSuchNode;
    if (target.empty())
        return found;
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++)
        if (UpperCase(nodeNick(k)) == target)
            found = k;
    return found;
}

// Asks for a text the command line left out; empty when the SysOp gives none.
std::string askFor(const std::string& given, const char* prompt) {
    return given.empty() ? readConsoleLine(prompt) : given;
}

// --- listing the log

// The error number that an open failed with: errno as the open left it, or, for a
// failure that set none (a directory, a lock, a test's fault), its class's number.
int openErrorNumber(FileError e, int savedErrno) {
    if (savedErrno != 0)
        return savedErrno;
    switch (e) {
    case FileError::NotFound: return ENOENT;
    case FileError::PathNotFound: return ENOTDIR;
    case FileError::ReadOnly: return EROFS;
    case FileError::IoError: return EIO;
    case FileError::NameTooLong: return ENAMETOOLONG;
    case FileError::DiskFull: return ENOSPC;
    case FileError::Denied: return EACCES;
    case FileError::Busy: return EBUSY;
    case FileError::Locked: return EAGAIN;
    default: return EINVAL;
    }
}

void logOpenError(int number, const char* routine) {
    ConsolePrint(Target::Log, "`f" + TimeStamp() + " `4*** `fFileOpen error #" + IntToText(number) +
                                  " at UTIL.LOCAL://" + routine + " `4***\r\n");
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

// Reads up to n bytes at offset; the count read (0 at the end or on an error).
size_t readAt(FileHandle& h, int64_t offset, char* buf, size_t n) {
    if (!h.seek(offset))
        return 0;
    size_t got = 0;
    while (got < n) {
        ssize_t r = h.readSome(buf + got, n - got);
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    return got;
}

// A line without the CR of its CR LF.
std::string_view lineText(const char* p, size_t n) {
    if (n > 0 && p[n - 1] == '\r')
        n--;
    return std::string_view(p, n);
}

void printOnConsole(std::string_view piece, bool lineEnds) {
    std::string text = consoleMidLine ? std::string(piece) : "`7" + std::string(piece);
    if (lineEnds)
        text += "\r\n";
    if (!consoleMidLine) {
        ConsolePrint(Target::Console, text);
    } else {
        // A continuation goes on at the cursor, where the line's start left it.
        ConsolePrint(Target::Direct, text);
        if (lineEnds)
            consoleLine++;
    }
    consoleMidLine = !lineEnds;
}

// Asks the pager after listed line number `line`; false when the SysOp (or the
// quit flag) ends the listing. "C" lets the rest run on without pausing.
bool pageOn(bool& paging, int line) {
    if (quitFlag)
        return false;
    if (!paging)
        return true;
    int key = MorePause(line);
    if (key == 'N' || key == 'Q')
        return false;
    if (key == 'C')
        paging = false;
    return true;
}

// Counts the listed lines and asks the pager after each whole one.
struct Listing {
    bool paging;
    int lines = 0;
    bool lineOpen = false;

    // Hands on one piece; false when the listing is to end.
    bool put(std::string_view piece, bool lineEnds) {
        if (listingSink)
            listingSink(piece, lineEnds);
        else
            printOnConsole(piece, lineEnds);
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
    Listing out{paging};
    int64_t size = h.size();
    if (backwards)
        listBackwards(h, size, out);
    else
        listForwards(h, size, out);
    out.finish();
}

// --- the who list

std::string padRight(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string padLeft(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

std::string idleText(int64_t seconds) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "Idle (%2lld:%2lld)", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds % 3600 / 60));
    std::string s = buf;
    for (size_t at : {size_t(6), size_t(9)})
        if (s[at] == ' ')
            s[at] = '0';
    return s;
}

std::string whenText(uint16_t loginTime) {
    if (loginTime == 0xFFFF)
        return "     ";
    return twoDigits(loginTime >> 8) + ":" + twoDigits(loginTime & 0xFF);
}

std::string whoLine(int node, const std::string& speed, const std::string& status,
                    const std::string& when, const std::string& nick, const std::string& caller,
                    bool bright) {
    const std::string colour = bright ? "`f" : "`3";
    return "`2" + padLeft(IntToText(node), 4) + "`7" + padLeft(speed, 7) + colour + " " +
           padRight(status, 21) + "`7" + when + colour + " " + padRight(nick, 11) + " " +
           padRight(caller, 25) + "\r\n";
}

std::string recordLine(int node, const NodeRecord& r, int32_t now) {
    std::string status = nodeStatusText(r);
    int64_t idle = int64_t(now) - r.lastUpdate;
    if (idle > 120 && status == "Active")
        status = idleText(idle);
    return whoLine(node, nodeSpeedTextOf(r.speed), status, whenText(r.loginTime), fieldText(r.nick),
                   fieldText(r.callerName), r.status != 0 || r.activity == 1);
}

// Prints one line for every whole record. A partial record at the end is one
// that BBBS is still writing: it is left out rather than shown half-written.
void listNodeRecords() {
    std::string path = bbbs.bbbsNodeDir + "bbbsnode";
    if (!fileExists(path))
        setRobotNodeStatus(1);
    FileHandle h = OpenDataFile(path, "wb", Flavour::Fatal);
    if (!h)
        return;
    const int64_t records = std::max<int64_t>(0, h.size()) / nodeRecordSize;
    const int32_t now = UnixNow();
    uint8_t buf[nodeRecordSize];
    for (int64_t k = 0; k < records; k++) {
        if (readAt(h, k * nodeRecordSize, reinterpret_cast<char*>(buf), sizeof buf) != sizeof buf)
            return;
        int node = static_cast<int>(k) + 1;
        ConsolePrint(Target::Console, recordLine(node, decodeNodeRecord(buf), now));
        MorePause(node + 2);
    }
}

// --- bulletins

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

void setListingSink(ListingSink sink) { listingSink = std::move(sink); }

void sendCommand(const std::string& argument) {
    size_t blank = argument.find(' ');
    std::string message = blank == std::string::npos ? std::string() : argument.substr(blank + 1);
    int node = resolveTarget(argument.substr(0, blank));
    if (node == 0) {
        message = askFor(message, "`7Message: ");
        if (message.empty())
            return;
        sendNodeMessage(0, message);
        say("`fMessage sent to #chat.\r\n");
        return;
    }
    if (node < 1 || node > bbbs.bbbsNodeCount || nodeCallerName(node) == "none") {
        notAvailable();
        return;
    }
    message = askFor(message, "`7Message: ");
    if (message.empty())
        return;
    // The caller may have logged off while the message was asked for, or the
    // record could not be written: then nothing was sent.
    if (sendNodeMessage(node, replyPrefix() + message) == 0) {
        notAvailable();
        return;
    }
    say("`fMessage sent.\r\n");
}

void forwardCommand(const std::string& argument) {
    size_t pos = 0;
    int node = resolveTarget(nextWord(argument, pos));
    if (!isActiveNode(node)) {
        notAvailable();
        return;
    }
    std::string command = nextWord(argument, pos);
    std::string message = restAfterBlanks(argument, pos);
    command = askFor(command, "`7Forward command: ");
    if (command.empty())
        return;
    message = askFor(message, "`7Message: ");
    // An active node is never the robot's own, so nothing is planted for itself.
    std::string what = " `7Forwarding \"`b" + command + "`7\" to node `b" + IntToText(node);
    if (!message.empty()) {
        sendNodeMessage(node, message);
        logLineF(what + "`7 with message \"`b" + message + "`7\"...");
    } else {
        logLineF(what + "`7...");
    }
    forwardAsNode(node, command);
}

void setErrorChecking(bool off, const std::string& argument) {
    if (!isDecimal(argument)) {
        say("`fInvalid number.\r\n");
        return;
    }
    int node = decimalValue(argument);
    if (node > bbbs.bbbsNodeCount) {
        say("`fBad node number.\r\n");
        return;
    }
    if (node == cfg.robotNode) {
        say("`fYou can't change error checking status for yourself.\r\n");
        return;
    }
    if (nodeCallerName(node) == "none") {
        say("`fSorry, this node is not available.\r\n");
        say("`fError checking will be ON by default.\r\n");
        return;
    }
    setNodeErrorCheckingOff(node, off);
    logLineF(" `7Error checking for node " + argument + (off ? " set to OFF." : " set to ON."));
    sendNodeMessage(node, off ? "Error checking is set OFF by SysOp." : "Error checking is set ON by SysOp.");
}

void spyCommand(const std::string& argument) {
    std::string target = askFor(argument, "`7Target: ");
    if (target.empty())
        return;
    int node = resolveTarget(target);
    if (!isActiveNode(node)) {
        notAvailable();
        return;
    }
    sendNodeMessage(node, clickToggle);
    say("`fSpymode set.\r\n");
}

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

void clearConsole() {
    ScreenLock lk(screenMutex());
    selectConsoleWindow();
    screenSetAttr(0x07);
    screenClearWindow();
    consoleLine = 1;
}

void viewLog(bool paging) { viewLogWith(paging, false); }
void viewLogBackwards(bool paging) { viewLogWith(paging, true); }

void toggleAvailable() {
    bool available = !sysopAvailable;
    sysopAvailable = available;
    logLineF(available ? " `7SysOp available" : " `7SysOp not available");
}

void whoList() {
    say("`2Node  Speed Status               When  Nick       Caller\r\n");
    MorePause(1);
    say("`2----  ----- ------               ----  ----       ------\r\n");
    MorePause(2);
    listNodeRecords();
    int next = bbbs.bbbsNodeCount + 1;
    if (bbbs.bbbsRoboCopNode)
        ConsolePrint(Target::Console, whoLine(next++, "inf.", "Active", "     ", "BRoboCop", "", true));
    if (bbbs.bbbsHippoNode)
        ConsolePrint(Target::Console, whoLine(next, "49", "Active", "     ", "Hippo", "", true));
}

void startShell() { StartSession(shellProgram(), "", "Kestrix shell"); }

void showBulletin(const std::string& path) {
    std::string file = findBulletin(path);
    if (file.empty()) {
        say("`fSorry, bulletin not found.\r\n");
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
