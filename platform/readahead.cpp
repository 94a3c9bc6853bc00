#include "platform/readahead.h"

#include <cerrno>
#include <unistd.h>

namespace {

// Blocks the helpers need to get going, and blocks the caller reads itself after
// them before it reads on without helpers.
constexpr int64_t startBlocks = 4;
constexpr int givingUpAfter = 3;

}  // namespace

BlockReader::BlockReader(FileHandle& file, size_t blockSize, int helpers, int64_t minBlocks)
    : file_(file), blockSize_(blockSize == 0 ? defaultBlockSize : blockSize) {
    const off_t at = ::lseek(file.fd(), 0, SEEK_CUR);
    const int64_t size = file.size();
    if (helpers <= 0 || at < 0 || size < 0)
        return;  // read in turn (a pipe has no positions to read at)
    start_ = pos_ = int64_t(at);
    const int64_t left = size - start_;
    const int64_t blocks = left <= 0 ? 0 : (left + int64_t(blockSize_) - 1) / int64_t(blockSize_);
    if (blocks < minBlocks || blocks < 2)
        return;
    planned_ = blocks;
    ahead_ = true;
    // Two slots a helper and two more: a helper always has one to fill while the
    // caller works on the oldest.
    slots_.resize(size_t(helpers) * 2 + 2);
    for (Slot& s : slots_)
        s.bytes.resize(blockSize_);
    for (int k = 0; k < helpers; k++)
        helpers_.emplace_back([this] { helperLoop(); });
}

BlockReader::~BlockReader() { stopHelpers(); }

void BlockReader::helperLoop() {
    const int64_t ring = int64_t(slots_.size());
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        if (stop_ || claimed_ >= planned_)
            return;
        const int64_t b = claimed_++;
        Slot& s = slots_[size_t(b % ring)];
        // The slot is free once the caller has left the block it held before, and
        // once a slower helper has finished the read the caller did not wait for.
        helpersWaiting_++;
        freed_.wait(lk, [&] {
            return stop_ || (b < consumed_ - (holding_ >= 0 ? 1 : 0) + ring && !s.busy);
        });
        helpersWaiting_--;
        if (stop_)
            return;
        s.busy = true;
        lk.unlock();
        const ssize_t got =
            file_.readSomeAt(start_ + b * int64_t(blockSize_), s.bytes.data(), blockSize_);
        const int err = got < 0 ? errno : 0;
        lk.lock();
        s.busy = false;
        s.got = got;
        s.err = err;
        s.block = b;
        if (helpersWaiting_ > 0)
            freed_.notify_all();
    }
}

void BlockReader::stopHelpers() {
    {
        std::lock_guard<std::mutex> lk(m_);
        stop_ = true;
    }
    freed_.notify_all();
    for (std::thread& t : helpers_)
        t.join();
    helpers_.clear();
}

std::string_view BlockReader::next() {
    if (ended_)
        return {};
    if (ahead_ && consumed_ < planned_) {
        const int64_t j = consumed_;
        std::unique_lock<std::mutex> lk(m_);
        holding_ = -1;  // the caller is done with the block it was shown
        consumed_ = j + 1;
        Slot& s = slots_[size_t(j % int64_t(slots_.size()))];
        ssize_t got;
        int err;
        const char* bytes;
        if (s.block == j) {
            holding_ = j;
            got = s.got;
            err = s.err;
            bytes = s.bytes.data();
            if (helpersWaiting_ > 0)  // a wake-up costs a system call: only when one waits
                freed_.notify_all();
            lk.unlock();
        } else {
            // No helper has read it yet: on a busy machine they may be waiting for a
            // processor, so the caller reads the block itself rather than wait for
            // them (a helper that has begun it reads it for nothing).
            if (claimed_ == j)
                claimed_ = j + 1;
            if (helpersWaiting_ > 0)
                freed_.notify_all();
            lk.unlock();
            // Helpers that keep falling behind only take processors from the caller
            // (and the blocks they copy come to it from another core's cache): the
            // reads go on in the caller alone. The first blocks are the helpers'
            // start-up.
            if (j >= startBlocks && ++readByCaller_ >= givingUpAfter) {
                ahead_ = false;
                stopHelpers();
            }
            if (own_.empty())
                own_.resize(blockSize_);
            got = file_.readSomeAt(start_ + j * int64_t(blockSize_), own_.data(), blockSize_);
            err = got < 0 ? errno : 0;
            bytes = own_.data();
        }
        if (got < 0) {
            error_ = fileErrorFromErrno(err);
            ended_ = true;
            stopHelpers();
            return {};
        }
        pos_ = start_ + j * int64_t(blockSize_) + got;
        if (size_t(got) == blockSize_)
            return std::string_view(bytes, size_t(got));
        // The file ends here now: the blocks planned after it are not used, and the
        // reads go on from here in turn, as one read after another would.
        if (ahead_) {
            ahead_ = false;
            stopHelpers();
        }
        if (got > 0)
            return std::string_view(bytes, size_t(got));
    } else if (ahead_) {
        ahead_ = false;
        stopHelpers();
    }
    return readOn();
}

std::string_view BlockReader::readOn() {
    if (own_.empty())
        own_.resize(blockSize_);
    const bool positioned = planned_ > 0;
    ssize_t got = positioned ? file_.readSomeAt(pos_, own_.data(), own_.size())
                             : file_.readSome(own_.data(), own_.size());
    if (got < 0) {
        error_ = fileErrorFromErrno(errno);
        ended_ = true;
        return {};
    }
    if (got == 0) {
        ended_ = true;
        // Where one read after another would have left the file.
        if (positioned)
            (void)::lseek(file_.fd(), off_t(pos_), SEEK_SET);  // reads need no position
        return {};
    }
    pos_ += got;
    return std::string_view(own_.data(), size_t(got));
}

void runInParts(int parts, const std::function<void(int part)>& run) {
    std::vector<std::thread> threads;
    for (int k = 1; k < parts; k++)
        threads.emplace_back(run, k);
    run(0);
    for (std::thread& t : threads)
        t.join();
}
