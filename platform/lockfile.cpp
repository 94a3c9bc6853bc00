#include "platform/lockfile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

LockFileResult outcome(LockFileState state, std::string why) {
    LockFileResult r;
    r.state = state;
    r.why = std::move(why);
    return r;
}

// O_NOFOLLOW: a final link fails (ELOOP) instead of being followed. O_NONBLOCK:
// a FIFO put in the file's place does not hang the open.
FileHandle openLockFile(const std::string& path, bool create) {
    int flags = (create ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    return FileHandle(::open(path.c_str(), flags, 0644));
}

// Why the open file is no lock file of ours, or empty when it is one.
std::string notALockFile(const FileHandle& h) {
    struct stat st {};
    if (fstat(h.fd(), &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return "it is not a regular file";
    // A second name could make our pid overwrite a file that lies elsewhere.
    if (st.st_nlink != 1)
        return "it has more than one name (a hard link)";
    return std::string();
}

// The pid the holder wrote: decimal digits at the start of the file; 0 for none.
long writtenPid(FileHandle& h) {
    char buf[24] = {};
    ssize_t n = pread(h.fd(), buf, sizeof buf - 1, 0);
    long pid = 0;
    for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; i++) {
        pid = pid * 10 + (buf[i] - '0');
        if (pid > 99999999)
            return 0;
    }
    return pid;
}

bool lockedByOther(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

void writePid(FileHandle& h) {
    const std::string text = std::to_string(static_cast<long>(getpid())) + "\n";
    // A pid that cannot be written leaves the lock as good: it only goes unnamed.
    // Written over the old one and then cut to its length: the usual pid of the same
    // length leaves the size as it was, where a cut to nothing first would have the
    // file system drop the old block and flush the new one at every start.
    if (h.writeAllAt(0, text.data(), text.size()))
        (void)h.truncate(static_cast<int64_t>(text.size()));
}

}  // namespace

LockFileResult LockFile::take(const std::string& path) {
    h_.close();
    if (FileError e = fileFaultFor(path, true); e != FileError::None)
        return outcome(LockFileState::Failed, fileErrorName(e));
    FileHandle h = openLockFile(path, true);
    if (!h) {
        if (errno == ELOOP)
            return outcome(LockFileState::Refused, "it is a symbolic link");
        if (errno == EISDIR)
            return outcome(LockFileState::Refused, "it is a directory");
        return outcome(LockFileState::Failed, std::strerror(errno));
    }
    if (std::string why = notALockFile(h); !why.empty())
        return outcome(LockFileState::Refused, why);
    if (!h.lockWrite(false)) {
        if (errno != EAGAIN && errno != EACCES)
            return outcome(LockFileState::Failed, std::strerror(errno));
        LockFileResult r = outcome(LockFileState::Held, std::string());
        r.holderPid = writtenPid(h);
        return r;
    }
    writePid(h);
    h_ = std::move(h);
    return outcome(LockFileState::Taken, std::string());
}

LockFileProbe lockFileProbe(const std::string& path) {
    LockFileProbe p;
    FileHandle h = openLockFile(path, false);
    if (!h || !notALockFile(h).empty())
        return p;
    p.held = lockedByOther(h.fd());
    if (p.held)
        p.holderPid = writtenPid(h);
    return p;
}

bool lockFileHolderGone(long pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}
