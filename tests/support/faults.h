// Faults of the machine the robot runs on, made real for the end-to-end tests: a
// lock another process holds, a file system that is full or read-only, a user who
// may not open a file. Each guard undoes its fault when it goes, also when the test
// fails half-way; a fault this machine cannot make gives the reason to skip.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bbbs/msgrecord.h"

// A write lock over a whole file, taken by a child process with a classic fcntl
// lock (the kind BBBS and backup tools take) and held until release() or the end.
class ChildLock {
public:
    explicit ChildLock(const std::string& path) {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            int fd = ::open(path.c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            char ok = fd >= 0 && fcntl(fd, F_SETLKW, &fl) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            // Held until the parent closes its end of the pipe (or dies): never
            // longer than the test that wants it.
            alarm(60);
            char c;
            while (::read(hold[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        hold_ = hold[1];
        char ok = 'n';
        held_ = pid_ > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    ~ChildLock() { release(); }
    ChildLock(const ChildLock&) = delete;
    ChildLock& operator=(const ChildLock&) = delete;

    bool held() const { return held_; }
    void release() {
        if (hold_ >= 0)
            ::close(hold_);
        hold_ = -1;
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool held_ = false;
};

// A mount made for one test, taken away at the end (lazily, so that a file the
// robot still has open does not keep it).
class TestMount {
public:
    TestMount() = default;
    ~TestMount() {
        if (mounted_)
            umount2(at_.c_str(), MNT_DETACH);
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    // An empty tmpfs of `bytes` on directory `at`; false with why() when it cannot
    // be made (no root, no mount in this container).
    bool tmpfs(const std::string& at, long bytes) {
        if (geteuid() != 0)
            return refuse("not root: a small file system can only be mounted as root");
        const std::string size = "size=" + std::to_string(bytes);
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, size.c_str()) != 0)
            return refuse("mount -t tmpfs on " + at + ": " + std::strerror(errno));
        at_ = at, mounted_ = true;
        return true;
    }
    // Directory `at` as it is, seen read-only at the same place.
    bool readOnlyBind(const std::string& at) {
        if (geteuid() != 0)
            return refuse("not root: a read-only bind mount needs root");
        if (mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return refuse("mount --bind " + at + ": " + std::strerror(errno));
        at_ = at, mounted_ = true;
        if (mount(nullptr, at.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return refuse("mount -o remount,ro " + at + ": " + std::strerror(errno));
        return true;
    }
    // File `from` seen at file `at` as well (both must exist): a file of another
    // file system in a directory's place for it, a regular file all the same.
    bool bindFile(const std::string& from, const std::string& at) {
        if (geteuid() != 0)
            return refuse("not root: a bind mount needs root");
        if (mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return refuse("mount --bind " + from + " " + at + ": " + std::strerror(errno));
        at_ = at, mounted_ = true;
        return true;
    }
    const std::string& why() const { return why_; }

private:
    bool refuse(const std::string& why) {
        why_ = why;
        return false;
    }
    std::string at_, why_;
    bool mounted_ = false;
};

// Fills the file system that holds `dir` with one file until a write fails for want
// of space; false when it never fills (not a small file system).
inline bool fillUp(const std::string& dir) {
    int fd = ::open((dir + "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const std::string page(4096, 'F');
    ssize_t n = 0;
    for (int i = 0; i < 1 << 16 && (n = ::write(fd, page.data(), page.size())) > 0; i++) {
    }
    const bool full = n < 0 && errno == ENOSPC;
    ::close(fd);
    return full;
}
inline void makeRoom(const std::string& dir) { unlink((dir + "filler").c_str()); }

// Running the robot as a user without rights: "nobody", through setpriv, so that
// permission bits deny even where the tests run as root. Empty when it can.
inline std::string unprivilegedReason() {
    if (access("/usr/bin/setpriv", X_OK) != 0)
        return "setpriv (util-linux) is not installed: the robot cannot run as another user";
    return "";
}
constexpr uid_t nobodyId = 65534;

// Every regular file below `dir` with its bytes, by path relative to it.
using FileBytes = std::map<std::string, std::string>;
inline FileBytes filesBelow(const std::string& dir) {
    FileBytes out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        std::string bytes;
        int fd = ::open(it->path().c_str(), O_RDONLY);
        char buf[65536];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
            bytes.append(buf, static_cast<size_t>(n));
        if (fd >= 0)
            ::close(fd);
        out[std::filesystem::relative(it->path(), dir).string()] = bytes;
    }
    return out;
}

// The names whose bytes differ between two pictures, or that one of them lacks;
// `except` are left out (the files the test lets the robot write).
inline std::string changedFiles(const FileBytes& before, const FileBytes& after,
                                const std::vector<std::string>& except) {
    auto excepted = [&](const std::string& name) {
        for (const std::string& e : except)
            if (name == e)
                return true;
        return false;
    };
    std::string out;
    for (const auto& [name, bytes] : before)
        if (!excepted(name) && (!after.count(name) || after.at(name) != bytes))
            out += " " + name;
    for (const auto& [name, bytes] : after)
        if (!excepted(name) && !before.count(name))
            out += " +" + name;
    return out;
}

// Appends one nodemessage record to a file as BBBS does, without a lock: for a
// request that must reach the robot while a test holds a file it would wait for.
inline bool appendRecord(const std::string& path, int node, const std::string& sender,
                         const std::string& text) {
    MsgRecord r;
    r.senderNode = node;
    r.senderName = sender;
    r.text = text;
    const std::string bytes = recordBytes(r, encodeMsgRecord);
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0666);
    bool ok = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// Takes every record out of a nodemessage file under its lock, as a caller's node
// reads its messages: their texts, in order.
inline std::vector<std::string> takeTexts(const std::string& path) {
    std::vector<std::string> out;
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0)
        return out;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    std::string bytes;
    if (fcntl(fd, F_OFD_SETLKW, &fl) == 0) {
        char buf[65536];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            bytes.append(buf, static_cast<size_t>(n));
        (void)!ftruncate(fd, 0);
    }
    ::close(fd);
    for (const MsgRecord& r : decodeMsgRecords(bytes))
        out.push_back(r.text);
    return out;
}

// Files of this process can grow only to `bytes` while it lasts: a write across
// that size is taken in part and the next fails (EFBIG), as on a disk that fills up
// in the middle of a record. Needs no rights; SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(off_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit lim = saved_;
        lim.rlim_cur = static_cast<rlim_t>(bytes);
        set_ = setrlimit(RLIMIT_FSIZE, &lim) == 0;
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    struct rlimit saved_ {};
    sighandler_t oldHandler_ = SIG_DFL;
    bool set_ = false;
};
