#include "robot/lastcallers.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>

#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/startdir.h"
#include "platform/clock.h"
#include "platform/lines.h"
#include "platform/replace.h"
#include "robot/bulletins.h"
#include "robot/lctemplate.h"
#include "robot/nodestatus.h"
#include "robot/template.h"
#include "robot/userfile.h"

namespace {

// Serialises the operations between this process's threads; the advisory lock on
// ambrolc.dat (LcDataLock) does the same between processes.
std::mutex lcMutex;

constexpr const char* dataName = "ambrolc.dat";
constexpr size_t keptAtResetMax = 100;
constexpr size_t nameMax = 30, nickMax = 11, speedMax = 10;

bool sameFile(const FileHandle& h, const std::string& path) {
    struct stat a {
    }, b{};
    return fstat(h.fd(), &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// ambrolc.dat opened and write-locked for one whole operation. A reset replaces the
// file by a new one, so a lock won on the file that was replaced meanwhile is let
// go and the new file taken.
class LcDataLock {
public:
    explicit LcDataLock(const char* mode) {
        const std::string path = lcDataPath();
        for (;;) {
            // Always opened for writing, so that it can be locked; the messages keep
            // the operation's own mode word.
            h_ = OpenDataFile(path, "wb", Flavour::Fatal, true, lcFileMessages(dataName, mode));
            if (!h_ || !h_.lockWrite(true) || sameFile(h_, path))
                return;  // where the file system has no locks the mutex alone serves
            h_.close();
        }
    }
    bool opened() const { return h_.valid(); }
    FileHandle& file() { return h_; }

private:
    FileHandle h_;
};

bool readEntries(FileHandle& h, std::vector<LcEntry>& out) {
    std::string bytes;
    if (!h.seek(0) || !h.readToEnd(bytes)) {
        lcTransferFault(dataName, true, errno);
        return false;
    }
    out = decodeRecords(bytes, decodeLcEntry);
    return true;
}

bool writeEntryAt(FileHandle& h, size_t index, const LcEntry& e) {
    std::string bytes = recordBytes(e, encodeLcEntry);
    const int64_t before = h.size();
    if (h.seek(int64_t(index * lcEntrySize)) && h.writeAll(bytes.data(), bytes.size()))
        return true;
    const int err = errno;
    // An entry appended in part would be read as a damaged one: the file goes back
    // to the entries it had (the operation holds its lock).
    if (before >= 0 && h.size() > before)
        (void)h.truncate(before);
    lcTransferFault(dataName, false, err);
    return false;
}

// The first entry of the node whose caller never logged off, or -1.
int findOnline(const std::vector<LcEntry>& entries, int node) {
    for (size_t k = 0; k < entries.size(); k++)
        if (entries[k].node == node && entries[k].online())
            return int(k);
    return -1;
}

int32_t nowInMinutes() {
    // Cut to 32 bits after the subtraction, as stored: no overflow at the 2038 wrap.
    return wrap32(UnixNow64() - clockNow().second);
}

std::string cut(std::string s, size_t max) {
    if (s.size() > max)
        s.resize(max);
    return s;
}

// The bulletin (or short list) cannot be written: the SysOp learns why, BBBS keeps
// showing the last good one, and the robot goes on.
void writeOutput(const std::string& path, const std::string& text) {
    FileError e = replaceFile(path, text);
    if (e != FileError::None)
        logLineF(" `7Can't create \"" + path + "\" (" + fileErrorName(e) + ").");
}

void generateFrom(FileHandle& data) {
    std::vector<std::string> lines;
    std::vector<LcEntry> entries;
    if (!readLcTemplate(lines) || !readEntries(data, entries))
        return;
    BulletinText out = composeBulletin(lines, entries);
    writeOutput(cfg.lcBulletinFile, out.bulletin);
    if (cfg.lcShortList)
        writeOutput(lcShortListPath(), out.shortList);
}

void copyToOldBulletin() {
    if (cfg.lcOldBulletinFile.empty())
        return;
    std::string text;
    errno = 0;
    FileError e = readWholeFile(cfg.lcBulletinFile, text) ? FileError::None : FileError::NotFound;
    int saved = errno;
    if (e == FileError::None) {
        errno = 0;
        e = replaceFile(cfg.lcOldBulletinFile, text);
        saved = errno;
    }
    if (e != FileError::None)
        logLineF(" `4*** `fDosCopy error #" + IntToText(openErrorNumber(e, saved)) +
                 " at LASTC://resetlc `4***");
}

}  // namespace

std::string lcDataPath() { return resolveOwnFile(dataName); }
std::string lcShortListPath() { return boardPaths().nodeDir + "ambrolc.000"; }

BulletinText composeBulletin(const std::vector<std::string>& templateLines,
                             const std::vector<LcEntry>& entries) {
    BulletinText out;
    TemplateData data;
    auto put = [&](const std::string& line, bool toShortList) {
        std::string text = ExpandTemplateLine(line, data) + "\r\n";
        out.bulletin += text;
        if (toShortList && cfg.lcShortList)
            out.shortList += text;
    };
    const LcTemplate sections = parseLcTemplate(templateLines);
    for (const std::string& line : sections.header)
        put(line, true);
    const std::vector<std::string>& online = sections.online;
    const std::vector<std::string>& offline = sections.offline;
    data.totalUsers = int32_t(entries.size());
    for (size_t k = 1; k <= entries.size(); k++) {
        data.entry = entries[k - 1];
        const bool newest = int64_t(k) > int64_t(data.totalUsers) - cfg.lcShowToNode;
        for (const std::string& line : data.entry.online() ? online : offline) {
            if (data.entry.online())
                data.onlineUsers++;
            put(line, newest);
        }
        if (!data.entry.online())
            data.totalTime = wrap32(int64_t(data.totalTime) + data.entry.logout - data.entry.login);
        if (data.entry.calls == 0)
            data.newUsers++;
    }
    for (const std::string& line : sections.footer)
        put(line, true);
    return out;
}

void LcLogin(int node) {
    std::lock_guard<std::mutex> lk(lcMutex);
    LcEntry e;
    e.login = nowInMinutes();
    e.node = node;
    std::string name = nodeCallerNameAnyStatus(node);
    e.userNo = findUserIndex(name);
    e.name = cut(NameCase(name), nameMax);
    NodeNick seen = nodeNickAndSpeed(node);
    e.nick = cut(seen.nick, nickMax);
    e.speed = cut(seen.speed, speedMax);
    UserRecord rec;
    if (e.userNo >= 0 && readUserRecord(e.userNo, rec)) {
        e.calls = rec.timesOn;
        e.msgRead = rec.msgRead;
        e.msgDumped = rec.msgDumped;
        e.msgLeft = rec.msgLeft;
        e.uploaded = rec.filesUp;
        e.downloaded = rec.filesDown;
    }
    LcDataLock lock("wb");
    std::vector<LcEntry> entries;
    if (!lock.opened() || !readEntries(lock.file(), entries))
        return;
    int at = findOnline(entries, node);
    // A caller on a node whose last caller never logged off takes that record.
    if (writeEntryAt(lock.file(), at >= 0 ? size_t(at) : entries.size(), e))
        generateFrom(lock.file());
}

void LcLogout(int node) {
    std::lock_guard<std::mutex> lk(lcMutex);
    LcDataLock lock("wb");
    std::vector<LcEntry> entries;
    if (!lock.opened() || !readEntries(lock.file(), entries))
        return;
    int at = findOnline(entries, node);
    if (at < 0) {
        // The login came while the robot was away: there is no entry to close.
        logLineF(" `7No last-callers entry is open for node " + IntToText(node) + ".");
        return;
    }
    LcEntry& e = entries[size_t(at)];
    int32_t now = nowInMinutes();
    if (e.login == 0)
        e.login = now;
    e.logout = now;
    UserRecord rec;
    if (e.userNo >= 0 && readUserRecord(e.userNo, rec)) {
        e.msgRead = wrap32(int64_t(rec.msgRead) - e.msgRead);
        e.msgDumped = wrap32(int64_t(rec.msgDumped) - e.msgDumped);
        e.msgLeft = wrap32(int64_t(rec.msgLeft) - e.msgLeft);
        e.uploaded = wrap32(int64_t(rec.filesUp) - e.uploaded);
        e.downloaded = wrap32(int64_t(rec.filesDown) - e.downloaded);
    }
    if (writeEntryAt(lock.file(), size_t(at), e))
        generateFrom(lock.file());
}

void GenerateBulletin() {
    std::lock_guard<std::mutex> lk(lcMutex);
    LcDataLock lock("rb");
    if (lock.opened())
        generateFrom(lock.file());
}

void ResetLastCallers() {
    std::lock_guard<std::mutex> lk(lcMutex);
    copyToOldBulletin();
    LcDataLock lock("wb");
    std::vector<LcEntry> entries;
    if (!lock.opened() || !readEntries(lock.file(), entries))
        return;
    std::string kept;
    size_t online = 0;
    for (const LcEntry& e : entries)
        if (e.online() && online++ < keptAtResetMax)
            kept += recordBytes(e, encodeLcEntry);
    if (online > keptAtResetMax)
        logLineF(" `7" + IntToText(int64_t(online - keptAtResetMax)) +
                 " callers online beyond the first 100 were left out of the last callers.");
    // A new file in one step: a crash never leaves the entries cut short.
    if (replaceFile(lcDataPath(), kept) != FileError::None) {
        lcTransferFault(dataName, false, errno);
        return;
    }
    logLineF(" `7Last callers reseted.");
}

void lastCallersShow(int) {
    GenerateBulletin();
    showBulletin(cfg.lcBulletinFile);
}
