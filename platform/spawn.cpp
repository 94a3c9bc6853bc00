#include "platform/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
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
        if (rd >= 0) ::close(rd);
        if (wr >= 0) ::close(wr);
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
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK |
                                                               POSIX_SPAWN_SETSIGDEF | extraFlags));
    return rc;
}

// stdin from /dev/null, stdout and stderr to outFd (or /dev/null when -1), nothing else.
int childDescriptors(posix_spawn_file_actions_t& fa, int outFd) {
    int rc = posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0 && outFd >= 0) {
        rc = posix_spawn_file_actions_adddup2(&fa, outFd, 1);
        if (rc == 0) rc = posix_spawn_file_actions_adddup2(&fa, outFd, 2);
    } else if (rc == 0) {
        rc = posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        if (rc == 0) rc = posix_spawn_file_actions_adddup2(&fa, 1, 2);
    }
    // Descriptors opened by libraries without O_CLOEXEC must not reach the child either.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&fa, 3);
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

// Hands over what the pipe holds now; false at end of file or on an error.
bool drain(int fd, const SpawnOutput& output) {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            if (output) output(std::string_view(buf, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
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
            if (open) drain(fd, output);
            return exitCodeOf(status);
        }
        if (w < 0 && errno != EINTR) return -1;
        if (!open) {
            usleep(50000);
            continue;
        }
        struct pollfd p {fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) open = drain(fd, output);
    }
}

} // namespace

SpawnResult spawnAndWait(const std::vector<std::string>& argv, const std::string& workDir,
                         const SpawnOutput& output, const SpawnCancel& cancel) {
    SpawnResult r;
    if (argv.empty() || argv[0].empty()) {
        r.startError = ENOENT;
        return r;
    }
    keepChildSignal();
    Pipe pp;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        r.startError = errno;
        return r;
    }
    pp.rd = fds[0], pp.wr = fds[1];
    // Only our end waits for nothing: the flag belongs to the open file, and the
    // child's writes must block when the pipe is full.
    fcntl(pp.rd, F_SETFL, O_NONBLOCK);
    SpawnSetup s;
    // A process group of its own, so that a cancelled child is ended with its children.
    int rc = freshSignals(s.attr, POSIX_SPAWN_SETPGROUP);
    if (rc == 0) rc = posix_spawnattr_setpgroup(&s.attr, 0);
    if (rc == 0) rc = childDescriptors(s.actions, pp.wr);
    if (rc == 0 && !workDir.empty())
        rc = posix_spawn_file_actions_addchdir_np(&s.actions, workDir.c_str());
    pid_t pid = -1;
    std::vector<char*> args = argvPointers(argv);
    if (rc == 0) rc = posix_spawnp(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
    if (rc != 0) {
        r.startError = rc;
        return r;
    }
    ::close(pp.wr);
    pp.wr = -1;
    r.started = true;
    r.exitCode = waitDraining(pid, pp.rd, output, cancel);
    return r;
}

int spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) return ENOENT;
    keepChildSignal();
    SpawnSetup s;
    // A session of its own: the child keeps running when our terminal goes away.
    int rc = freshSignals(s.attr, POSIX_SPAWN_SETSID);
    if (rc == 0) rc = childDescriptors(s.actions, -1);
    pid_t pid = -1;
    std::vector<char*> args = argvPointers(argv);
    if (rc == 0) rc = posix_spawnp(&pid, args[0], &s.actions, &s.attr, args.data(), environ);
    if (rc != 0) return rc;
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

bool programInPath(std::string_view program) {
    std::string prog(program);
    if (prog.empty()) return false;
    if (prog.find('/') != std::string::npos) return access(prog.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    for (;;) {
        size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        std::string candidate = dir.empty() ? "./" + prog : std::string(dir) + "/" + prog;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        dirs.remove_prefix(colon + 1);
    }
}
