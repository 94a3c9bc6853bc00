/*
 * Copies a regular file or reads its beginning, reporting failures as errno numbers. Both
 * functions get their source through openRegular, which checks the type before any byte is read;
 * the FileHandle closes the descriptor on every return.
 */
#include "platform/filecopy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace {

// Opens a regular file for reading, refusing links, devices and pipes.
int openRegular(const std::string& path, FileHandle& h) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer. The type is then checked
    // on the descriptor, so it is that of the file really opened.
    h = FileHandle(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!h)
        return errno;
    struct stat st {};
    if (fstat(h.fd(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    return 0;
}

}  // namespace

int copyRegularFile(const std::string& src, const std::string& dst, bool replace) {
    FileHandle in;
    if (int e = openRegular(src, in))
        return e;
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
    FileHandle out(::open(dst.c_str(), flags, 0666));
    if (!out)
        return errno;
    char buf[65536];
    for (;;) {
        ssize_t n = in.readSome(buf, sizeof buf);
        if (n < 0) {
            // No half copy stays: in a directory BBBS offers, it would pass for the file.
            int e = errno ? errno : EIO;
            out.close();
            ::unlink(dst.c_str());
            return e;
        }
        if (n == 0)
            break;
        if (!out.writeAll(buf, static_cast<size_t>(n))) {
            // Saved before close and unlink can change errno; EIO replaces a 0, which would read
            // as success.
            int e = errno ? errno : EIO;
            out.close();
            ::unlink(dst.c_str());
            return e;
        }
    }
    return 0;
}

int readRegularFilePrefix(const std::string& path, size_t max, std::string& out) {
    FileHandle in;
    if (int e = openRegular(path, in))
        return e;
    out.assign(max, '\0');
    size_t got = 0;
    while (got < max) {
        ssize_t n = in.readSome(out.data() + got, max - got);
        if (n < 0)
            return errno ? errno : EIO;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    // Cuts off the unused filler: a 10-byte file read with max 16 leaves 10 bytes.
    out.resize(got);
    return 0;
}
