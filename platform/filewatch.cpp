#include "platform/filewatch.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace {

// The directory is asked only for a file made (IN_CREATE) or renamed (IN_MOVED_TO)
// into the name: every other node's file and bbbsnode are written to all the time,
// and a notice for each of those writes would be work for the kernel on every
// append by anyone. A file linked in whole raises only IN_CREATE, one renamed into
// place only IN_MOVED_TO.
constexpr uint32_t dirEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;

// The file itself is asked for its writes: every write raises IN_MODIFY at once,
// whether it appends (O_APPEND) or seeks to the end and writes, and the kernel
// folds a run of them into one. A watch is on the inode, so when the file is
// renamed away (the reader's take) it would follow it: IN_MOVE_SELF says to move
// it to the file that has the name now. Its removal (IN_IGNORED) comes unasked. A
// symbolic link in the file's place is watched itself, never the file it points to:
// that one is not read either.
constexpr uint32_t fileEvents = IN_MODIFY | IN_MOVE_SELF | IN_DONT_FOLLOW;

using SteadyClock = std::chrono::steady_clock;

int msLeft(SteadyClock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

FileWatch::FileWatch(const std::string& path) : path_(path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    inotify_ = FileHandle(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotify_) {
        failure_ = std::strerror(errno);
        return;
    }
    wake_ = FileHandle(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake_) {
        failure_ = std::strerror(errno);
        return;
    }
    dirWd_ = ::inotify_add_watch(inotify_.fd(), dir.c_str(), dirEvents);
    if (dirWd_ < 0) {
        failure_ = std::strerror(errno);
        return;
    }
    // A file that is there but cannot be watched would be written unseen.
    if (!watchFile() && gone_) {
        inotify_ = FileHandle();
        dirWd_ = -1;
        gone_ = false;
    }
}

bool FileWatch::watchFile() {
    const int wd = ::inotify_add_watch(inotify_.fd(), path_.c_str(), fileEvents);
    if (wd < 0 && errno != ENOENT)
        endWatch(std::string("the file cannot be watched: ") + std::strerror(errno));
    // The same file again keeps its watch; another one's watch is dropped (its
    // IN_IGNORED then names a watch no longer ours).
    if (fileWd_ >= 0 && wd != fileWd_)
        (void)::inotify_rm_watch(inotify_.fd(), fileWd_);
    fileWd_ = wd < 0 ? -1 : wd;
    return fileWd_ >= 0;
}

void FileWatch::endWatch(const std::string& why) {
    if (!gone_)
        failure_ = why;
    gone_ = true;
}

void FileWatch::interrupt() {
    if (!wake_)
        return;
    uint64_t one = 1;
    // A counter already set wakes the waiter just the same.
    (void)!::write(wake_.fd(), &one, sizeof one);
}

bool FileWatch::takeEvent(const inotify_event& e) {
    if (e.mask & IN_Q_OVERFLOW) {
        // Events were lost, the file's among them perhaps, or the making of a new one.
        (void)watchFile();
        return true;
    }
    if (e.wd == dirWd_) {
        if (e.mask & IN_IGNORED) {
            endWatch("the directory's watch has ended");
            return false;
        }
        if (e.len == 0 || name_ != e.name)
            return false;
        // A writer may have made the file and written to it before its watch was
        // there: the new file is a change in itself.
        (void)watchFile();
        return true;
    }
    // Late writes into a file that had the name once (the taken file) are not ours.
    if (e.wd != fileWd_)
        return false;
    if (e.mask & IN_IGNORED) {
        // Deleted: the name's next file raises IN_CREATE. Until then the name has
        // none, which its waiter may want to put right.
        fileWd_ = -1;
        return true;
    }
    // Renamed away: the watch moves to the file the name has now, or to none.
    if (e.mask & IN_MOVE_SELF)
        (void)watchFile();
    return true;
}

bool FileWatch::drainEvents(const std::function<bool()>& worthWaking) {
    alignas(inotify_event) char buf[16 * 1024];
    bool changed = false;
    for (;;) {
        ssize_t n = ::read(inotify_.fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0) {
            // An inotify descriptor never reads as empty: it is not one any more.
            endWatch(n < 0 ? std::string("the notices cannot be read: ") + std::strerror(errno)
                           : "the notices cannot be read");
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            eventsRead_++;
            if (takeEvent(*e))
                changed = true;
        }
    }
    return changed && worthWaking();
}

FileWatch::Woke FileWatch::wait(int timeoutMs, const std::function<bool()>& worthWaking) {
    const auto until = SteadyClock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    if (!wake_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(msLeft(until)));
        return Woke::Timeout;
    }
    // Without a watch the wait still ends at interrupt().
    const nfds_t watched = ok() && !gone_ ? 2 : 1;
    for (;;) {
        pollfd fds[2] = {{wake_.fd(), POLLIN, 0}, {inotify_.fd(), POLLIN, 0}};
        int r = ::poll(fds, watched, msLeft(until));
        if (r < 0 && errno != EINTR)
            return Woke::Timeout;
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            (void)!::read(wake_.fd(), &count,
                          sizeof count);  // only empties the wake-up; its count is not needed
            return Woke::Interrupted;
        }
        if (watched == 2 && (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)))
            endWatch("the notices cannot be read");
        else if (watched == 2 && (fds[1].revents & POLLIN) && drainEvents(worthWaking))
            return Woke::Changed;
        if (watched == 2 && gone_)
            return Woke::Gone;
        if (msLeft(until) == 0)
            return Woke::Timeout;
    }
}
