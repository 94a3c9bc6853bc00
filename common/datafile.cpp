#include "common/datafile.h"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "common/console.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/beforewait.h"

namespace {

constexpr int retryPauseMs = 100;
// After this long one log line tells the SysOp which file holds the program up,
// since "WAIT!" alone does not say which file it is.
std::atomic<int> waitNoticeMs{30000};
// What the program does after a fatal failure was reported; none: the failure is
// returned to the caller.

bool writeMode(const char* mode) { return mode && mode[0] == 'w'; }

// Fills the first %s with the file name and a second one with the mode word.
std::string fillIn(const std::string& format, const std::string& path, const char* mode) {
    std::string out;
    int filled = 0;
    for (size_t i = 0; i < format.size(); i++) {
        if (filled < 2 && format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            out += filled++ == 0 ? path : std::string(mode ? mode : "");
            i++;
            continue;
        }
        out += format[i];
    }
    return out;
}

void printMessage(const std::string& text) { logLineF(" `7" + text); }

// Waits that show "WAIT!" now; changed under the screen lock.
std::atomic<int> waitsShown{0};

// Writes at the cursor wherever it is, so the word shows in whatever the thread
// that waits was doing; it goes to no window layout and no log. `shown` tells
// whether the word stands there after this write.
void writeAtCursor(std::string_view text, bool shown) {
    ScreenLock lk(screenMutex());
    if (shown)
        waitsShown++;
    screenWrite(text);
    if (!shown)
        waitsShown--;
}

void noteLongWait(const std::string& path) {
    printMessage("Still waiting for \"" + path + "\" (locked or busy).");
}

// The program's stop as the waits see it: once the check says so, the grace runs
// from the first wait that noticed, so that all the waits of a shutdown together
// take no longer than the grace.
struct StopState {
    std::mutex mtx;
    unsigned installs = 0;        // the services' install this state belongs to
    bool seen = false;            // a wait has noticed the stop
    uint32_t seenAt = 0;          // when (clockMillis)
    bool cutShort = false;        // a wait gave up for it
    std::set<std::string> named;  // the files a cut-short wait has named in the log
};

// The state under the services' install now: a new install starts it afresh.
StopState& stopState() {
    static StopState s;
    return s;
}

void startAfreshIfReinstalled(StopState& s) {
    const unsigned installs = programServicesInstalls();
    if (installs == s.installs)
        return;
    s.installs = installs;
    s.seen = false;
    s.cutShort = false;
    s.named.clear();
}

// True when the stop ends the wait for `path` now; the first time for a file, the
// log says which file was left.
bool stopEndsWait(const std::string& path) {
    StopState& s = stopState();
    bool first = false;
    {
        std::lock_guard<std::mutex> lk(s.mtx);
        startAfreshIfReinstalled(s);
        const ProgramServices services = programServices();
        if (!services.stopping || !services.stopping())
            return false;
        const uint32_t now = clockMillis();
        if (!s.seen) {
            s.seen = true;
            s.seenAt = now;
        }
        if (now - s.seenAt < static_cast<uint32_t>(services.stopGraceMs))
            return false;
        s.cutShort = true;
        first = s.named.insert(path).second;
    }
    if (first)
        printMessage("Stopping: gave up waiting for \"" + path + "\" (locked or busy).");
    return true;
}

// The wait of the open rule for a file that is locked or busy: "WAIT!" at the cursor
// while each retry comes after its pause of 100 ms, and one log line once the wait
// has grown long.
struct LockedWait {
    uint32_t start = clockMillis();
    bool noted = false;

    // One more attempt after the pause; true when it succeeded. `stopped` is set
    // instead when the program's stop ends the wait.
    template <class Attempt> bool retry(const std::string& path, Attempt attempt, bool& stopped) {
        if (stopEndsWait(path)) {
            stopped = true;
            return false;
        }
        writeAtCursor("WAIT!\r", true);
        beforeWait();
        clockSleepMs(retryPauseMs);
        const bool ok = attempt();
        writeAtCursor("     \r", false);
        if (!ok && !noted && clockMillis() - start > static_cast<uint32_t>(waitNoticeMs.load())) {
            noted = true;
            noteLongWait(path);
        }
        return ok;
    }
};

std::string openErrorText(FileError err, const std::string& path, const char* mode,
                          const OpenMessages& msgs) {
    switch (err) {
    case FileError::DiskFull: return "Disk full.";
    case FileError::Denied:
        // On Linux a refused permission does not go away by itself, so it is
        // reported instead of being waited for.
        return fillIn("Access denied error while opening file \"%s\" for \"%s\".", path, mode);
    default:
        return fillIn(msgs.cantOpen.empty() ? "Can't open \"%s\" for \"%s\"." : msgs.cantOpen, path,
                      mode);
    }
}

// The files refused now, each with which thing lay there (device and inode), so
// that the same thing is named once and another one put there is named again.
struct Refusals {
    std::mutex mtx;
    std::map<std::string, std::pair<uint64_t, uint64_t>> byPath;
};
Refusals& refusals() {
    static Refusals r;
    return r;
}
// Spares every open the lock while nothing is refused.
std::atomic<int> refusedCount{0};

}  // namespace

void reportRefusedFile(const std::string& path) {
    const FileLook at = fileLook(path);
    const std::pair<uint64_t, uint64_t> id{at.dev, at.ino};
    {
        Refusals& r = refusals();
        std::lock_guard<std::mutex> lk(r.mtx);
        auto it = r.byPath.find(path);
        if (it != r.byPath.end() && it->second == id)
            return;
        r.byPath[path] = id;
        refusedCount = static_cast<int>(r.byPath.size());
    }
    // A thing that changed again since the open refused it is named as such.
    const char* what = at.kind == FileKind::Regular || at.kind == FileKind::Missing
                           ? "something else"
                           : fileKindName(at.kind);
    printMessage(
        "`4*** `f\"" + path + "\" is " + what +
        ", not a regular file: it is left alone, nothing is read or written through it `4***");
}

bool dataFileRefused(const std::string& path) {
    if (refusedCount.load() == 0)
        return false;
    Refusals& r = refusals();
    std::lock_guard<std::mutex> lk(r.mtx);
    return r.byPath.count(path) != 0;
}

void dataFileUsable(const std::string& path) {
    if (refusedCount.load() == 0)
        return;
    {
        Refusals& r = refusals();
        std::lock_guard<std::mutex> lk(r.mtx);
        if (r.byPath.erase(path) == 0)
            return;
        refusedCount = static_cast<int>(r.byPath.size());
    }
    printMessage("\"" + path + "\" is a regular file again: it is used as before.");
}

void dataFileSetWaitNoticeMs(int ms) { waitNoticeMs = ms; }

bool dataFileWaitShown() { return waitsShown.load() > 0; }

bool dataFileWaitCutShort() {
    StopState& s = stopState();
    std::lock_guard<std::mutex> lk(s.mtx);
    startAfreshIfReinstalled(s);
    return s.cutShort;
}

void reportOpenError(FileError err, const std::string& path, const char* mode, Flavour flavour,
                     const OpenMessages& msgs) {
    printMessage(openErrorText(err, path, mode, msgs));
    if (flavour != Flavour::Fatal)
        return;
    if (FatalStop stop = programServices().fatalStop)
        stop();
}

namespace {

using CreateFn = FileError (*)(const std::string&, FileHandle&, FileRule);
bool createUnderRule(const std::string& path, CreateFn create, FileHandle& out,
                     const OpenMessages& msgs = {}, FileRule rule = FileRule::Any);

constexpr int createTries = 20;

FileHandle openUnderRule(const std::string& path, const char* mode, bool write, Flavour flavour,
                         bool createMissing, const OpenMessages& msgs, FileError* failure = nullptr,
                         FileRule rule = FileRule::Any) {
    int creates = 0;
    std::optional<LockedWait> wait;
    FileHandle h;
    FileError err = fileOpen(path, write, h, rule);
    for (;;) {
        if (err == FileError::None) {
            dataFileUsable(path);
            return h;
        }
        // Not the file's fault nor the disk's, and no reason to stop: whoever put
        // it there can put it right, and the next use finds it so.
        if (err == FileError::NotRegular) {
            reportRefusedFile(path);
            if (failure)
                *failure = err;
            return FileHandle();
        }
        if (err == FileError::NotFound && createMissing && creates < createTries) {
            // A reader that takes the file away by renaming it may do so again
            // between this create and the open (other writers keep filling it), so
            // the create is tried a few times; a file that keeps vanishing after
            // that is reported. Never cut: a writer racing this one may have made
            // it and appended. A create that fails has been reported as the
            // failure of this open, in the open's own words.
            FileHandle made;
            if (!createUnderRule(path, fileCreateKeep, made, msgs, rule))
                return FileHandle();
            creates++;
            err = fileOpen(path, write, h, rule);
            continue;
        }
        if (fileErrorClass(err) == FileClass::Report) {
            reportOpenError(err, path, mode, flavour, msgs);
            if (failure)
                *failure = err;
            return FileHandle();
        }
        if (!wait)
            wait.emplace();
        bool stopped = false;
        wait->retry(
            path, [&] { return (err = fileOpen(path, write, h, rule)) == FileError::None; },
            stopped);
        if (stopped) {
            if (failure)
                *failure = err;
            return FileHandle();
        }
    }
}

}  // namespace

FileHandle OpenDataFile(const std::string& path, const char* mode, Flavour flavour,
                        bool createMissing, const OpenMessages& msgs, FileRule rule) {
    return openUnderRule(path, mode, writeMode(mode), flavour, createMissing, msgs, nullptr, rule);
}

FileHandle OpenDataFileReadOnly(const std::string& path, const char* mode, Flavour flavour,
                                const OpenMessages& msgs, FileError* failure) {
    return openUnderRule(path, mode, false, flavour, false, msgs, failure);
}

namespace {

// Creates with `create` under the rule of CreateDataFile; the open file in `out`.
// False after a failure that is reported (fatal flavour).
bool createUnderRule(const std::string& path, CreateFn create, FileHandle& out,
                     const OpenMessages& msgs, FileRule rule) {
    for (;;) {
        FileError err = create(path, out, rule);
        if (err == FileError::None) {
            dataFileUsable(path);
            return true;
        }
        if (err == FileError::NotRegular) {
            reportRefusedFile(path);
            return false;
        }
        if (fileErrorClass(err) == FileClass::Report) {
            reportOpenError(err, path, "wb", Flavour::Fatal, msgs);
            return false;
        }
        // A transient condition: try again after a short pause rather than spinning.
        if (stopEndsWait(path))
            return false;
        beforeWait();
        clockSleepMs(retryPauseMs);
    }
}

}  // namespace

bool CreateDataFile(const std::string& path) {
    FileHandle h;
    return createUnderRule(path, fileCreate, h);
}

bool EnsureDataFile(const std::string& path, FileRule rule) {
    FileHandle h;
    return createUnderRule(path, fileCreateKeep, h, {}, rule);
}

namespace {

// The open file's write lock, a lock another program holds waited for as the open
// rule waits, with "WAIT!" showing; where the file system offers no locks at all
// the file is used without one.
FileOpener::Lock lockUnderRule(const std::string& path, FileHandle& h) {
    bool noLocks = false;
    auto attempt = [&] {
        if (h.lockWrite(false))
            return true;
        noLocks = errno != EAGAIN && errno != EACCES;
        return noLocks;
    };
    if (!attempt() && !waitWhileLocked(path, attempt))
        return FileOpener::Lock::GaveUp;
    return noLocks ? FileOpener::Lock::NoLocks : FileOpener::Lock::Held;
}

}  // namespace

bool EmptyDataFile(const std::string& path, FileRule rule) {
    FileHandle h;
    if (!createUnderRule(path, fileCreateKeep, h, {}, rule))
        return false;
    if (lockUnderRule(path, h) == FileOpener::Lock::GaveUp)
        return false;
    if (h.truncate(0))
        return true;
    reportOpenError(FileError::IoError, path, "wb", Flavour::Fatal, {});
    return false;
}

bool waitWhileLocked(const std::string& path, const std::function<bool()>& attempt) {
    LockedWait wait;
    bool stopped = false;
    while (!wait.retry(path, attempt, stopped))
        if (stopped)
            return false;
    return true;
}

FileHandle DataFileOpener::openShared(const std::string& path) {
    return OpenDataFile(path, "wb", flavour_, true, {}, rule_);
}

FileHandle DataFileOpener::openForRead(const std::string& path, const OpenMessages& msgs) {
    return OpenDataFile(path, "rb", flavour_, false, msgs, rule_);
}

FileOpener::Lock DataFileOpener::lockForWrite(const std::string& path, FileHandle& h) {
    return lockUnderRule(path, h);
}

void DataFileOpener::report(const std::string& text) { logLineF(text); }

void DataFileOpener::writeFailed(const std::string& path, int err) {
    const bool full = err == ENOSPC || err == EDQUOT;
    reportOpenError(full ? FileError::DiskFull : FileError::IoError, path, "wb", flavour_, {});
}
