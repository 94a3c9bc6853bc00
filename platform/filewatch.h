// Waiting for writes to one file through inotify: a watch on the file itself for its
// writes, and one on its directory only for a file made or renamed into its name, so
// that a re-created or renamed file is seen and the other files' writes cost nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"

struct inotify_event;

class FileWatch {
public:
    enum class Woke {
        Changed,  // the file was written, made, renamed into place, renamed away or
                  // deleted (or events were lost)
        Timeout,
        Interrupted,  // interrupt() was called
        Gone,         // the watch has ended (directory deleted or unmounted, the notices
                      // no longer readable): from now on wait() only sleeps, until
                      // interrupt()
    };

    // Watches the directory of `path` for its file name, and the file while there is
    // one. When inotify cannot be had, ok() is false and failure() says why; wait()
    // then only sleeps, until interrupt().
    explicit FileWatch(const std::string& path);
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool ok() const { return inotify_.valid() && wake_.valid() && dirWd_ >= 0; }
    bool gone() const { return gone_; }
    const std::string& failure() const { return failure_; }
    // How many notices the kernel has handed over so far, wanted or not.
    uint64_t eventsRead() const { return eventsRead_; }

    // Waits up to timeoutMs for a change of the file. `worthWaking` is asked at each
    // (an overflow counts as one) and the wait goes on while it says no, so that
    // changes the waiter made itself can be told apart by their effect.
    Woke wait(int timeoutMs, const std::function<bool()>& worthWaking);

    // From any thread: ends the wait in progress, or the next one, at once.
    void interrupt();

private:
    // Reads the events queued; true when one of them is worth waking for.
    bool drainEvents(const std::function<bool()>& worthWaking);
    // True when the event may have changed the file.
    bool takeEvent(const inotify_event& e);
    // Moves the file's watch to whatever file has the name now; true when there is one.
    bool watchFile();
    void endWatch(const std::string& why);

    FileHandle inotify_;
    FileHandle wake_;
    int dirWd_ = -1;
    int fileWd_ = -1;  // -1 while no file has the name
    bool gone_ = false;
    uint64_t eventsRead_ = 0;
    std::string path_;
    std::string name_;
    std::string failure_;
};
