// Read faults for one file, through the files layer's read hook: the reads of that
// file fail with chosen errors in turn, every other read goes through.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/files.h"

// The path a descriptor was opened with, as the kernel names it.
inline std::string pathOfDescriptor(int fd) {
    char buf[4096];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// While it lives, the n-th read of `path` (from 0) gets errnos[n]: 0 reads as usual.
// Reads beyond the list read as usual.
class ReadFaults {
public:
    ReadFaults(const std::string& path, std::vector<int> errnos)
        : state_(std::make_shared<State>()) {
        char real[4096];
        state_->path = realpath(path.c_str(), real) ? real : path;
        state_->errnos = std::move(errnos);
        std::shared_ptr<State> st = state_;
        filesSetReadHook([st](int fd) {
            if (pathOfDescriptor(fd) != st->path)
                return 0;
            size_t n = st->reads++;
            return n < st->errnos.size() ? st->errnos[n] : 0;
        });
    }
    ~ReadFaults() { filesSetReadHook({}); }
    ReadFaults(const ReadFaults&) = delete;
    ReadFaults& operator=(const ReadFaults&) = delete;

    // Reads of the file so far, the failed ones included.
    size_t reads() const { return state_->reads; }

private:
    struct State {
        std::string path;
        std::vector<int> errnos;
        std::atomic<size_t> reads{0};
    };
    std::shared_ptr<State> state_;
};
