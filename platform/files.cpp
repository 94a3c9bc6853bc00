#include "platform/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
std::mutex hookMtx;
FileFaultHook faultHook;
std::atomic<bool> faultHookSet{false};  // spares every open the lock when no test hooks it
std::mutex readHookMtx;
FileReadHook readHook;
std::atomic<bool> readHookSet{false};  // spares every read the lock when no test hooks it
std::mutex writeHookMtx;
FileWriteHook writeHook;
std::atomic<bool> writeHookSet{false};  // spares every write the lock when no test hooks it

// The failure a test hook asks for a write (or a cut) of fd, or 0; errno is set.
int hookedWriteFault(int fd, bool cut) {
    if (!writeHookSet.load(std::memory_order_acquire))
        return 0;
    std::lock_guard<std::mutex> lk(writeHookMtx);
    const int err = writeHook ? writeHook(fd, cut) : 0;
    if (err != 0)
        errno = err;
    return err;
}

// The failure a test hook asks for a read of fd, or 0.
int hookedReadFault(int fd) {
    if (!readHookSet.load(std::memory_order_acquire))
        return 0;
    std::lock_guard<std::mutex> lk(readHookMtx);
    // Tested again under the lock, since the hook may have been removed after the flag was read.
    return readHook ? readHook(fd) : 0;
}

// One read(2), or the failure a test hook asks for.
ssize_t hookedRead(int fd, void* buf, size_t n) {
    // To the callers an injected failure looks like one from the kernel. An injected EINTR is
    // therefore retried, and the hook is asked again on each turn.
    if (int err = hookedReadFault(fd); err != 0) {
        errno = err;
        return -1;
    }
    return ::read(fd, buf, n);
}

// One pread(2), or the failure a test hook asks for.
ssize_t hookedReadAt(int fd, void* buf, size_t n, int64_t pos) {
    if (int err = hookedReadFault(fd); err != 0) {
        errno = err;
        return -1;
    }
    return ::pread(fd, buf, n, static_cast<off_t>(pos));
}

[[nodiscard]] FileError injected(const std::string& path, bool create) {
    if (!faultHookSet.load(std::memory_order_acquire))
        return FileError::None;
    std::lock_guard<std::mutex> lk(hookMtx);
    return faultHook ? faultHook(path, create) : FileError::None;
}

// A lock that another open file holds and that would conflict with our access.
bool conflictingLock(int fd, bool write) {
    struct flock fl {};
    fl.l_type = write ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
}

// Which file a name or descriptor is, and its size. statx is asked for nothing
// more, which costs the file system less than a whole stat.
// The identity and the type of a file (`name` of `dirfd`, or the descriptor itself
// with AT_EMPTY_PATH), in one call.
bool fileIdOf(int dirfd, const char* name, int flags, FileIdentity& out, mode_t& mode) {
    struct statx sx {};
    if (::statx(dirfd, name, flags, STATX_TYPE | STATX_INO, &sx) == 0) {
        out = {sx.stx_dev_major, sx.stx_dev_minor, sx.stx_ino};
        mode = sx.stx_mode;
        return true;
    }
    if (errno != ENOSYS)
        return false;
    struct stat st {};
    if (::fstatat(dirfd, name, &st, flags) != 0)
        return false;
    out = {major(st.st_dev), minor(st.st_dev), st.st_ino};
    mode = st.st_mode;
    return true;
}

// The one open of every file of this module. Under FileRule::RegularOnly a final
// symbolic link fails the open (O_NOFOLLOW: ELOOP) instead of being followed, also
// where O_CREAT would have made the file a dangling link points to; O_NONBLOCK keeps
// a FIFO or a device from holding the open up. What was opened is then checked to
// be a regular file before anything reads or writes it.
// `opened` receives the identity of the file opened, from the same call that checks
// its type.
[[nodiscard]] FileError openChecked(int dirfd, const char* name, int flags, FileRule rule,
                                    FileHandle& out, FileIdentity& opened) {
    const bool regularOnly = rule == FileRule::RegularOnly;
    if (regularOnly)
        flags |= O_NOFOLLOW | O_NONBLOCK;
    int fd = ::openat(dirfd, name, flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        if (regularOnly && (err == ELOOP || err == EISDIR || err == ENXIO || err == ENODEV))
            return FileError::NotRegular;
        return err == EISDIR ? FileError::Other : fileErrorFromErrno(err);
    }
    FileHandle h(fd);
    mode_t mode = 0;
    if (!fileIdOf(fd, "", AT_EMPTY_PATH, opened, mode))
        return fileErrorFromErrno(errno);
    if (!S_ISREG(mode) && (regularOnly || S_ISDIR(mode)))
        return regularOnly ? FileError::NotRegular : FileError::Other;
    // A regular file never blocks, with the flag or without it (it only kept the
    // open off a FIFO): it is left as it is, which spares two calls an open.
    out = std::move(h);
    return FileError::None;
}

[[nodiscard]] FileError openChecked(int dirfd, const char* name, int flags, FileRule rule,
                                    FileHandle& out) {
    FileIdentity opened;
    return openChecked(dirfd, name, flags, rule, out, opened);
}
}  // namespace

FileError fileErrorFromErrno(int err) {
    switch (err) {
    case 0: return FileError::None;
    case ENOENT: return FileError::NotFound;
    case ENOTDIR: return FileError::PathNotFound;
    case EROFS: return FileError::ReadOnly;
    case EIO:
    case ENXIO:
    case ENODEV: return FileError::IoError;
    case ENAMETOOLONG: return FileError::NameTooLong;
    case ENOSPC:
    case EDQUOT: return FileError::DiskFull;
    case EACCES:
    case EPERM: return FileError::Denied;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
    case EINTR:
    case EMFILE:
    case ENFILE: return FileError::Busy;
    default: return FileError::Other;
    }
}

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
    case FileError::NotRegular: return ELOOP;
    default: return EINVAL;
    }
}

FileClass fileErrorClass(FileError e) {
    switch (e) {
    case FileError::None: return FileClass::Ok;
    case FileError::Busy:
    case FileError::Locked: return FileClass::Wait;
    default: return FileClass::Report;
    }
}

const char* fileErrorName(FileError e) {
    switch (e) {
    case FileError::None: return "no error";
    case FileError::NotFound: return "file not found";
    case FileError::PathNotFound: return "path not found";
    case FileError::ReadOnly: return "read-only file system";
    case FileError::IoError: return "I/O error";
    case FileError::NameTooLong: return "file name too long";
    case FileError::DiskFull: return "disk full";
    case FileError::Denied: return "access denied";
    case FileError::Busy: return "busy";
    case FileError::Locked: return "locked";
    case FileError::NotRegular: return "not a regular file";
    case FileError::Other: return "open failed";
    }
    return "open failed";
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &o) {
        close();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

void FileHandle::close() {
    if (fd_ >= 0)
        ::close(fd_);
    // Makes a second close, and the destructor, do nothing; the old number may by then belong to
    // another file.
    fd_ = -1;
}

namespace {

// Moves n bytes by calls of `one` (one read or write of up to m bytes, `done` bytes
// in): interrupted calls are repeated; false on an error or a call that moves nothing.
template <typename Byte, typename One> bool transferAll(Byte* p, size_t n, One one) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = one(p + done, n - done, done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

bool FileHandle::readAll(void* buf, size_t n) {
    return transferAll(static_cast<char*>(buf), n,
                       [&](char* p, size_t m, size_t) { return hookedRead(fd_, p, m); });
}

bool FileHandle::readAllAt(int64_t pos, void* buf, size_t n) {
    return transferAll(static_cast<char*>(buf), n, [&](char* p, size_t m, size_t done) {
        return hookedReadAt(fd_, p, m, pos + static_cast<int64_t>(done));
    });
}

// A single read that may return fewer bytes than asked, and 0 at the end of the file; only EINTR
// is retried.
ssize_t FileHandle::readSome(void* buf, size_t n) {
    ssize_t r;
    do
        r = hookedRead(fd_, buf, n);
    while (r < 0 && errno == EINTR);
    return r;
}

ssize_t FileHandle::readSomeAt(int64_t pos, void* buf, size_t n) const {
    ssize_t r;
    do
        r = hookedReadAt(fd_, buf, n, pos);
    while (r < 0 && errno == EINTR);
    return r;
}

ssize_t FileHandle::writeSome(const void* buf, size_t n) {
    if (hookedWriteFault(fd_, false) != 0)
        return -1;
    ssize_t w;
    do
        w = ::write(fd_, buf, n);
    while (w < 0 && errno == EINTR);
    return w;
}

bool FileHandle::writeAll(const void* buf, size_t n) {
    if (hookedWriteFault(fd_, false) != 0)
        return false;
    return transferAll(static_cast<const char*>(buf), n,
                       [&](const char* p, size_t m, size_t) { return ::write(fd_, p, m); });
}

bool FileHandle::writeAllAt(int64_t pos, const void* buf, size_t n) {
    if (hookedWriteFault(fd_, false) != 0)
        return false;
    return transferAll(static_cast<const char*>(buf), n, [&](const char* p, size_t m, size_t done) {
        return ::pwrite(fd_, p, m, static_cast<off_t>(pos + static_cast<int64_t>(done)));
    });
}

bool FileHandle::seek(int64_t pos) { return lseek(fd_, pos, SEEK_SET) == pos; }
bool FileHandle::seekEnd() { return lseek(fd_, 0, SEEK_END) >= 0; }

int64_t FileHandle::seekToEnd() {
    off_t end = lseek(fd_, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

int64_t FileHandle::size() const {
    struct stat st {};
    return fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool FileHandle::truncate(int64_t len) {
    return hookedWriteFault(fd_, true) == 0 && ftruncate(fd_, len) == 0;
}

bool FileHandle::readToEnd(std::string& out) {
    char buf[65536];
    for (;;) {
        ssize_t r = readSome(buf, sizeof buf);
        if (r < 0)
            return false;
        if (r == 0)
            return true;
        out.append(buf, static_cast<size_t>(r));
    }
}

bool FileHandle::lockWrite(bool wait) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    int r;
    // l_start and l_len stay 0, which covers the whole file however far it grows. Without wait, a
    // conflicting lock makes this fail at once instead of blocking.
    do
        r = fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

void FileHandle::unlock() {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fcntl(fd_, F_OFD_SETLK, &fl);
}

FileError fileOpen(const std::string& path, bool write, FileHandle& out, FileRule rule) {
    out.close();
    if (FileError e = injected(path, false); e != FileError::None)
        return e;
    FileHandle h;
    if (FileError e = openChecked(AT_FDCWD, path.c_str(), write ? O_RDWR : O_RDONLY, rule, h);
        e != FileError::None)
        return e;
    if (conflictingLock(h.fd(), write))
        return FileError::Locked;
    out = std::move(h);
    return FileError::None;
}

FileError dirOpen(const std::string& path, DirHandle& out) {
    out.h_.close();
    out.path_ = path.empty() || path.back() == '/' ? path : path + "/";
    // O_PATH: the directory is only named through, never read.
    int fd = ::open(out.path_.empty() ? "." : out.path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return fileErrorFromErrno(errno);
    out.h_ = FileHandle(fd);
    return FileError::None;
}

FileError fileOpenForAppendIn(const DirHandle& dir, const char* name, FileHandle& out,
                              FileIdentity& opened, FileRule rule) {
    out.close();
    // The whole path is made only for a test's hook: the point is not to need it.
    if (faultHookSet.load(std::memory_order_acquire))
        if (FileError e = injected(dir.path() + name, false); e != FileError::None)
            return e;
    return openChecked(dir.fd(), name, O_RDWR | O_APPEND, rule, out, opened);
}

bool fileStillNamed(const FileIdentity& opened, const DirHandle& dir, const char* name) {
    FileIdentity named;
    mode_t mode = 0;
    return fileIdOf(dir.fd(), name, 0, named, mode) && named == opened;
}

FileError fileCreate(const std::string& path, FileHandle& out, FileRule rule) {
    out.close();
    if (FileError e = injected(path, true); e != FileError::None)
        return e;
    // Under RegularOnly the file is cut only once it is known to be a regular one.
    if (rule == FileRule::RegularOnly) {
        FileError e = openChecked(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT, rule, out);
        if (e == FileError::None && !out.truncate(0)) {
            e = fileErrorFromErrno(errno);
            out.close();
        }
        return e;
    }
    return openChecked(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_TRUNC, rule, out);
}

FileError fileCreateNew(const std::string& path, FileHandle& out, FileRule rule) {
    out.close();
    if (FileError e = injected(path, true); e != FileError::None)
        return e;
    // Anything of the name, a dangling link too, fails it (EEXIST: Other).
    return openChecked(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_EXCL, rule, out);
}

FileError fileFaultFor(const std::string& path, bool create) { return injected(path, create); }

bool pathNamesOpenFile(const std::string& path, int fd) {
    struct stat a {
    }, b{};
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file counts as existing and a dangling one does
    // not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t fileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeDirectories(const std::string& path) {
    if (path.empty())
        return true;
    std::string cur;
    for (size_t i = 0; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            if (!cur.empty() && !isDirectory(cur) && mkdir(cur.c_str(), 0777) != 0 &&
                errno != EEXIST)
                return false;
        }
        if (i < path.size())
            cur += path[i];
    }
    return isDirectory(path);
}

bool readWholeFile(const std::string& path, std::string& out) {
    FileHandle h;
    out.clear();
    if (fileOpen(path, false, h) != FileError::None)
        return false;
    return h.readToEnd(out);
}

void filesSetFaultHook(FileFaultHook hook) {
    std::lock_guard<std::mutex> lk(hookMtx);
    faultHookSet.store(static_cast<bool>(hook), std::memory_order_release);
    faultHook = std::move(hook);
}

void filesSetReadHook(FileReadHook hook) {
    std::lock_guard<std::mutex> lk(readHookMtx);
    // The flag is taken from hook before the move below leaves it unspecified. A reader that sees
    // the flag early waits for the mutex and then finds the new hook.
    readHookSet.store(static_cast<bool>(hook), std::memory_order_release);
    readHook = std::move(hook);
}

void filesSetWriteHook(FileWriteHook hook) {
    std::lock_guard<std::mutex> lk(writeHookMtx);
    writeHookSet.store(static_cast<bool>(hook), std::memory_order_release);
    writeHook = std::move(hook);
}

FileError fileCreateKeep(const std::string& path, FileHandle& out, FileRule rule) {
    out.close();
    if (FileError e = injected(path, true); e != FileError::None)
        return e;
    return openChecked(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT, rule, out);
}

FileLook fileLook(const std::string& path) {
    FileLook l;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        l.kind = errno == ENOENT || errno == ENOTDIR ? FileKind::Missing : FileKind::Unknown;
        return l;
    }
    l.dev = st.st_dev;
    l.ino = st.st_ino;
    if (S_ISREG(st.st_mode)) {
        l.kind = FileKind::Regular;
        l.size = static_cast<int64_t>(st.st_size);
    } else if (S_ISLNK(st.st_mode)) {
        l.kind = FileKind::Link;
    } else if (S_ISDIR(st.st_mode)) {
        l.kind = FileKind::Directory;
    } else if (S_ISFIFO(st.st_mode)) {
        l.kind = FileKind::Fifo;
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        l.kind = FileKind::Device;
    } else if (S_ISSOCK(st.st_mode)) {
        l.kind = FileKind::Socket;
    } else {
        l.kind = FileKind::Unknown;
    }
    return l;
}

const char* fileKindName(FileKind k) {
    switch (k) {
    case FileKind::Missing: return "nothing";
    case FileKind::Regular: return "a regular file";
    case FileKind::Link: return "a symbolic link";
    case FileKind::Directory: return "a directory";
    case FileKind::Fifo: return "a FIFO";
    case FileKind::Device: return "a device";
    case FileKind::Socket: return "a socket";
    case FileKind::Unknown: break;
    }
    return "something that is not a regular file";
}
