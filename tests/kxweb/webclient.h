// The pieces the kxweb tests share: a bbsim board with fixed figures, kxweb started
// on it on an ephemeral loopback port, and a plain HTTP client over a socket that
// sends requests byte for byte as the test writes them.
#pragma once

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/fixture.h"
#include "support/loopback.h"

extern char** environ;

namespace web {

// The clock every board and program of these tests runs on.
inline const char* const testClock = "2027-01-03 12:00:00";

inline std::string binary(const std::string& name) {
    const char* dir = std::getenv("KX_TEST_BIN");
    return std::string(dir ? dir : ".") + "/" + name;
}

// The environment of a program under test: this one's, with KX_CLOCK set to `clock`.
inline std::vector<char*> environment(std::vector<std::string>& keep,
                                      const std::string& clock = testClock) {
    keep.clear();
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "KX_CLOCK=", 9) != 0)
            keep.push_back(*e);
    keep.push_back("KX_CLOCK=" + clock);
    std::vector<char*> env;
    for (std::string& s : keep)
        env.push_back(s.data());
    env.push_back(nullptr);
    return env;
}

// Runs bbsim with the test clock in `dir`; its exit status.
inline int bbsim(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), binary("bbsim"));
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<std::string> keep;
        std::vector<char*> env = environment(keep);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execve(argv[0], argv.data(), env.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A board made by bbsim with the tests' seed, in a directory of its own.
struct Board {
    TempDir tmp;
    std::string dir = tmp / "board";
    Board() { EXPECT_EQ(bbsim(tmp.path(), {"init", dir, "--seed", testBoardSeed}), 0); }
    std::string operator/(const std::string& name) const { return dir + "/" + name; }
};

// kxweb running in a board's directory until the end of the test.
class Kxweb {
public:
    Kxweb(const std::string& dir, std::vector<std::string> extra = {},
          const std::string& clock = testClock) {
        int out[2];
        if (pipe(out) != 0)
            return;
        std::vector<std::string> args = {binary("kxweb"), "--listen", "127.0.0.1:0"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<std::string> keep;
            std::vector<char*> env = environment(keep, clock);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execve(argv[0], argv.data(), env.data());
            _exit(127);
        }
        close(out[1]);
        // Its first line names the port once it listens.
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, 30000) > 0 &&
               read(out[0], &c, 1) == 1)
            line += c;
        close(out[0]);
        const size_t at = line.rfind(' ');
        if (line.find("port") != std::string::npos && at != std::string::npos)
            port_ = std::stoi(line.substr(at + 1));
    }
    ~Kxweb() { (void)stop(); }
    int port() const { return port_; }
    // SIGTERM and the exit status (-1 when it did not exit by itself).
    int stop() {
        if (pid_ <= 0)
            return status_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    pid_t pid_ = 0;
    int port_ = 0;
    int status_ = -1;
};

inline bool sendAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return true;
}

struct Reply {
    int status = 0;
    std::string headers, body;
};

// Sends the bytes as they are and reads the answer to its end (the server closes
// after it: the request asks it to).
inline Reply rawRequest(int port, const std::string& bytes) {
    Reply r;
    int fd = connectTo(port);
    if (fd < 0 || !sendAll(fd, bytes)) {
        if (fd >= 0)
            close(fd);
        return r;
    }
    std::string all;
    char buf[65536];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        all.append(buf, size_t(n));
    }
    close(fd);
    const size_t end = all.find("\r\n\r\n");
    if (all.rfind("HTTP/1.", 0) != 0 || end == std::string::npos)
        return r;
    r.status = std::stoi(all.substr(9, 3));
    r.headers = all.substr(0, end);
    r.body = all.substr(end + 4);
    return r;
}

inline Reply get(int port, const std::string& target, const std::string& method = "GET") {
    return rawRequest(port, method + " " + target +
                                " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// An open event stream: what it has brought so far.
class EventStream {
public:
    explicit EventStream(int port) : fd_(connectTo(port)) {
        if (fd_ >= 0)
            (void)sendAll(fd_, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: "
                               "text/event-stream\r\n\r\n");
    }
    ~EventStream() {
        if (fd_ >= 0)
            close(fd_);
    }
    // Reads what has come, waiting at most ms for more.
    const std::string& take(int ms = 0) {
        pollfd p{fd_, POLLIN, 0};
        char buf[65536];
        while (fd_ >= 0 && poll(&p, 1, ms) > 0) {
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0)
                break;
            seen_.append(buf, size_t(n));
            ms = 0;
        }
        return seen_;
    }
    bool holds(const std::string& text) { return take(5).find(text) != std::string::npos; }

private:
    int fd_;
    std::string seen_;
};

}  // namespace web
