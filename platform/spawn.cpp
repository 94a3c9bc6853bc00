#include "platform/spawn.h"
#include "platform/beforewait.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The spawn attributes and file actions, destroyed on every path.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

struct Pipe {
    int rd = -1, wr = -1;
    ~Pipe() {
        if (rd >= 0)
            ::close(rd);
        if (wr >= 0)
            ::close(wr);
    }
};

// An ignored SIGCHLD would make the kernel reap our children before we can wait for
// their exit codes.
void keepChildSignal() {
    struct sigaction sa {};
    if (sigaction(SIGCHLD, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN) {
        sa.sa_handler = SIG_DFL;
        sigaction(SIGCHLD, &sa, nullptr);
    }
}

// A fresh process's signals: nothing blocked, every disposition the default one.
int freshSignals(posix_spawnattr_t& attr, short extraFlags) {
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    int rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&attr, &all);
    if (rc == 0)
        rc = posix_spawnattr_setflags(
            &attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extraFlags));
    return rc;
}

// stdin from /dev/null, stdout and stderr to outFd (or /dev/null when -1), nothing else.
int childDescriptors(posix_spawn_file_actions_t& fa, int outFd) {
    int rc = posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0 && outFd >= 0) {
        rc = posix_spawn_file_actions_adddup2(&fa, outFd, 1);
        if (rc == 0)
            rc = posix_spawn_file_actions_adddup2(&fa, outFd, 2);
    } else if (rc == 0) {
        rc = posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        if (rc == 0)
            rc = posix_spawn_file_actions_adddup2(&fa, 1, 2);
    }
    // Descriptors opened by libraries without O_CLOEXEC must not reach the child either.
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    return rc;
}

std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
    std::vector<char*> p;
    p.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        p.push_back(const_cast<char*>(a.c_str()));
    p.push_back(nullptr);
    return p;
}

// Both ends of a pipe above the standard descriptors, closed on exec, so that the
// child's dup2 onto 0..2 never lands on one of them.
bool pipeAbove2(Pipe& p) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    for (int& fd : fds)
        if (fd <= 2) {
            int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            ::close(fd);
            fd = moved;
        }
    p.rd = fds[0], p.wr = fds[1];
    return p.rd >= 0 && p.wr >= 0;
}

// Where argv[0] may be, in the order a PATH search tries them.
std::vector<std::string> programCandidates(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return {program};
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/bin:/usr/bin";
    std::vector<std::string> out;
    for (;;) {
        size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        out.push_back(dir.empty() ? "./" + program : std::string(dir) + "/" + program);
        if (colon == std::string_view::npos)
            return out;
        dirs.remove_prefix(colon + 1);
    }
}

// All the child needs between fork and exec, prepared by the parent: the child of
// a threaded process may only make async-signal-safe calls, so nothing there
// allocates.
struct ChildPlan {
    const char* const* paths;
    size_t pathCount;
    char* const* argv;
    char* const* env;
    const char* workDir;  // nullptr: ours
    int outFd;            // becomes standard output and error
    int reportFd;         // close-on-exec: the errno of a failed start goes here
    pid_t parent;
    uint64_t maxFileBytes;  // 0: no limit
};

[[noreturn]] void childFails(int reportFd, int err) {
    ssize_t w = ::write(reportFd, &err, sizeof err);
    (void)w;
    _exit(127);
}

// The child side of spawnAndWait.
[[noreturn]] void runChild(const ChildPlan& p) {
    // The child dies with the robot, also when the robot is killed and ends no child
    // itself. The signal comes when the thread that forked ends; that thread waits in
    // spawnAndWait until the child has ended, so it ends before the child only when
    // the whole robot goes.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        childFails(p.reportFd, errno);
    if (getppid() != p.parent)
        _exit(127);  // the robot went before the line above
    // A session of its own, without a controlling terminal: a program that opens
    // /dev/tty to ask for a password fails at once instead of being stopped by job
    // control, and nothing it does reaches our terminal's job control. Its group is
    // the one that an end or a time limit signals.
    if (setsid() < 0)
        childFails(p.reportFd, errno);
    if (p.maxFileBytes) {
        struct rlimit lim {
            static_cast<rlim_t>(p.maxFileBytes), static_cast<rlim_t>(p.maxFileBytes)
        };
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
            childFails(p.reportFd, errno);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; sig++)
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int nul = ::open("/dev/null", O_RDONLY);
    if (nul < 0 || dup2(nul, 0) < 0)
        childFails(p.reportFd, errno);
    if (dup2(p.outFd, 1) < 0 || dup2(p.outFd, 2) < 0)
        childFails(p.reportFd, errno);
    // Nothing of ours but the report pipe, which exec closes. Descriptors opened by
    // libraries without O_CLOEXEC must not reach the child either.
    if (p.reportFd > 3)
        close_range(3, static_cast<unsigned>(p.reportFd - 1), 0);
    close_range(static_cast<unsigned>(p.reportFd + 1), ~0U, 0);
    if (p.workDir && chdir(p.workDir) != 0)
        childFails(p.reportFd, errno);
    int err = ENOENT;
    for (size_t i = 0; i < p.pathCount; i++) {
        execve(p.paths[i], p.argv, p.env);
        if (errno == EACCES)
            err = EACCES;
        else if (errno != ENOENT && errno != ENOTDIR) {
            err = errno;
            break;
        }
    }
    childFails(p.reportFd, err);
}

// 0 once the child has exec'd (the pipe closed with nothing in it), else the errno
// of its failed start.
int startErrorOf(int fd) {
    int err = 0;
    for (;;) {
        ssize_t n = ::read(fd, &err, sizeof err);
        if (n < 0 && errno == EINTR)
            continue;
        return n == static_cast<ssize_t>(sizeof err) ? err : 0;
    }
}

// Hands over what the pipe holds now; false at end of file or on an error.
bool drain(int fd, const SpawnOutput& output) {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            if (output)
                output(std::string_view(buf, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Reads the pipe while the child runs. A grandchild may keep the pipe open after the
// child has ended; its output then stops being read, but we never wait for it.
int waitDraining(pid_t pid, int fd, const SpawnOutput& output, const SpawnCancel& cancel) {
    bool open = true;
    int killAfterPolls = -1;  // counts down once the child was asked to end
    for (;;) {
        if (killAfterPolls < 0 && cancel && cancel()) {
            // The whole group: what the child started goes too.
            kill(-pid, SIGTERM);
            killAfterPolls = 40;
        } else if (killAfterPolls > 0 && --killAfterPolls == 0) {
            kill(-pid, SIGKILL);
        }
        int status = 0;
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) {
            if (open)
                drain(fd, output);
            return exitCodeOf(status);
        }
        if (w < 0 && errno != EINTR)
            return -1;
        if (!open) {
            usleep(50000);
            continue;
        }
        struct pollfd p {
            fd, POLLIN, 0
        };
        if (poll(&p, 1, 50) > 0)
            open = drain(fd, output);
    }
}

}  // namespace

SpawnResult spawnAndWait(const std::vector<std::string>& argv, const std::string& workDir,
                         const SpawnOutput& output, const SpawnCancel& cancel,
                         const SpawnLimits& limits) {
    SpawnResult r;
    if (argv.empty() || argv[0].empty()) {
        r.startError = ENOENT;
        return r;
    }
    beforeWait();
    keepChildSignal();
    Pipe out, report;
    if (!pipeAbove2(out) || !pipeAbove2(report)) {
        r.startError = errno;
        return r;
    }
    // Only our end waits for nothing: the flag belongs to the open file, and the
    // child's writes must block when the pipe is full.
    fcntl(out.rd, F_SETFL, O_NONBLOCK);
    const std::vector<std::string> paths = programCandidates(argv[0]);
    std::vector<const char*> pathPtrs;
    for (const std::string& c : paths)
        pathPtrs.push_back(c.c_str());
    std::vector<char*> args = argvPointers(argv);
    ChildPlan plan{pathPtrs.data(),
                   pathPtrs.size(),
                   args.data(),
                   environ,
                   workDir.empty() ? nullptr : workDir.c_str(),
                   out.wr,
                   report.wr,
                   getpid(),
                   limits.maxFileBytes};
    pid_t pid = fork();
    if (pid < 0) {
        r.startError = errno;
        return r;
    }
    if (pid == 0)
        runChild(plan);
    // The child's session (and so its group) is made before its exec, and nothing
    // signals the group before the exec is known.
    ::close(out.wr);
    out.wr = -1;
    ::close(report.wr);
    report.wr = -1;
    if (int err = startErrorOf(report.rd); err != 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        r.startError = err;
        return r;
    }
    r.started = true;
    r.exitCode = waitDraining(pid, out.rd, output, cancel);
    return r;
}

int spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty())
        return ENOENT;
    keepChildSignal();
    SpawnSetup s;
    // A session of its own: the child keeps running when our terminal goes away.
    int rc = freshSignals(s.attr, POSIX_SPAWN_SETSID);
    if (rc == 0)
        rc = childDescriptors(s.actions, -1);
    pid_t pid = -1;
    std::vector<char*> args = argvPointers(argv);
    if (rc == 0)
        rc = posix_spawnp(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
    if (rc != 0)
        return rc;
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

bool programInPath(std::string_view program) {
    std::string prog(program);
    if (prog.empty())
        return false;
    if (prog.find('/') != std::string::npos)
        return access(prog.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    for (;;) {
        size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        std::string candidate = dir.empty() ? "./" + prog : std::string(dir) + "/" + prog;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos)
            return false;
        dirs.remove_prefix(colon + 1);
    }
}
