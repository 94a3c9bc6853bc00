#include "common/logfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "common/convert.h"
#include "platform/clock.h"

namespace {

std::mutex logMtx;
std::string logPath = "NUL";
// One append at a time: a line that the disk takes only in part is cut off again,
// and that must never cut another thread's line after it.
std::mutex appendMtx;

bool logDiscarded(const std::string& p) { return p.empty() || p == "NUL"; }

}  // namespace

bool appendLogFile(const std::string& bytes) {
    std::string path;
    {
        std::lock_guard<std::mutex> lk(logMtx);
        path = logPath;
    }
    if (logDiscarded(path))
        return true;
    std::lock_guard<std::mutex> lk(appendMtx);
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const off_t end = lseek(fd, 0, SEEK_END);
    const char* p = bytes.data();
    size_t n = bytes.size();
    bool ok = true;
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        p += w, n -= static_cast<size_t>(w);
    }
    // A full disk may take the start of a line: without its end it would run into
    // the next line once there is room again.
    if (!ok && p != bytes.data() && end >= 0 && ftruncate(fd, end) != 0) {
        // the piece stays; the lost-lines count still tells the SysOp
    }
    ::close(fd);
    return ok;
}

void consoleSetLogFile(const std::string& path) {
    std::lock_guard<std::mutex> lk(logMtx);
    logPath = path.empty() ? "NUL" : path;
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
        auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) {
            out += '^';
            out += static_cast<char>(b ^ 0x40);
        } else {
            out += c;
        }
    }
    return out;
}
