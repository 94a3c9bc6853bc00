#include "bbbs/msgtake.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "bbbs/mailbox.h"

namespace {

std::atomic<int> renameFault{0};

// How often a look waits once more for a record still being written.
constexpr int partialRecordWaits = 3;

// Waits for the file's lock, which writers that lock hold while they append. Where
// the file system offers no locks the file is read without one, as BBBS reads it.
void lockOrCarryOn(FileHandle& h) { (void)h.lockWrite(true); }

int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void steadySleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

MsgTakeClock takeClock{steadyMs, steadySleep};

void sleepMs(int ms) {
    if (ms > 0)
        takeClock.sleepMs(ms);
}

int renameAway(const std::string& from, const std::string& to) {
    if (int f = renameFault.load()) {
        errno = f;
        return -1;
    }
    return std::rename(from.c_str(), to.c_str());
}

// A writer that locks holds the file for the microseconds of its append, and a
// look that comes at its notice often finds it still there: the open is tried again
// at once for a while before the lock counts as another program's (which the
// reader waits for with "WAIT!").
constexpr int lockedRetries = 50;
constexpr auto lockedRetryPause = std::chrono::microseconds(200);

FileError openShared(const std::string& path, FileHandle& h) {
    FileError e = fileOpen(path, true, h, FileRule::RegularOnly);
    for (int i = 0; e == FileError::Locked && i < lockedRetries; i++) {
        std::this_thread::sleep_for(lockedRetryPause);
        e = fileOpen(path, true, h, FileRule::RegularOnly);
    }
    return e;
}

// Whether something other than a regular file lies at `path`: its name, or empty.
std::string notRegular(const std::string& path) {
    const FileKind k = fileLook(path).kind;
    return k == FileKind::Regular || k == FileKind::Missing ? std::string() : path;
}

// How much of a taken file one read brings into memory.
constexpr int64_t pieceBytes = 1024 * 1024;

// Notes the start of a broken piece: one count for a run of bytes that are no record.
void broken(MsgTake& t, MsgBatch& batch) {
    if (!t.inDamage)
        batch.brokenRecords++;
    t.inDamage = true;
}

// Sorts bytes that a record's start or a broken piece begins into whole records and
// broken pieces, and gives how many it used; the rest (part of a record, or a
// record that cannot be told from a piece before more bytes come) waits for more.
class RecordScan {
public:
    RecordScan(const MsgTake& t, const uint8_t* b, size_t n, bool allThere)
        : b_(b), n_(n), rs_(static_cast<size_t>(t.recordSize)), check_(t.looksWhole),
          allThere_(allThere) {}

    size_t run(MsgTake& t, MsgBatch& batch) {
        size_t p = 0;
        while (n_ - p >= rs_) {
            // A record is told from a piece by the one behind it, once that is there.
            if (check_ && !allThere_ && n_ - p < 2 * rs_)
                break;
            if (!check_ || (whole(p) && !hidesRecord(p))) {
                batch.records.append(reinterpret_cast<const char*>(b_ + p), rs_);
                t.inDamage = false;
                p += rs_;
                continue;
            }
            broken(t, batch);
            p = nextStart(p + 1);
        }
        return p;
    }

private:
    bool whole(size_t q) const { return q + rs_ <= n_ && check_(b_ + q); }
    // A whole record at q with a whole record or nothing checkable behind it.
    bool chained(size_t q) const { return whole(q) && (q + 2 * rs_ > n_ || whole(q + rs_)); }
    // True when the bytes at p pass for a record only because a shorter piece runs
    // into the next record: neither a record nor the end follows them, but a record
    // starts inside them.
    bool hidesRecord(size_t p) const {
        if (p + rs_ == n_ || (p + 2 * rs_ <= n_ && whole(p + rs_)))
            return false;
        const size_t q = nextStart(p + 1);
        return q < p + rs_ && chained(q);
    }
    // The first place from `from` on where a record may start (bytes 4 and 5 0xFF
    // 0x00) and does, or cannot be told yet; the end when none can.
    size_t nextStart(size_t from) const {
        for (size_t i = from + 4; i + 1 < n_;) {
            const void* hit = std::memchr(b_ + i, 0xFF, n_ - 1 - i);
            if (!hit)
                break;
            i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - b_);
            const size_t q = i - 4;
            if (b_[i + 1] == 0 && (q + rs_ > n_ || chained(q)))
                return q;
            i++;
        }
        return std::max(from, n_ >= 5 ? n_ - 5 : 0);
    }

    const uint8_t* b_;
    size_t n_, rs_;
    bool (*check_)(const uint8_t*);
    bool allThere_;
};

// Reads the taken file on from what was handed out, in pieces, until a piece gave
// records (they are answered before the rest is read) or `size` is reached; what
// is left there (part of a record) waits. True when it read up to `size`; false
// with `error` set on a read error.
bool readOn(FileHandle& h, MsgTake& t, int64_t size, MsgBatch& batch, FileError& error) {
    std::string buf;
    while (t.handed < size) {
        const int64_t len = std::min(size - t.handed, pieceBytes);
        buf.resize(static_cast<size_t>(len));
        if (!h.readAllAt(t.handed, buf.data(), buf.size())) {
            error = FileError::IoError;
            return false;
        }
        const bool last = t.handed + len == size;
        const size_t used =
            RecordScan(t, reinterpret_cast<const uint8_t*>(buf.data()), buf.size(), last)
                .run(t, batch);
        t.handed += static_cast<int64_t>(used);
        if (last)
            return true;
        if (!batch.records.empty())
            return false;
    }
    return true;
}

// Waits until the taken file's grace interval has passed: every writer that opened
// the node's file before it was taken has written by then.
void waitOutGrace(const MsgTake& t) {
    const int64_t left = t.removableAtMs - takeClock.nowMs();
    if (left > 0)
        sleepMs(static_cast<int>(left));
}

// What the taken file of an earlier look still holds; the file is removed once read
// to its end, where a piece left over is broken. A missing file gives nothing. False
// when the file is still there with more to read (or could not be read: `error`).
bool takeLate(MsgTake& t, MsgBatch& batch, FileError& error) {
    FileHandle h;
    FileError e = openShared(t.takenPath, h);
    // Something not ours under the taken name holds no records of ours either.
    if (e == FileError::NotFound || e == FileError::NotRegular) {
        t.handed = 0;
        t.inDamage = false;
        return true;
    }
    if (e != FileError::None) {
        error = e;
        return false;
    }
    // A writer that locks and got in before the rename finishes first.
    lockOrCarryOn(h);
    int64_t size = h.size();
    if (!readOn(h, t, size, batch, error))
        return false;
    // Removed only once every writer that opened it before its take has written:
    // what they add meanwhile is read first.
    if (t.removableAtMs > takeClock.nowMs()) {
        h.unlock();
        waitOutGrace(t);
        lockOrCarryOn(h);
        size = h.size();
        if (!readOn(h, t, size, batch, error))
            return false;
    }
    if (t.handed < size)
        broken(t, batch);
    ::unlink(t.takenPath.c_str());
    t.handed = 0;
    t.inDamage = false;
    return true;
}

// Makes the node's file again as the old one was, unless a writer has made it
// already: that one is left exactly as it is.
void remake(const std::string& path, const std::string& like) {
    struct stat st {};
    if (::stat(like.c_str(), &st) != 0)
        return;
    FileHandle h;
    if (fileCreateNew(path, h, FileRule::RegularOnly) != FileError::None)
        return;
    const int fd = h.fd();
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
        // the file stays as open() made it: still the robot's own, still writable
    }
    if (::fchown(fd, geteuid() == 0 ? st.st_uid : uid_t(-1), st.st_gid) != 0) {
        // not a member of that group: the file keeps ours
    }
}

// Reads the taken file on from what was handed out. A piece of a record at the end
// stays for the later read, which finds it finished or (at the look that removes the
// file) broken. With `waitForWhole`, a record still being written is waited for a
// little longer. Gives the file's size.
int64_t readTaken(MsgTake& t, MsgBatch& batch, bool waitForWhole) {
    FileHandle h;
    if ((batch.error = openShared(t.takenPath, h)) != FileError::None) {
        // Put in the file's place between the look and the rename.
        if (batch.error == FileError::NotRegular)
            batch.refused.push_back(t.takenPath);
        return 0;
    }
    lockOrCarryOn(h);
    int64_t size = h.size();
    for (int i = 0; waitForWhole && i < partialRecordWaits && size % t.recordSize != 0; i++) {
        h.unlock();
        sleepMs(t.graceMs);
        lockOrCarryOn(h);
        size = h.size();
    }
    // Records left in a later piece are read on by the next read.
    (void)readOn(h, t, size, batch, batch.error);
    return size;
}

// Where the directory refuses the rename: the file is taken under its lock and cut
// only when nothing has been added since it was read.
void takeInPlace(MsgTake& t, MsgBatch& batch) {
    batch.inPlace = true;
    FileHandle h;
    if ((batch.error = openShared(t.path, h)) != FileError::None) {
        if (batch.error == FileError::NotRegular)
            batch.refused.push_back(t.path);
        return;
    }
    lockOrCarryOn(h);
    std::string data;
    if (!h.seek(0) || !h.readToEnd(data)) {
        batch.error = FileError::IoError;
        return;
    }
    // Grown meanwhile: nothing is cut now, the next look takes it all.
    if (h.size() != static_cast<int64_t>(data.size()))
        return;
    MsgBatch found;
    MsgTake scan = t;
    const size_t used =
        RecordScan(scan, reinterpret_cast<const uint8_t*>(data.data()), data.size(), true)
            .run(scan, found);
    std::string tail = data.substr(used);
    if (!h.truncate(0)) {
        batch.kept = true;
        return;
    }
    t.inDamage = scan.inDamage;
    if (!tail.empty() && !(h.seek(0) && h.writeAll(tail.data(), tail.size()))) {
        // The piece is lost with its writer's record; the records are not.
        batch.brokenRecords++;
    }
    batch.records += found.records;
    batch.brokenRecords += found.brokenRecords;
}

}  // namespace

MsgTake msgTakeFor(const std::string& path, int recordSize, bool (*looksWhole)(const uint8_t*)) {
    MsgTake t;
    t.path = path;
    t.recordSize = recordSize;
    t.looksWhole = looksWhole;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // "bbbsmsg.9" waits as ".kx-taken.9": hidden, and no writer's pattern matches it.
    const std::string prefix = "bbbsmsg.";
    std::string node =
        base.compare(0, prefix.size(), prefix) == 0 ? base.substr(prefix.size()) : base;
    t.takenPath = dir + ".kx-taken." + node;
    return t;
}

MsgBatch msgTakeLook(MsgTake& t, int graceMs) {
    MsgBatch batch;
    batch.records = std::move(t.unsent);
    t.unsent.clear();
    if (!notRegular(t.takenPath).empty())
        batch.refused.push_back(t.takenPath);
    if (!takeLate(t, batch, batch.error))
        return batch;
    // A directory, a FIFO or a link in the node's place is never renamed away (it
    // would stay in the taken file's place for good) nor opened.
    const FileLook own = fileLook(t.path);
    if (own.kind != FileKind::Regular && own.kind != FileKind::Missing) {
        batch.error = FileError::NotRegular;
        batch.refused.push_back(t.path);
        return batch;
    }
    if (own.size <= 0)
        return batch;
    if (renameAway(t.path, t.takenPath) != 0) {
        if (errno != ENOENT)
            takeInPlace(t, batch);
        return batch;
    }
    // Counted from the rename: a writer that opened the file later writes to the new one.
    t.removableAtMs = takeClock.nowMs() + graceMs;
    t.graceMs = graceMs;
    t.handed = 0;
    t.inDamage = false;
    remake(t.path, t.takenPath);
    // Read at once: the writers that opened the file before the rename get their
    // second read after the grace interval, not this one's answers.
    batch.takenBytes = readTaken(t, batch, false);
    return batch;
}

MsgBatch msgTakeLateRead(MsgTake& t) {
    MsgBatch batch;
    if (fileLook(t.takenPath).kind != FileKind::Regular)
        return batch;
    waitOutGrace(t);
    (void)readTaken(t, batch, true);  // its size was said at the look
    return batch;
}

bool msgTakePending(const MsgTake& t) {
    return !t.unsent.empty() || fileLook(t.takenPath).kind == FileKind::Regular;
}

size_t msgTakeUnsent(const MsgTake& t) { return t.unsent.size(); }

bool msgTakePutBack(MsgTake& t, const std::string& records, FileOpener& opener) {
    std::string back = std::move(t.unsent) + records;
    t.unsent.clear();
    // Whole records only: a piece would shift every record appended after it. The
    // taken file goes back a piece at a time; one that cannot be read now stays for
    // the next look.
    for (;;) {
        MsgBatch late;
        FileError error = FileError::None;
        const bool done = takeLate(t, late, error);
        back += late.records;
        if (!back.empty() && !appendMessages(t.path, back, opener)) {
            t.unsent = std::move(back);
            return false;
        }
        back.clear();
        if (done || error != FileError::None)
            return true;
    }
}

void msgTakeDiscard(MsgTake& t) {
    ::unlink(t.takenPath.c_str());
    t.handed = 0;
}

void msgTakeSetRenameFault(int err) { renameFault.store(err); }

void msgTakeSetClock(MsgTakeClock c) {
    takeClock.nowMs = c.nowMs ? c.nowMs : steadyMs;
    takeClock.sleepMs = c.sleepMs ? c.sleepMs : steadySleep;
}
