#include "bbbs/msgtake.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> renameFault{0};

// How often a look waits once more for a record still being written.
constexpr int partialRecordWaits = 3;

// Waits for the file's lock, which writers that lock hold while they append. Where
// the file system offers no locks the file is read without one, as BBBS reads it.
void lockOrCarryOn(FileHandle& h) { (void)h.lockWrite(true); }

void sleepMs(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int renameAway(const std::string& from, const std::string& to) {
    if (int f = renameFault.load()) {
        errno = f;
        return -1;
    }
    return std::rename(from.c_str(), to.c_str());
}

// Whether something other than a regular file lies at `path`: its name, or empty.
std::string notRegular(const std::string& path) {
    const FileKind k = fileLook(path).kind;
    return k == FileKind::Regular || k == FileKind::Missing ? std::string() : path;
}

// Bytes [from, to) of an open file; false on a read error.
bool readRange(FileHandle& h, int64_t from, int64_t to, std::string& out) {
    std::string part;
    if (!h.seek(from) || !h.readToEnd(part))
        return false;
    out += part.substr(0, static_cast<size_t>(to - from));
    return true;
}

// Hands out the whole records among `bytes`; a piece left over is counted broken.
void handOut(const std::string& bytes, int recordSize, MsgBatch& batch) {
    size_t whole = bytes.size() - bytes.size() % static_cast<size_t>(recordSize);
    batch.records += bytes.substr(0, whole);
    if (whole < bytes.size())
        batch.brokenRecords++;
}

// The bytes that arrived in the taken file after what was handed out; the file is
// then removed. A missing file gives nothing.
bool takeLate(MsgTake& t, std::string& late, FileError& error) {
    FileHandle h;
    FileError e = fileOpen(t.takenPath, true, h, FileRule::RegularOnly);
    // Something not ours under the taken name holds no records of ours either.
    if (e == FileError::NotFound || e == FileError::NotRegular) {
        t.handed = 0;
        return true;
    }
    if (e != FileError::None) {
        error = e;
        return false;
    }
    // A writer that locks and got in before the rename finishes first.
    lockOrCarryOn(h);
    int64_t size = h.size();
    if (size > t.handed && !readRange(h, t.handed, size, late)) {
        error = FileError::IoError;
        return false;
    }
    ::unlink(t.takenPath.c_str());
    t.handed = 0;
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

// Reads the whole records of the taken file after the grace interval.
void readTaken(MsgTake& t, int graceMs, MsgBatch& batch) {
    sleepMs(graceMs);
    FileHandle h;
    if ((batch.error = fileOpen(t.takenPath, true, h, FileRule::RegularOnly)) != FileError::None) {
        // Put in the file's place between the look and the rename.
        if (batch.error == FileError::NotRegular)
            batch.refused.push_back(t.takenPath);
        return;
    }
    lockOrCarryOn(h);
    int64_t size = h.size();
    for (int i = 0; i < partialRecordWaits && size % t.recordSize != 0; i++) {
        h.unlock();
        sleepMs(graceMs);
        lockOrCarryOn(h);
        size = h.size();
    }
    int64_t whole = size - size % t.recordSize;
    std::string bytes;
    if (!readRange(h, 0, whole, bytes)) {
        batch.error = FileError::IoError;
        return;
    }
    batch.records += bytes;
    // A piece of a record stays for the next look, which finds it finished or broken.
    t.handed = whole;
}

// Where the directory refuses the rename: the file is taken under its lock and cut
// only when nothing has been added since it was read.
void takeInPlace(MsgTake& t, MsgBatch& batch) {
    batch.inPlace = true;
    FileHandle h;
    if ((batch.error = fileOpen(t.path, true, h, FileRule::RegularOnly)) != FileError::None) {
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
    size_t whole = data.size() - data.size() % static_cast<size_t>(t.recordSize);
    std::string tail = data.substr(whole);
    if (!h.truncate(0)) {
        batch.kept = true;
        return;
    }
    if (!tail.empty() && !(h.seek(0) && h.writeAll(tail.data(), tail.size()))) {
        // The piece is lost with its writer's record; the records are not.
        batch.brokenRecords++;
    }
    batch.records += data.substr(0, whole);
}

} // namespace

MsgTake msgTakeFor(const std::string& path, int recordSize) {
    MsgTake t;
    t.path = path;
    t.recordSize = recordSize;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // "bbbsmsg.9" waits as ".kx-taken.9": hidden, and no writer's pattern matches it.
    const std::string prefix = "bbbsmsg.";
    std::string node = base.compare(0, prefix.size(), prefix) == 0 ? base.substr(prefix.size()) : base;
    t.takenPath = dir + ".kx-taken." + node;
    return t;
}

MsgBatch msgTakeLook(MsgTake& t, int graceMs) {
    MsgBatch batch;
    std::string late;
    if (!notRegular(t.takenPath).empty())
        batch.refused.push_back(t.takenPath);
    if (!takeLate(t, late, batch.error))
        return batch;
    handOut(late, t.recordSize, batch);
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
    remake(t.path, t.takenPath);
    readTaken(t, graceMs, batch);
    return batch;
}

bool msgTakePending(const MsgTake& t) { return fileLook(t.takenPath).kind == FileKind::Regular; }

bool msgTakePutBack(MsgTake& t, const std::string& records) {
    std::string late;
    FileError error = FileError::None;
    // A taken file that cannot be read now stays for the next look; the records go
    // back all the same, since they are in no file any more.
    if (!takeLate(t, late, error))
        late.clear();
    // Whole records only: a piece would shift every record appended after it.
    MsgBatch back;
    back.records = records;
    handOut(late, t.recordSize, back);
    const std::string& bytes = back.records;
    if (bytes.empty())
        return true;
    FileHandle h;
    if (fileCreateKeep(t.path, h, FileRule::RegularOnly) != FileError::None)
        return false;
    lockOrCarryOn(h);
    return h.seekEnd() && h.writeAll(bytes.data(), bytes.size());
}

void msgTakeDiscard(MsgTake& t) {
    ::unlink(t.takenPath.c_str());
    t.handed = 0;
}

void msgTakeSetRenameFault(int err) { renameFault.store(err); }
