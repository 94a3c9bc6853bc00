/*
 * Sums file sizes below a directory and asks the file system for its free room. treeBytes starts a
 * recursion in which the levels share one running total, so reaching the limit ends them all. What
 * cannot be opened or examined adds nothing.
 */
#include "platform/diskspace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

void addBelow(int dirFd, uint64_t& total, uint64_t stopAbove, int depth) {
    DIR* d = fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return;
    }
    while (struct dirent* e = readdir(d)) {
        // Tested between entries, so the total may overshoot: with stopAbove 100 and files of 60
        // bytes, it ends at 120.
        if (total > stopAbove)
            break;
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode)) {
            total += static_cast<uint64_t>(st.st_size);
        } else if (S_ISDIR(st.st_mode) && depth < 256) {
            int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                addBelow(sub, total, stopAbove, depth + 1);
        }
    }
    closedir(d);
}

}  // namespace

uint64_t treeBytes(const std::string& dir, uint64_t stopAbove) {
    uint64_t total = 0;
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        addBelow(fd, total, stopAbove, 0);
    return total;
}

uint64_t freeBytesAt(const std::string& dir) {
    struct statvfs v {};
    if (statvfs(dir.c_str(), &v) != 0)
        return 0;
    // f_bavail counts units of f_frsize: 1000 units of 4096 give 4096000 bytes.
    return static_cast<uint64_t>(v.f_bavail) * v.f_frsize;
}
