#include "platform/replace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static std::atomic<int> writeFault{0};

void replaceSetWriteFault(int err) { writeFault.store(err); }

static std::atomic<unsigned long> syncs{0};

unsigned long replaceSyncs() { return syncs.load(); }

static int syncFile(int fd) {
    syncs.fetch_add(1);
    return fsync(fd);
}

// Follows symbolic links to the file they finally name, so that the link stays a
// link; a dangling link names the file it would create. Relative link texts count
// from the link's own directory.
static std::string finalTarget(const std::string& path) {
    std::string cur = path;
    for (int hops = 0; hops < 40; hops++) {
        char buf[PATH_MAX];
        ssize_t n = readlink(cur.c_str(), buf, sizeof buf - 1);
        if (n < 0)
            return cur;  // not a link (or missing): this is the file itself
        std::string link(buf, size_t(n));
        if (link.empty() || link[0] == '/') {
            cur = link;
        } else {
            size_t slash = cur.rfind('/');
            cur = (slash == std::string::npos ? std::string() : cur.substr(0, slash + 1)) + link;
        }
    }
    return cur;  // a loop of links: let the rename fail on it
}

static std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

static std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static int writeAllTo(int fd, std::string_view data, Sync sync = Sync::Durable) {
    if (int f = writeFault.load())
        return f;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += size_t(n);
    }
    if (sync == Sync::ReadersOnly)
        return 0;
    return syncFile(fd) == 0 ? 0 : errno;
}

// For a directory we may not write: the file itself is rewritten and cut to size.
// A reader may see it half-written, but the content is not lost.
[[nodiscard]] static FileError rewriteInPlace(const std::string& target, std::string_view data,
                                              Sync sync) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return fileErrorFromErrno(errno);
    FileHandle h(fd);
    int err = writeAllTo(fd, data, sync);
    if (err == 0 && ftruncate(fd, off_t(data.size())) != 0)
        err = errno;
    return err == 0 ? FileError::None : fileErrorFromErrno(err);
}

// Gives the temporary file the old file's mode and group (and owner as root); a
// new file gets what open() would have given it.
static void copyOwnership(int fd, const std::string& target) {
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);
        if (geteuid() == 0) {
            if (fchown(fd, st.st_uid, st.st_gid) != 0) { /* keep ours */
            }
        } else if (fchown(fd, uid_t(-1), st.st_gid) != 0) {
            // not a member of that group: the file keeps ours, as a new file would
        }
        return;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
}

// The hidden name of a temporary file for `target` ("XXXXXX" is filled in by
// mkostemp); no BBBS file pattern ("bbbsmsg.*", "descript.ion") matches it.
static std::string temporaryPrefix(const std::string& dir, const std::string& target) {
    return dir + "/.kx-" + baseOf(target) + ".";
}

// A new temporary file, locked for as long as it is open: the lock tells a sweep of
// leftovers (removeStaleTemporaries) that its writer lives. -1 with errno on failure.
static int lockedTemporary(std::string& name, const std::string& prefix) {
    for (;;) {
        name = prefix + "XXXXXX";
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // Where the file system has no such locks, no sweep can take the file
        // either. Else a sweep may have come between the creation and the lock and
        // removed the file as a leftover: then it starts over with a new one.
        if (flock(fd, LOCK_EX) != 0 || pathNamesOpenFile(name, fd))
            return fd;
        ::close(fd);
    }
}

// Makes the new directory entry durable.
static void syncDirectory(const std::string& dir) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)syncFile(dfd);  // the content is on the disk: a crash keeps at worst the old name
        ::close(dfd);
    }
}

// The new content in a locked temporary file beside target, open in h (closing it
// lets the lock go). 0 or the errno of the failure; `created` tells whether the
// temporary file was made at all.
static int writeTemporary(const std::string& dir, const std::string& target, std::string_view data,
                          std::string& tmpl, FileHandle& h, bool& created,
                          Sync sync = Sync::Durable) {
    int fd = lockedTemporary(tmpl, temporaryPrefix(dir, target));
    created = fd >= 0;
    if (fd < 0)
        return errno;
    h = FileHandle(fd);
    copyOwnership(fd, target);
    return writeAllTo(fd, data, sync);
}

FileError replaceFile(const std::string& path, std::string_view data, Sync sync) {
    std::string target = finalTarget(path);
    std::string dir = directoryOf(target);
    std::string tmpl;
    FileHandle h;  // closed (and so unlocked) only after the rename
    bool created = false;
    int err = writeTemporary(dir, target, data, tmpl, h, created, sync);
    if (!created) {
        if ((err == EACCES || err == EPERM) && access(target.c_str(), W_OK) == 0)
            return rewriteInPlace(target, data, sync);
        // Creating in the directory failed, so it is the directory that is missing.
        return err == ENOENT ? FileError::PathNotFound : fileErrorFromErrno(err);
    }
    if (err == 0 && rename(tmpl.c_str(), target.c_str()) != 0)
        err = errno;
    if (err != 0) {
        unlink(tmpl.c_str());
        return fileErrorFromErrno(err);
    }
    h.close();
    // The rename is durable once the directory entry is.
    if (sync == Sync::Durable)
        syncDirectory(dir);
    return FileError::None;
}

// Where the file system has no hard links: the file is made and then filled.
[[nodiscard]] static FileError createThenFill(const std::string& path, std::string_view data) {
    FileHandle h;
    if (FileError e = fileCreateNew(path, h); e != FileError::None)
        return e;
    return h.writeAll(data.data(), data.size()) ? FileError::None : fileErrorFromErrno(errno);
}

FileError createWholeFile(const std::string& path, std::string_view data) {
    // Looked at first: the usual case is a file that is there, and it costs no
    // temporary file, no write and no sync. The link below still refuses one that
    // appears meanwhile.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0)
        return FileError::Other;
    if (FileError e = fileFaultFor(path, true); e != FileError::None)
        return e;
    const std::string dir = directoryOf(path);
    std::string tmpl;
    FileHandle h;
    bool created = false;
    int err = writeTemporary(dir, path, data, tmpl, h, created);
    if (!created)
        return err == ENOENT ? FileError::PathNotFound : fileErrorFromErrno(err);
    // A link, unlike a rename, never replaces what is there.
    if (err == 0 && link(tmpl.c_str(), path.c_str()) != 0)
        err = errno;
    unlink(tmpl.c_str());
    if (err == EPERM || err == EOPNOTSUPP)
        return createThenFill(path, data);
    if (err == EEXIST)
        return FileError::Other;
    if (err != 0)
        return fileErrorFromErrno(err);
    syncDirectory(dir);
    return FileError::None;
}

// Removes the leftovers in one directory whose names start with one of the prefixes
// and end in mkostemp's six characters.
static int removeStaleIn(const std::string& dir, const std::vector<std::string>& namePrefixes) {
    DIR* d = opendir(dir.c_str());
    if (!d)
        return 0;
    int removed = 0;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const bool ours =
            std::any_of(namePrefixes.begin(), namePrefixes.end(), [&](const std::string& p) {
                return name.size() == p.size() + 6 && name.compare(0, p.size(), p) == 0;
            });
        if (!ours)
            continue;
        const std::string full = dir + "/" + name;
        int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        FileHandle h(fd);
        struct stat st;
        // A writer that still lives holds its lock; one that died let it go.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            pathNamesOpenFile(full, fd) && unlink(full.c_str()) == 0)
            removed++;
    }
    closedir(d);
    return removed;
}

int removeStaleTemporaries(const std::vector<std::string>& paths) {
    // Each directory is read once, however many of the files live in it.
    std::map<std::string, std::vector<std::string>> prefixesByDir;
    for (const std::string& path : paths) {
        const std::string target = finalTarget(path);
        const std::string dir = directoryOf(target);
        prefixesByDir[dir].push_back(temporaryPrefix(dir, target).substr(dir.size() + 1));
    }
    int removed = 0;
    for (const auto& [dir, prefixes] : prefixesByDir)
        removed += removeStaleIn(dir, prefixes);
    return removed;
}

int removeStaleTemporaries(const std::string& path) {
    return removeStaleTemporaries(std::vector{path});
}

bool writeFileAtomic(const std::string& path, const std::string& data, Sync sync) {
    return replaceFile(path, data, sync) == FileError::None;
}
