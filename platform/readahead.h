// Reading a big file from start to end as fast as the page cache gives it: the file
// comes to the caller block by block, in order, each block one read into a buffer
// that is used again, never a memory mapping: a file that another program cuts short
// while it is read gives a short read here, where a mapping would give SIGBUS.
// Helper threads may read the blocks after the one the caller works on, so that the
// caller's work and the copying of the next blocks overlap.
//
// The caller sees what one read after another would have given: every byte once,
// in order, up to where a read first came back short, and then whatever reads from
// there give until one returns nothing (a file that grew meanwhile is read on).
// Small files are read in the caller's thread alone.
#pragma once

#include <condition_variable>
#include <cstring>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"

// Runs run(0) .. run(parts - 1) at the same time, part 0 on the caller's thread and
// each other part on a thread of its own, and returns when all have ended: a big
// file read in parts, each part by its own processor.
void runInParts(int parts, const std::function<void(int part)>& run);

class BlockReader {
public:
    // blockSize: bytes a read; helpers: threads that read ahead (0: none, the
    // default). A file with fewer than minBlocks blocks left is read without helpers.
    // The reports read with none: on a machine shared with other work (measured on
    // one of 15 processors with builds running beside) the helpers' copies reach the
    // caller from another processor's cache and their threads take processor time
    // from it, and the scans came out slower than reading in turn.
    explicit BlockReader(FileHandle& file, size_t blockSize = defaultBlockSize, int helpers = 0,
                         int64_t minBlocks = 8);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // The next bytes of the file; empty at its end or after a failed read (then
    // error() says which). The view holds until the next call.
    std::string_view next();
    FileError error() const { return error_; }

    static constexpr size_t defaultBlockSize = size_t(1) << 20;

private:
    struct Slot {
        std::string bytes;
        int64_t block = -1;  // the block it holds, -1 when free
        ssize_t got = 0;     // what its read gave: bytes, or -1
        int err = 0;         // errno of a failed read
        bool busy = false;   // a helper reads into it
    };

    void helperLoop();
    void stopHelpers();
    std::string_view readOn();  // without helpers, from pos_

    FileHandle& file_;
    const size_t blockSize_;
    int64_t start_ = 0;    // where the file stood when reading began
    int64_t planned_ = 0;  // blocks the helpers read
    int64_t pos_ = 0;      // where the caller's own reads go on
    FileError error_ = FileError::None;
    bool ended_ = false;

    // With helpers: blocks 0 .. planned_-1 from start_, in a ring of slots.
    std::vector<Slot> slots_;
    std::vector<std::thread> helpers_;
    std::mutex m_;
    std::condition_variable freed_;
    int64_t claimed_ = 0;   // the next block a helper takes
    int64_t consumed_ = 0;  // the next block the caller takes
    int64_t holding_ = -1;  // the block the caller's last view is of
    bool stop_ = false;
    int helpersWaiting_ = 0;  // for a free slot
    int readByCaller_ = 0;    // blocks the helpers had not read when the caller came
    bool ahead_ = false;      // the caller takes blocks from the helpers
    std::string own_;         // the caller's buffer without helpers
};

// Calls visit with each line from the current position to the end, as forEachLine
// (platform/lines.h) does without a length limit: without its "\n" and a "\r" before
// it, a last line without "\n" too; visit returns false to stop. The file is read by
// a BlockReader; a line cut between two blocks is put together in a buffer that is
// used again. None, or the error of a failed read.
template <typename Visit>
[[nodiscard]] FileError forEachLineAhead(FileHandle& file, Visit&& visit,
                                         size_t blockSize = BlockReader::defaultBlockSize) {
    auto withoutCr = [](const char* p, size_t n) {
        if (n > 0 && p[n - 1] == '\r')
            n--;
        return std::string_view(p, n);
    };
    BlockReader blocks(file, blockSize);
    std::string carry;  // the unfinished line of the blocks before
    for (std::string_view b; !(b = blocks.next()).empty();) {
        const char* p = b.data();
        const char* const end = p + b.size();
        if (!carry.empty()) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', b.size()));
            if (!nl) {
                carry.append(p, b.size());
                continue;
            }
            carry.append(p, size_t(nl - p));
            if (!visit(withoutCr(carry.data(), carry.size())))
                return FileError::None;
            carry.clear();
            p = nl + 1;
        }
        for (;;) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) {
                carry.assign(p, size_t(end - p));
                break;
            }
            if (!visit(withoutCr(p, size_t(nl - p))))
                return FileError::None;
            p = nl + 1;
        }
    }
    if (blocks.error() != FileError::None)
        return blocks.error();
    if (!carry.empty())
        (void)visit(withoutCr(carry.data(), carry.size()));  // the last line: nothing follows
    return FileError::None;
}
