// bbsim run as the real program, for the tests of its commands: starting it, its
// exit code and output, and the records it leaves in a board's files.
#pragma once

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bbbs/msgrecord.h"
#include "bbbs/noderecord.h"
#include "support/fixture.h"
#include "support/eventually.h"

inline std::string bbsimPath() {
    if (const char* bin = std::getenv("KX_TEST_BIN"))
        return std::string(bin) + "/bbsim";
    // Run by hand: the tests live in tests/ below the build directory.
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/'));
    return dir.substr(0, dir.rfind('/')) + "/bbsim";
}

// Starts bbsim with the arguments; its standard output comes through *outFd and its
// standard error through *errFd, each thrown away when its pointer is null. -1 when
// it can't start.
inline pid_t spawnBbsim(const std::vector<std::string>& args, int* outFd = nullptr,
                        int* errFd = nullptr) {
    int fds[2] = {-1, -1}, efds[2] = {-1, -1};
    if (outFd && pipe(fds) != 0)
        return -1;
    if (errFd && pipe(efds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(outFd ? fds[1] : null, 1);
        dup2(errFd ? efds[1] : null, 2);
        for (int fd : {fds[0], fds[1], efds[0], efds[1]})
            if (fd >= 0)
                close(fd);
        std::string path = bbsimPath();
        std::vector<char*> argv{path.data()};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    if (outFd) {
        close(fds[1]);
        *outFd = fds[0];
    }
    if (errFd) {
        close(efds[1]);
        *errFd = efds[0];
    }
    return pid;
}

// The exit code, 128 + the signal's number when a signal ended it; -1 when it did
// not start or still runs after the time (it is killed then).
inline int waitBbsim(pid_t pid, int timeoutMs) {
    if (pid <= 0)
        return -1;
    int st = 0;
    if (!eventually([&] { return waitpid(pid, &st, WNOHANG) != 0; }, timeoutMs, 20)) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        return -1;
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

struct SimRun {
    int code = -1;
    std::string out;
    std::string err;  // only from runBbsimWithErrors
};

// Everything left to read on a descriptor, which is then closed.
inline std::string drainFd(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Reads a started bbsim's output to its end, then waits for its exit.
inline SimRun finishBbsim(pid_t pid, int outFd, int timeoutMs = 10000) {
    SimRun r;
    r.out = drainFd(outFd);
    r.code = waitBbsim(pid, timeoutMs);
    return r;
}

inline SimRun runBbsim(const std::vector<std::string>& args) {
    int fd = -1;
    pid_t pid = spawnBbsim(args, &fd);
    return pid > 0 ? finishBbsim(pid, fd) : SimRun{};
}

// bbsim init for a test: the board in dir, with fixed figures.
inline SimRun initTestBoard(const std::string& dir, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"init", dir, "--seed", testBoardSeed};
    args.insert(args.end(), more.begin(), more.end());
    return runBbsim(args);
}

// As runBbsim, keeping standard error too: for the short outputs of bad usage (the
// two pipes are read one after the other).
inline SimRun runBbsimWithErrors(const std::vector<std::string>& args) {
    int out = -1, err = -1;
    pid_t pid = spawnBbsim(args, &out, &err);
    if (pid <= 0)
        return SimRun{};
    SimRun r;
    r.out = drainFd(out);
    r.err = drainFd(err);
    r.code = waitBbsim(pid, 10000);
    return r;
}

// The whole records of a nodemessage file.
inline std::vector<MsgRecord> msgRecordsIn(const std::string& path) {
    return decodeMsgRecords(readBytes(path));
}

// Node n's record in the bytes of a node status file; an empty record when the
// bytes hold none for it.
inline NodeRecord nodeRecordIn(const std::string& bytes, int n) {
    if (n < 1 || bytes.size() < size_t(n) * nodeRecordSize)
        return NodeRecord{};
    return decodeNodeRecord(recordSpan<nodeRecordSize>(bytes, size_t(n - 1) * nodeRecordSize));
}
