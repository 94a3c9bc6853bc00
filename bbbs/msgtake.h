// Taking the records out of a nodemessage file that writers append to without any
// lock (BBBS's own nodes: open, seek to the end, write, close).
//
// Invariants:
//  1. The file is never cut while a writer may still write to it. It is renamed away
//     to a private name, and a writer that opened it before the rename writes into
//     the renamed file, never into nothing: a file cut under a writer that has
//     already sought to the end gets that record after a hole, and every record
//     after it misaligned.
//  2. The renamed file is read only after the grace interval, when every writer that
//     opened it before the rename has had time to finish, and once more its size is
//     checked: a record still being written is waited for a little longer.
//  3. The renamed file is kept until the next look, which hands out whatever a
//     writer slower than the grace interval has added since and only then removes
//     it. A record is thus handed out once: the bytes handed out are counted.
//  4. The renamed file's name is never "bbbsmsg." anything: no writer takes it for a
//     node's file. The node's file is made again at once (as BBBS would make it), with
//     the old file's mode and group, never cutting what a writer put there meanwhile.
//  5. Where the directory cannot be written (no rename), the file is taken in place
//     under its advisory lock and cut only when its size has not changed since it
//     was read: writers that lock lose nothing, others have a window of a few
//     microseconds instead of the whole look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

// One nodemessage file's taking, kept from one look to the next.
struct MsgTake {
    std::string path;        // the node's file, "bbbsmsg.N"
    std::string takenPath;   // where its records wait while they are read
    int recordSize = 342;
    int64_t handed = 0;      // bytes of the taken file handed out so far
};

// What one look took.
struct MsgBatch {
    std::string records;     // whole records, in the order they were written
    int brokenRecords = 0;   // bytes that never became whole records, one per piece
    bool inPlace = false;    // the file could not be renamed and was taken in place
    bool kept = false;       // ... and could not be cut: its records wait in it
    FileError error = FileError::None;  // the look could not read the file
    // Node-directory files the look found not to be regular files (a symbolic link,
    // a directory, a FIFO, a device) and left exactly as they are: never renamed,
    // read, written through or waited on. The node's file among them gives the
    // error NotRegular as well.
    std::vector<std::string> refused;
};

// The taking of `path`; its records wait in the same directory, under a name of
// their own.
MsgTake msgTakeFor(const std::string& path, int recordSize);

// One look: first whatever arrived late in the file taken at the last look (which is
// then removed), then the records of the node's file, taken away and read after
// graceMs.
MsgBatch msgTakeLook(MsgTake& t, int graceMs);

// True while a taken file waits for its next look.
bool msgTakePending(const MsgTake& t);

// Records that are not to be read now (and whatever arrived late in the taken
// file) go back into the node's file, appended under its lock; the taken file is
// removed. A taken file that cannot be read just then stays for the next look,
// which hands it out first. False when the records could not be written back.
bool msgTakePutBack(MsgTake& t, const std::string& records);

// Removes a taken file without reading it (start-up, shutdown).
void msgTakeDiscard(MsgTake& t);

// Tests: when set to an errno value, renaming the node's file fails with it; 0
// removes the fault.
void msgTakeSetRenameFault(int err);
