// Taking the records out of a nodemessage file that writers append to without any
// lock (BBBS's own nodes: open, seek to the end, write, close).
//
// Invariants:
//  1. The file is never cut while a writer may still write to it. It is renamed away
//     to a private name, and a writer that opened it before the rename writes into
//     the renamed file, never into nothing: a file cut under a writer that has
//     already sought to the end gets that record after a hole, and every record
//     after it misaligned.
//  2. The renamed file is read at once, so that its records are answered without
//     waiting for anyone. A writer that opened the file before the rename may still
//     write to it: the late read, once the grace interval has passed, hands out what
//     such writers added (a record still being written is waited for a little
//     longer there). A piece of a record at the end is never taken for damage before
//     that: it waits for the later read.
//  3. The renamed file is kept until the next look, which hands out whatever a
//     writer slower than the grace interval has added since and only then removes
//     it, never before the grace interval has passed. A record is thus handed out
//     once: the bytes handed out are counted.
//  4. The renamed file's name is never "bbbsmsg." anything: no writer takes it for a
//     node's file. The node's file is made again at once (as BBBS would make it), with
//     the old file's mode and group, never cutting what a writer put there meanwhile.
//  5. The taken file is read in pieces of a bounded size, and a look that found
//     records in a piece ends there, so that they are answered before the rest is
//     read: however large the file, the look's memory stays the same.
//  6. Records are found by their form, not only by their place: bytes that are no
//     whole record (a piece that another writer's record cut short or overwrote,
//     the hole of a sparse file) are skipped to the next whole record, counted as
//     one broken piece, and the records behind them are read as before.
//  7. Records that could not be put back into the node's file (a full disk) stay in
//     memory and are handed out first at the next look.
//  8. Where the directory cannot be written (no rename), the file is taken in place
//     under its advisory lock and cut only when its size has not changed since it
//     was read: writers that lock lose nothing, others have a window of a few
//     microseconds instead of the whole look.
//  9. A look that comes at a locking writer's notice may find its lock still on the
//     file for the moment of its append: the open is tried again at once for a few
//     milliseconds before the file counts as locked by another program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbbs/opener.h"
#include "platform/files.h"

// A file beyond this many bytes is far more than any board's traffic between two
// looks: whoever reads it says so.
inline constexpr int64_t msgTakeHugeBytes = 64 * 1024 * 1024;

// One nodemessage file's taking, kept from one look to the next.
struct MsgTake {
    std::string path;       // the node's file, "bbbsmsg.N"
    std::string takenPath;  // where its records wait while they are read
    int recordSize = 342;
    int64_t handed = 0;  // bytes of the taken file handed out so far
    // Whether recordSize bytes can be a whole record; none takes every piece of
    // that size at its place.
    bool (*looksWhole)(const uint8_t*) = nullptr;
    bool inDamage = false;  // the bytes handed out so far end inside a broken piece
    std::string unsent;     // records that could not be put back, for the next look
    int graceMs = 0;        // the last take's grace interval
    // When the grace interval of the taken file ends (the take's clock, below):
    // before that a writer may still write to it, so it is not removed.
    int64_t removableAtMs = 0;
};

// What one look took.
struct MsgBatch {
    std::string records;                // whole records, in the order they were written
    int brokenRecords = 0;              // bytes that never became whole records, one per piece
    bool inPlace = false;               // the file could not be renamed and was taken in place
    bool kept = false;                  // ... and could not be cut: its records wait in it
    FileError error = FileError::None;  // the look could not read the file
    // Node-directory files the look found not to be regular files (a symbolic link,
    // a directory, a FIFO, a device) and left exactly as they are: never renamed,
    // read, written through or waited on. The node's file among them gives the
    // error NotRegular as well.
    std::vector<std::string> refused;
    int64_t takenBytes = 0;  // the size of the node's file this look took away
};

// The taking of `path`; its records wait in the same directory, under a name of
// their own. `looksWhole`, when given, tells a record from bytes that are none.
MsgTake msgTakeFor(const std::string& path, int recordSize,
                   bool (*looksWhole)(const uint8_t*) = nullptr);

// One look: first the records that could not be put back, then whatever the file
// taken at an earlier look still holds (which is removed once read to its end, after
// its grace interval), then the records of the node's file, taken away and read at
// once. A look that finds records in a piece of a file ends with them; the next one
// reads on.
[[nodiscard]] MsgBatch msgTakeLook(MsgTake& t, int graceMs);

// The second read of the file the last look took, once its grace interval (graceMs
// from the take) has passed: what writers that had opened the node's file before the
// take added to it. The file stays for the next look.
[[nodiscard]] MsgBatch msgTakeLateRead(MsgTake& t);

// True while a taken file or records not put back wait for the next look.
bool msgTakePending(const MsgTake& t);

// Records that are not to be read now (and whatever the taken file still holds) go
// back into the node's file through the locked append of mailbox.h, with `opener`;
// the taken file is removed. A taken file that cannot be read just then stays for
// the next look, which hands it out first. Records that could not be written wait in
// memory for the next look; false then.
[[nodiscard]] bool msgTakePutBack(MsgTake& t, const std::string& records, FileOpener& opener);

// The bytes of records that wait in memory because they could not be put back.
size_t msgTakeUnsent(const MsgTake& t);

// Removes a taken file without reading it (start-up, shutdown).
void msgTakeDiscard(MsgTake& t);

// Tests: when set to an errno value, renaming the node's file fails with it; 0
// removes the fault.
void msgTakeSetRenameFault(int err);

// The clock the grace interval is counted and waited by: the steady clock, unless
// a test gives its own (nullptrs bring the steady clock back). Set before any
// thread looks.
struct MsgTakeClock {
    int64_t (*nowMs)() = nullptr;
    void (*sleepMs)(int ms) = nullptr;
};
void msgTakeSetClock(MsgTakeClock clock);
