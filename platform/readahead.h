// Reading a big file from start to end as fast as the page cache gives it: the file
// comes to the caller block by block, in order, each block one read into a buffer
// that is used again, never a memory mapping: a file that another program cuts short
// while it is read gives a short read here, where a mapping would give SIGBUS.
//
// The caller sees what one read after another gives: every byte once, in order, up
// to where a read returns nothing (a file that grew meanwhile is read on).
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"

// Runs run(0) .. run(parts - 1) at the same time, part 0 on the caller's thread and
// each other part on a thread of its own, and returns when all have ended: a big
// file read in parts, each part by its own processor.
void runInParts(int parts, const std::function<void(int part)>& run);

class BlockReader {
public:
    // blockSize: bytes a read. Reads go on from the file's current position.
    explicit BlockReader(FileHandle& file, size_t blockSize = defaultBlockSize);
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // The next bytes of the file; empty at its end or after a failed read (then
    // error() says which). The view holds until the next call.
    std::string_view next();
    FileError error() const { return error_; }

    static constexpr size_t defaultBlockSize = size_t(1) << 20;

private:
    FileHandle& file_;
    std::string buffer_;
    FileError error_ = FileError::None;
    bool ended_ = false;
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
