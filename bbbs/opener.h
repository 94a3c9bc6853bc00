// How the readers and writers of BBBS's shared files open them and tell the SysOp
// about a fault. The program's rule for data files (waiting while a file is busy,
// its messages, stopping or giving up) lives above this layer and is passed in.
#pragma once

#include <string>

#include "platform/files.h"

// The texts a reader puts in its reports; empty ones take the standard wording.
// %s in each stands for the file name (the time stamp is added in front).
struct OpenMessages {
    std::string cantOpen;        // default: Can't open "%s" for "<mode>".
    std::string sectorNotFound;  // default: Sector not found while reading "%s".
    std::string generalFailure;  // default: General failure while reading "%s".
};

class FileOpener {
public:
    virtual ~FileOpener() = default;
    // Opens a file for reading and writing, creating it empty when it is missing.
    // Invalid when the open failed (and was reported).
    [[nodiscard]] virtual FileHandle openShared(const std::string& path) = 0;
    // Opens an existing file for reading, with the texts its failures show.
    [[nodiscard]] virtual FileHandle openForRead(const std::string& path,
                                                 const OpenMessages& msgs) = 0;
    // Takes the open file's advisory write lock, waiting while another program holds
    // it. Held: the lock is ours; NoLocks: the file system offers none, and the file
    // is used without one, as BBBS itself uses it; GaveUp: the wait was given up
    // (the program is stopping) and the file must be left alone.
    enum class Lock { Held, NoLocks, GaveUp };
    [[nodiscard]] virtual Lock lockForWrite(const std::string& path, FileHandle& h) {
        (void)path;
        return h.lockWrite(true) ? Lock::Held : Lock::NoLocks;
    }
    // One line about a file's fault for the SysOp's log, in the log's colour codes
    // (the time stamp is put in front).
    virtual void report(const std::string& text) = 0;
    // A write to a file this opener opened failed (errno `err`: the disk is full or
    // failing); what the disk took of it has been cut off again where the writer
    // held the file's lock.
    virtual void writeFailed(const std::string& path, int err) {
        (void)path;
        (void)err;
    }
};
