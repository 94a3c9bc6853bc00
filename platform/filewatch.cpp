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

// What a writer does to the file: every write raises IN_MODIFY at once, whether it
// appends (O_APPEND) or seeks to the end and writes (then closes: IN_CLOSE_WRITE
// comes after, and adds nothing but one more event for every write of every file
// in the directory). A writer's make (IN_CREATE) leaves it empty until its write,
// but a file linked in whole raises only that; one renamed into place raises
// IN_MOVED_TO. The kernel folds a run of equal events into one, so a burst of
// appends to one file costs one event. The watch itself ending comes unasked.
constexpr uint32_t fileEvents = IN_MODIFY | IN_CREATE | IN_MOVED_TO;

using SteadyClock = std::chrono::steady_clock;

int msLeft(SteadyClock::time_point until) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

FileWatch::FileWatch(const std::string& path) {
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
    wd_ = ::inotify_add_watch(inotify_.fd(), dir.c_str(), fileEvents | IN_ONLYDIR);
    if (wd_ < 0)
        failure_ = std::strerror(errno);
}

void FileWatch::interrupt() {
    if (!wake_)
        return;
    uint64_t one = 1;
    // A counter already set wakes the waiter just the same.
    (void)!::write(wake_.fd(), &one, sizeof one);
}

bool FileWatch::drainEvents(const std::function<bool()>& worthWaking) {
    alignas(inotify_event) char buf[16 * 1024];
    bool ours = false;
    for (;;) {
        ssize_t n = ::read(inotify_.fd(), buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW)
                ours = true;  // events were lost, the file's among them perhaps
            else if (e->mask & IN_IGNORED)
                gone_ = true;
            else if (e->len > 0 && name_ == e->name)
                ours = true;
        }
    }
    return ours && worthWaking();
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
            (void)!::read(wake_.fd(), &count, sizeof count);
            return Woke::Interrupted;
        }
        if (watched == 2 && (fds[1].revents & POLLIN)) {
            if (drainEvents(worthWaking))
                return Woke::Changed;
            if (gone_)
                return Woke::Gone;
        }
        if (msLeft(until) == 0)
            return Woke::Timeout;
    }
}
