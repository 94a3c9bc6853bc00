#include "robot/signals.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/spawn.h"

namespace {

// Runs body in a child process, which starts with only this thread: the stop
// signals are blocked there before any other thread exists, as in the robot. The
// child's exit code comes back; 128 + N when signal N ended it, -1 on a timeout.
int inChild(const std::function<int()>& body, int timeoutMs = 5000) {
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Waits up to 2 s for the flag; true when it came.
bool waitFor(const std::atomic<int>& value, int wanted) {
    for (int i = 0; i < 400 && value != wanted; i++)
        usleep(5000);
    return value == wanted;
}

// A thread that only spins: were the signals not blocked in it, the kernel could
// pick it for the signal and the signal's default action would end the process.
struct BusyThread {
    std::atomic<bool> stop{false};
    std::thread t{[this] {
        while (!stop)
            usleep(1000);
    }};
    ~BusyThread() {
        stop = true;
        t.join();
    }
};

TEST(StopSignals, EachStopSignalRunsTheFirstActionAndTheProcessLivesOn) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        int rc = inChild([sig] {
            if (!stopSignalsBlock())
                return 10;
            BusyThread busy;
            std::atomic<int> got{0};
            if (!stopSignalsStart([&](int s) { got = s; }))
                return 11;
            kill(getpid(), sig);
            if (!waitFor(got, sig))
                return 12;
            stopSignalsEnd();
            return stopSignalsTaken() == 1 ? 0 : 13;
        });
        EXPECT_EQ(rc, 0) << stopSignalName(sig);
    }
}

TEST(StopSignals, ASecondSignalWhileStoppingEndsTheProcessAtOnce) {
    int rc = inChild([] {
        if (!stopSignalsBlock())
            return 10;
        std::atomic<int> got{0};
        // The first action returns at once, as requestQuit does; the shutdown then
        // hangs (the sleep), and only the second signal can end it.
        if (!stopSignalsStart([&](int s) { got = s; }))
            return 11;
        kill(getpid(), SIGTERM);
        if (!waitFor(got, SIGTERM))
            return 12;
        kill(getpid(), SIGINT);
        sleep(10);
        return 0;
    });
    EXPECT_EQ(rc, 128 + SIGINT);
}

TEST(StopSignals, TheSecondActionCanBeGiven) {
    int rc = inChild([] {
        if (!stopSignalsBlock())
            return 10;
        std::atomic<int> first{0}, again{0};
        if (!stopSignalsStart([&](int s) { first = s; }, [&](int s) { again = s; }))
            return 11;
        kill(getpid(), SIGHUP);
        if (!waitFor(first, SIGHUP))
            return 12;
        kill(getpid(), SIGTERM);
        if (!waitFor(again, SIGTERM))
            return 13;
        stopSignalsEnd();
        return stopSignalsTaken() == 2 ? 0 : 14;
    });
    EXPECT_EQ(rc, 0);
}

TEST(StopSignals, WithoutTheWaitingThreadASignalStaysPendingAndKillsNothing) {
    int rc = inChild([] {
        if (!stopSignalsBlock())
            return 10;
        std::atomic<int> got{0};
        if (!stopSignalsStart([&](int s) { got = s; }))
            return 11;
        stopSignalsEnd();
        kill(getpid(), SIGTERM);
        usleep(50000);
        sigset_t pending;
        sigpending(&pending);
        return got == 0 && sigismember(&pending, SIGTERM) ? 0 : 12;
    });
    EXPECT_EQ(rc, 0);
}

TEST(StopSignals, WritingToAClosedPipeFailsInsteadOfKilling) {
    int rc = inChild([] {
        if (!stopSignalsBlock())
            return 10;
        int fds[2];
        if (pipe(fds) != 0)
            return 10;
        close(fds[0]);
        ssize_t r = write(fds[1], "x", 1);
        return r < 0 && errno == EPIPE ? 0 : 12;
    });
    EXPECT_EQ(rc, 0);
}

// The signal lines of /proc/self/status of a child the robot starts.
std::string childSignalStatus() {
    std::string text;
    // A grep that does not run leaves the text empty, which the test refuses.
    (void)spawnAndWait({"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, "",
                       [&](std::string_view bytes) { text += bytes; });
    return text;
}

// The mask of a SigBlk: or SigIgn: line as a number.
unsigned long long maskOf(const std::string& status, const std::string& field) {
    size_t at = status.find(field);
    return at == std::string::npos ? ~0ULL
                                   : std::stoull(status.substr(at + field.size()), nullptr, 16);
}

// The robot blocks the stop signals and ignores SIGPIPE; the programs it starts
// (the virus scanner, events' commands) must not inherit either.
TEST(StopSignals, AChildStartsWithTheDefaultSignals) {
    int rc = inChild([] {
        if (!stopSignalsBlock())
            return 10;
        const std::string status = childSignalStatus();
        if (status.find("SigBlk:") == std::string::npos)
            return 10;
        const unsigned long long stop = (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1)) |
                                        (1ULL << (SIGHUP - 1)) | (1ULL << (SIGQUIT - 1));
        if ((maskOf(status, "SigBlk:") & stop) != 0)
            return 12;
        if ((maskOf(status, "SigIgn:") & (1ULL << (SIGPIPE - 1))) != 0)
            return 13;
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

}  // namespace
