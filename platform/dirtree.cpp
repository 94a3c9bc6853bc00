/*
 * Answers questions about paths and removes directory trees by descriptor. emptyDirectoryTree
 * opens the top directory and hands it to emptyAt, which calls removeEntry for its entries;
 * removeEntry calls emptyAt again for a subdirectory and then removes it. Entries are named
 * relative to their open directory, not by a full path. A failure travels up as false while the
 * remaining entries are still tried.
 */
#include "platform/dirtree.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <mutex>
#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/asciitext.h"

namespace {

// Owns a directory stream made from a descriptor.
struct DirStream {
    DIR* d = nullptr;
    // fdopendir takes the descriptor over only on success, so after a failure it is closed here; a
    // negative fd just leaves d null.
    explicit DirStream(int fd) : d(fd >= 0 ? fdopendir(fd) : nullptr) {
        if (!d && fd >= 0)
            ::close(fd);
    }
    ~DirStream() {
        if (d)
            closedir(d);
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
};

bool isDots(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

bool emptyAt(int dirFd, int depth);

// Removes one entry of the directory open at dirFd.
bool removeEntry(int dirFd, const char* name, int depth) {
    struct stat st {};
    // An entry that vanished since readdir named it counts as removed.
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    // O_NOFOLLOW: a directory swapped for a link meanwhile is not entered.
    int sub = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
        fchmodat(dirFd, name, 0700, 0);
        sub = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (sub < 0)
        return false;
    // Removing entries needs write and search permission, which an open for reading does not
    // prove.
    fchmod(sub, 0700);
    // emptyAt owns sub from here and closes it on every path. The removal below is tried even when
    // ok is false.
    bool ok = emptyAt(sub, depth + 1);
    return unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && ok;
}

bool emptyAt(int dirFd, int depth) {
    // A tree deeper than this is not an archive's; it would run out of descriptors.
    if (depth > 64) {
        ::close(dirFd);
        return false;
    }
    DirStream ds(dirFd);
    if (!ds.d)
        return false;
    bool ok = true;
    // A second pass retries what failed in the first, and then only its outcome counts. Without
    // rewinddir it would start at the end and find nothing.
    for (int pass = 0; pass < 2; pass++) {
        rewinddir(ds.d);
        bool again = false;
        while (struct dirent* e = readdir(ds.d)) {
            if (isDots(e->d_name))
                continue;
            if (!removeEntry(dirfd(ds.d), e->d_name, depth))
                again = true;
        }
        ok = !again;
        if (ok)
            break;
    }
    return ok;
}

}  // namespace

PathKind pathKind(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    if (S_ISDIR(st.st_mode))
        return PathKind::Directory;
    if (S_ISLNK(st.st_mode))
        return PathKind::Link;
    return PathKind::Other;
}

std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

StepKind pathStepKind(const std::string& path) {
    char c;
    // One byte of buffer is enough: readlink cuts a longer target short and still returns 1.
    // EINVAL means the path exists but is no link.
    if (::readlink(path.c_str(), &c, 1) >= 0)
        return StepKind::Link;
    if (errno == EINVAL)
        return StepKind::Other;
    return errno == ENOENT || errno == ENOTDIR ? StepKind::Missing : StepKind::Unknown;
}

bool pathWithin(const std::string& inner, const std::string& outer) {
    if (inner.empty() || outer.empty())
        return false;
    // The root already ends in '/', so the test below would fail it: for "/srv" it would look at
    // the 's'.
    if (outer == "/")
        return true;
    // The '/' check keeps siblings apart: with outer "/srv/a", inner "/srv/ab" shares the prefix
    // but has 'b' at index 6, so it is outside; "/srv/a/x" has '/' there.
    return inner == outer ||
           (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
            inner[outer.size()] == '/');
}

bool emptyDirectoryTree(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    return emptyAt(fd, 0);
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

std::string findEntryIgnoringCase(const std::string& dir, const std::string& name) {
    DirStream ds(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!ds.d)
        return std::string();
    while (struct dirent* e = readdir(ds.d)) {
        std::string n = e->d_name;
        // When two names differ only in case, the one readdir gives first wins, and that order is
        // not sorted.
        if (equalsIgnoringCase(n, name))
            return n;
    }
    return std::string();
}

bool directoryHasEntries(const std::string& dir) {
    DirStream ds(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!ds.d)
        return false;
    while (struct dirent* e = readdir(ds.d))
        if (!isDots(e->d_name))
            return true;
    return false;
}

std::vector<std::string> regularFileNames(const std::string& dir) {
    std::vector<std::string> names;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DirStream ds(fd);
    if (!ds.d)
        return names;
    while (struct dirent* e = readdir(ds.d)) {
        struct stat st {};
        if (isDots(e->d_name) || fstatat(dirfd(ds.d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode))
            names.emplace_back(e->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string makeOwnDirectory(const std::string& parent, const std::string& prefix) {
    std::string base = parent;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string tmpl = base + "/" + prefix + "XXXXXX";
    // mkdtemp overwrites the six X in place, so tmpl then holds the real name.
    if (!::mkdtemp(tmpl.data()))
        return std::string();
    return tmpl;
}

bool removeDirectoryTree(const std::string& dir) {
    // rmdir is tried even after a failed emptying. A dir missing from the start gives false,
    // unlike in removeEmptyDirectory, where ENOENT counts as gone.
    bool emptied = emptyDirectoryTree(dir);
    return ::rmdir(dir.c_str()) == 0 && emptied;
}

std::vector<std::string> passwordFileHomes() {
    // getpwent keeps its place in the file for the whole process.
    static std::mutex mtx;
    std::lock_guard<std::mutex> lk(mtx);
    std::vector<std::string> homes;
    setpwent();
    while (struct passwd* pw = getpwent()) {
        if (!pw->pw_dir || !*pw->pw_dir)
            continue;
        // Copied because the next getpwent may overwrite the record.
        std::string h = pw->pw_dir;
        if (std::find(homes.begin(), homes.end(), h) == homes.end())
            homes.push_back(h);
    }
    endpwent();
    return homes;
}

bool removeEmptyDirectory(const std::string& dir) {
    return ::rmdir(dir.c_str()) == 0 || errno == ENOENT;
}

// rename does not cross file systems: such a move fails with EXDEV and gives false.
bool renamePath(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}
