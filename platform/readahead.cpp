/*
 * Serves a file as successive blocks from one reused buffer, and spreads numbered parts of a job
 * over threads.
 */
#include "platform/readahead.h"

#include <cerrno>
#include <thread>
#include <vector>

BlockReader::BlockReader(FileHandle& file, size_t blockSize)
    : file_(file), buffer_(blockSize == 0 ? defaultBlockSize : blockSize, '\0') {}

std::string_view BlockReader::next() {
    // An empty or failed read is final: later calls never read again, even if the file has grown.
    if (ended_)
        return {};
    const ssize_t got = file_.readSome(buffer_.data(), buffer_.size());
    if (got <= 0) {
        if (got < 0)
            error_ = fileErrorFromErrno(errno);
        ended_ = true;
        return {};
    }
    return std::string_view(buffer_.data(), size_t(got));
}

void runInParts(int parts, const std::function<void(int part)>& run) {
    std::vector<std::thread> threads;
    // With parts at 1 or less no thread starts, yet part 0 still runs below.
    for (int k = 1; k < parts; k++)
        threads.emplace_back(run, k);
    run(0);
    for (std::thread& t : threads)
        t.join();
}
