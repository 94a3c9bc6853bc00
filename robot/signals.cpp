#include "robot/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

#include "common/programexit.h"

namespace {

std::mutex stateMtx;  // guards the thread and the descriptors below
std::thread waiter;
int signalFd = -1;  // the blocked stop signals, readable one by one
int wakeFd = -1;    // written by stopSignalsEnd to end the thread
std::atomic<int> taken{0};

sigset_t stopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    // Ctrl-\ or `kill -QUIT` from a SysOp means stop, not a core with the node left on line.
    sigaddset(&set, SIGQUIT);
    return set;
}

[[noreturn]] void endAtOnce(int signo) { ExitProgramAtOnce(128 + signo); }

// One signal from the descriptor, or 0 when there was none to read.
int readSignal(int fd) {
    signalfd_siginfo info{};
    ssize_t r = read(fd, &info, sizeof info);
    return r == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

void waitLoop(int sfd, int wfd, StopSignalAction first, StopSignalAction again) {
    for (;;) {
        pollfd fds[2] = {{sfd, POLLIN, 0}, {wfd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        int signo = readSignal(sfd);
        if (signo == 0)
            continue;
        if (taken.fetch_add(1) == 0)
            first(signo);
        else
            again(signo);
    }
}

void closeFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

}  // namespace

bool stopSignalsBlock() {
    sigset_t set = stopSet();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    return sigaction(SIGPIPE, &ign, nullptr) == 0;
}

bool stopSignalsStart(StopSignalAction first, StopSignalAction again) {
    std::lock_guard<std::mutex> lk(stateMtx);
    if (waiter.joinable())
        return false;
    sigset_t set = stopSet();
    signalFd = signalfd(-1, &set, SFD_CLOEXEC);
    wakeFd = eventfd(0, EFD_CLOEXEC);
    if (signalFd < 0 || wakeFd < 0) {
        closeFd(signalFd);
        closeFd(wakeFd);
        return false;
    }
    if (!again)
        again = endAtOnce;
    taken = 0;
    waiter = std::thread(waitLoop, signalFd, wakeFd, std::move(first), std::move(again));
    return true;
}

void stopSignalsEnd() {
    std::lock_guard<std::mutex> lk(stateMtx);
    if (!waiter.joinable())
        return;
    uint64_t one = 1;
    if (write(wakeFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
        // An eventfd write fails only on overflow: the thread is being woken anyway.
    }
    // The action for a signal may be running on the waiting thread and may itself
    // end the robot; it is never this thread, so joining cannot wait on itself.
    if (waiter.get_id() == std::this_thread::get_id())
        waiter.detach();
    else
        waiter.join();
    closeFd(signalFd);
    closeFd(wakeFd);
}

int stopSignalsTaken() { return taken; }

const char* stopSignalName(int signo) {
    switch (signo) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "signal";
    }
}
