#include "common/logfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "common/convert.h"
#include "platform/clock.h"

namespace {

std::mutex logMtx;
std::string logPath = "NUL";

bool logDiscarded(const std::string& p) { return p.empty() || p == "NUL"; }

// The log as held open between lines, under appendMtx: one append at a time, so
// that a line the disk takes only in part is cut off again without cutting another
// thread's line after it. The descriptor appends (O_APPEND): every line goes to the
// end as the kernel finds it then, so a log cut to nothing in place (a rotation by
// copy and truncate) goes on from its new start, with no gap of zero bytes.
std::mutex appendMtx;
struct HeldLog {
    int fd = -1;
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    bool regular = false;

    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    bool open(const std::string& p) {
        close();
        path = p;
        fd = ::open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            close();
            return false;
        }
        dev = st.st_dev;
        ino = st.st_ino;
        regular = S_ISREG(st.st_mode);
        return true;
    }
    // True when the name still names the file held: a log renamed away (rotated)
    // or deleted is not written on, the name's new file (or a new one) is.
    bool stillNamed() const {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
    }
};
HeldLog heldLog;

// This thread's LogBatch: whether one is held, how often its appends look at the
// name, and when they last did (or never, at its first line).
struct BatchLooks {
    bool held = false;
    bool looked = false;
    int recheckMs = 0;
    uint32_t lastLook = 0;

    // True when this append is to look at the name; the look is then counted as made.
    bool due() {
        if (!held)
            return true;
        const uint32_t now = clockMillis();
        if (looked && static_cast<int64_t>(now - lastLook) < recheckMs)
            return false;
        looked = true;
        lastLook = now;
        return true;
    }
};
thread_local BatchLooks batchLooks;

// Writes all of the bytes; false on a failure, with `done` the bytes the disk took.
bool writeAll(int fd, const std::string& bytes, size_t& done) {
    done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// Cuts the part of a line that a failed write left, when nothing came behind it:
// the descriptor appends, so its position lies just behind the part.
void cutPart(int fd, size_t done) {
    const off_t after = ::lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    if (after < static_cast<off_t>(done) || ::fstat(fd, &st) != 0 || st.st_size != after)
        return;
    // A cut that fails leaves the piece; the lost-lines count still tells the SysOp.
    (void)::ftruncate(fd, after - static_cast<off_t>(done));
}

}  // namespace

bool appendLogFile(const std::string& bytes) {
    std::string path;
    {
        std::lock_guard<std::mutex> lk(logMtx);
        path = logPath;
    }
    std::lock_guard<std::mutex> lk(appendMtx);
    if (logDiscarded(path)) {
        heldLog.close();
        return true;
    }
    // A new name, a log renamed away or deleted, or one that could not be opened
    // last time: opened (made) again by its name.
    if ((heldLog.fd < 0 || heldLog.path != path || (batchLooks.due() && !heldLog.stillNamed())) &&
        !heldLog.open(path))
        return false;
    size_t done = 0;
    if (writeAll(heldLog.fd, bytes, done)) {
        // A log that is no file (a pipe to a logger) is closed after each line as
        // before, so that its reader sees each line end.
        if (!heldLog.regular)
            heldLog.close();
        return true;
    }
    // A full disk may take the start of a line: without its end it would run into
    // the next line once there is room again.
    if (done > 0)
        cutPart(heldLog.fd, done);
    // Opened again for the next line: the fault may have been the file's.
    heldLog.close();
    return false;
}

LogBatch::LogBatch(int recheckMs) {
    if (batchLooks.held)
        return;
    outer_ = true;
    batchLooks = BatchLooks{true, false, recheckMs, 0};
}

LogBatch::~LogBatch() {
    if (outer_)
        batchLooks = BatchLooks{};
}

void consoleSetLogFile(const std::string& path) {
    {
        std::lock_guard<std::mutex> lk(logMtx);
        logPath = path.empty() ? "NUL" : path;
    }
    // The log no longer used is let go at once, not at the next line.
    std::lock_guard<std::mutex> lk(appendMtx);
    if (heldLog.path != path)
        heldLog.close();
}

std::string consoleLogFile() {
    std::lock_guard<std::mutex> lk(logMtx);
    return logPath;
}

std::string TimeStamp() {
    LocalTime t = clockNow();
    return TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

std::string LogDatePrefix() {
    LocalTime t = clockNow();
    return TwoDigits(t.year % 100) + TwoDigits(t.month) + TwoDigits(t.day) + " ";
}

void WriteLogSeparator() {
    // A separator that cannot be written is counted with the lost lines by the append.
    (void)appendLogFile(LogDatePrefix() + std::string(72, '-') + "\r\n");
}

namespace {

// What ends a line that a robot stopped in the middle of its write (killed, or the
// disk full) left unended at the file's end; empty when the last line is whole.
std::string endOfPiece(int fd) {
    char last = '\n';
    if (::pread(fd, &last, 1, ::lseek(fd, 0, SEEK_END) - 1) != 1 || last == '\n')
        return std::string();
    return last == '\r' ? "\n" : "\r\n";
}

}  // namespace

bool OpenLogAtStart() {
    std::string path = consoleLogFile();
    std::string pieceEnd;
    if (!logDiscarded(path)) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            pieceEnd = endOfPiece(fd);
        // Never cut: a log that exists but cannot be read (write-only) keeps its lines.
        if (fd < 0)
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    // The piece is ended, so that it stays a line of its own and the separator and
    // every line after it stay whole.
    if (!pieceEnd.empty())
        (void)appendLogFile(pieceEnd);
    WriteLogSeparator();
    return true;
}

std::string logSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned, because where char is signed, bytes from 128 up would be negative and pass for
        // control codes.
        auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) {
            out += '^';
            // Flipping bit 64 gives the caret letter: 13 becomes 77, "M", and 127 becomes 63, "?".
            out += static_cast<char>(b ^ 0x40);
        } else {
            out += c;
        }
    }
    return out;
}
