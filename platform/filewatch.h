// Waiting for writes to one file, through inotify on its directory, so that a file
// that is re-created or renamed into place is seen as well as one written in place.
#pragma once

#include <functional>
#include <string>

#include "platform/files.h"

class FileWatch {
public:
    enum class Woke {
        Changed,      // the file was written, made or renamed into place (or events were lost)
        Timeout,
        Interrupted,  // interrupt() was called
        Gone,         // the watch has ended (directory deleted or unmounted): from now
                      // on wait() only sleeps, until interrupt()
    };

    // Watches the directory of `path` for events on its file name. When inotify cannot
    // be had, ok() is false and failure() says why; wait() then only sleeps, until
    // interrupt().
    explicit FileWatch(const std::string& path);
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool ok() const { return inotify_.valid() && wake_.valid() && wd_ >= 0; }
    bool gone() const { return gone_; }
    const std::string& failure() const { return failure_; }

    // Waits up to timeoutMs for an event on the file. `worthWaking` is asked at each
    // such event (an overflow counts as one) and the wait goes on while it says no,
    // so that changes the waiter made itself can be told apart by their effect.
    // Events for every other name are drained and forgotten.
    Woke wait(int timeoutMs, const std::function<bool()>& worthWaking);

    // From any thread: ends the wait in progress, or the next one, at once.
    void interrupt();

private:
    // Reads the events queued; true when one of them is worth waking for.
    bool drainEvents(const std::function<bool()>& worthWaking);

    FileHandle inotify_;
    FileHandle wake_;
    int wd_ = -1;
    bool gone_ = false;
    std::string name_;
    std::string failure_;
};
