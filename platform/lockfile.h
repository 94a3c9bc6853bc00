// A lock file: a file of its own whose advisory lock a process holds for as long
// as it lives, so that a second one can tell it is there.
//
// The lock is an open-file-description write lock over the whole file. The kernel
// drops it with the holder's last descriptor, also when the holder is killed, so
// a lock file left behind never blocks the next holder; the file itself stays.
// Anyone may test the lock (F_OFD_GETLK) without taking it, but that test cannot
// name the holder: the holder writes its pid into the file, which counts only
// while the lock is held.
//
// The file may lie where others can write, so it is opened as such ground needs:
// a final symbolic link, a file with a second name (a hard link) and anything but
// a regular file are refused, and the descriptor is never inherited by a program
// that the holder starts.
#pragma once

#include <string>

#include "platform/files.h"

enum class LockFileState {
    Taken,    // this process holds the lock now
    Held,     // another open file holds it
    Refused,  // the name is a link or not a plain file: nothing was locked
    Failed,   // the file could not be made, opened or locked
};

struct [[nodiscard]] LockFileResult {
    LockFileState state = LockFileState::Failed;
    long holderPid = 0;  // Held: the pid the holder wrote, 0 when none is written (yet)
    std::string why;     // Refused, Failed: what went wrong, for a message
};

// Holds the lock from a successful take until release or destruction.
class LockFile {
public:
    // Takes the lock on path, making the file (0644) when it is missing, and writes
    // this process's pid into it. A file that someone else holds is not changed.
    LockFileResult take(const std::string& path);
    bool held() const { return h_.valid(); }
    void release() { h_.close(); }

private:
    FileHandle h_;
};

// Whether an open file holds the lock on path, tested without taking it and
// without making the file: a missing file, a link or anything but a regular file
// count as not held. holderPid as for a take.
struct LockFileProbe {
    bool held = false;
    long holderPid = 0;
};
LockFileProbe lockFileProbe(const std::string& path);
// True when the pid a holder wrote names no process any more: what holds the lock
// then is a child the holder left between its fork and its exec (the lock's file
// is closed at the exec), which lets it go within moments.
[[nodiscard]] bool lockFileHolderGone(long pid);
