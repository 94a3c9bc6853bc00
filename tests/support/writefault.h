// Write faults for one file, through the files layer's write hook: its writes, or
// its cuts, fail with a chosen error, as on a disk that is full or a file sealed
// against them; every other file is written as usual. And a count of the writes.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "support/readfault.h"

class WriteFaults {
public:
    // `writeErr` fails every write of `path`, `cutErr` every cut (0: they go through).
    WriteFaults(const std::string& path, int writeErr, int cutErr) {
        char real[4096];
        // The file may not be there yet: its directory names it as the kernel will.
        const size_t slash = path.rfind('/');
        const std::string dir = path.substr(0, slash);
        const std::string where = realpath(dir.c_str(), real) ? std::string(real) : dir;
        auto st = std::make_shared<State>(State{where + path.substr(slash), writeErr, cutErr});
        filesSetWriteHook([st](int fd, bool cut) {
            if (pathOfDescriptor(fd) != st->path)
                return 0;
            return cut ? st->cutErr : st->writeErr;
        });
    }
    ~WriteFaults() { filesSetWriteHook({}); }
    WriteFaults(const WriteFaults&) = delete;
    WriteFaults& operator=(const WriteFaults&) = delete;

private:
    struct State {
        std::string path;
        int writeErr, cutErr;
    };
};

// Counts the writes (not the cuts) of every file by its path while it lives, through
// the files layer's write hook.
class WriteCount {
public:
    WriteCount() {
        filesSetWriteHook([this](int fd, bool cut) {
            if (!cut) {
                std::lock_guard<std::mutex> lk(mtx_);
                writes_[pathOfDescriptor(fd)]++;
            }
            return 0;
        });
    }
    ~WriteCount() { filesSetWriteHook({}); }
    WriteCount(const WriteCount&) = delete;
    WriteCount& operator=(const WriteCount&) = delete;
    int of(const std::string& path) const {
        std::lock_guard<std::mutex> lk(mtx_);
        auto it = writes_.find(path);
        return it == writes_.end() ? 0 : it->second;
    }

private:
    mutable std::mutex mtx_;
    std::map<std::string, int> writes_;
};
