// The one rule for opening a data file shared with BBBS: a busy or locked file is
// waited for ("WAIT!" at the cursor every 100 ms), a missing file or failing disk is
// reported with the file's name and mode word, after which the program stops
// (fatal) or the operation is abandoned (give up).
//
// Nothing here ends the process: stopping is the program's decision. A fatal
// failure is reported, handed to the program's fatal stop (ProgramServices in
// common/services.h; tools such as bbsim have none), and returned like a give-up
// one, so every caller checks the result.
#pragma once

#include <functional>
#include <string>

#include "bbbs/opener.h"
#include "common/services.h"
#include "platform/files.h"

enum class Flavour { Fatal, GiveUp };

// Opens an existing file for the mode word "rb", "wb", "rt" or "wt" under the rule.
// With createMissing, a file that does not exist is created empty first.
// Returns an invalid FileHandle after a reported failure (in the fatal flavour only
// when the program installed no stop) and after a wait that the program's stop cut
// short (ProgramServices::stopping).
// Under FileRule::RegularOnly a final symbolic link, a directory, a FIFO or a
// device at the path is refused whatever the flavour (reportRefusedFile): the
// operation is given up, and the program goes on.
[[nodiscard]] FileHandle OpenDataFile(const std::string& path, const char* mode, Flavour flavour,
                                      bool createMissing = false, const OpenMessages& msgs = {},
                                      FileRule rule = FileRule::Any);
// The same rule for a file that is only read: opened read-only whatever the mode
// word, which the messages still show as given. `failure`, when given, receives the
// condition that made a give-up open fail.
[[nodiscard]] FileHandle OpenDataFileReadOnly(const std::string& path, const char* mode,
                                              Flavour flavour, const OpenMessages& msgs = {},
                                              FileError* failure = nullptr);
// Creates (truncates) a file; failures are fatal, transient ones are retried.
[[nodiscard]] bool CreateDataFile(const std::string& path);
// The same, but an existing file is kept as it is: for files that other programs
// append to, where a second create would cut a record another writer just added.
// False too when the file is refused under `rule` (dataFileRefused tells).
[[nodiscard]] bool EnsureDataFile(const std::string& path, FileRule rule = FileRule::Any);
// Empties a file (creating it when missing) under its advisory write lock, so that
// an append in flight under the lock is never cut into a partial record; failures
// are fatal. A file refused under `rule` is left as it is (false).
[[nodiscard]] bool EmptyDataFile(const std::string& path, FileRule rule = FileRule::Any);

// A file that is not what it should be (a symbolic link, a directory, a FIFO, a
// device where a regular file belongs) is named in the log with what lies there:
// once while the same thing stays there, not at every look.
void reportRefusedFile(const std::string& path);
// True while the last use of `path` found it refused.
[[nodiscard]] bool dataFileRefused(const std::string& path);
// `path` is a regular file again (or none at all): the log says so once, when it
// was refused before.
void dataFileUsable(const std::string& path);

// Prints a report-class message for the failed open and follows the flavour.
void reportOpenError(FileError err, const std::string& path, const char* mode, Flavour flavour,
                     const OpenMessages& msgs);
// A wait for a locked or busy file ends early once the program's stop says so and
// its grace is over (ProgramServices::stopping, stopGraceMs in common/services.h),
// so that a shutdown still writes what it can when a lock goes soon, and never
// hangs on one that stays. A wait cut short names its file in the log (once a
// file) and fails like a give-up open, whatever the flavour: it is no fault of the
// file, and the program is on its way out.
// True once a wait was cut short by the stop (until the next install of the
// program's services).
bool dataFileWaitCutShort();

// Waits as the open rule waits for a file that another program holds locked:
// "WAIT!" at the cursor and a new `attempt` every 100 ms until it succeeds or the
// stop cuts the wait short (false). For readers whose lock is not taken by
// OpenDataFile.
[[nodiscard]] bool waitWhileLocked(const std::string& path, const std::function<bool()>& attempt);

// True while a wait of the open rule shows "WAIT!" at the cursor: a console that
// repairs what is drawn over its input leaves the word until the wait erases it.
// Read under the screen lock.
bool dataFileWaitShown();

// How long an open waits before one log line names the file it waits for
// (30 s; tests shorten it). A second %s in a caller's text receives the mode word.
void dataFileSetWaitNoticeMs(int ms);

// The rule as the readers and writers of BBBS's files take it: opens in mode "wb"
// (shared files, created when missing) or "rb" under the flavour, and reports to the
// log.
class DataFileOpener : public FileOpener {
public:
    explicit DataFileOpener(Flavour flavour, FileRule rule = FileRule::Any)
        : flavour_(flavour), rule_(rule) {}
    FileHandle openShared(const std::string& path) override;
    FileHandle openForRead(const std::string& path, const OpenMessages& msgs) override;
    // A lock another program holds is waited for as the open waits: "WAIT!", the
    // file named in the log once the wait is long, cut short by the program's stop.
    Lock lockForWrite(const std::string& path, FileHandle& h) override;
    void report(const std::string& text) override;
    // "Disk full." (or the file's "Can't open") and then the flavour, as for an open.
    void writeFailed(const std::string& path, int err) override;

private:
    Flavour flavour_;
    FileRule rule_;
};
