#include "common/datafile.h"

#include <atomic>

#include "common/console.h"
#include "common/programexit.h"
#include "common/process.h"
#include "platform/clock.h"
#include "platform/screen.h"

namespace {

constexpr int retryPauseMs = 100;
// After this long one log line tells the SysOp which file holds the program up,
// since "WAIT!" alone does not say which file it is.
std::atomic<int> waitNoticeMs{30000};
// What the program does after a fatal failure was reported; none: the failure is
// returned to the caller.
std::atomic<FatalStop> fatalStopHook{nullptr};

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

void printMessage(const std::string& text) {
    ConsolePrint(Target::Log, "`f" + TimeStamp() + " `7" + text + "\r\n");
}

// Writes at the cursor wherever it is, so the word shows in whatever the thread
// that waits was doing; it goes to no window layout and no log.
void writeAtCursor(std::string_view text) {
    ScreenLock lk(screenMutex());
    screenWrite(text);
}

void noteLongWait(const std::string& path) {
    printMessage("Still waiting for \"" + path + "\" (locked or busy).");
}

std::string openErrorText(FileError err, const std::string& path, const char* mode,
                          const OpenMessages& msgs) {
    switch (err) {
    case FileError::DiskFull:
        return "Disk full.";
    case FileError::Denied:
        // On Linux a refused permission does not go away by itself, so it is
        // reported instead of being waited for.
        return fillIn("Access denied error while opening file \"%s\" for \"%s\".", path, mode);
    default:
        return fillIn(msgs.cantOpen.empty() ? "Can't open \"%s\" for \"%s\"." : msgs.cantOpen,
                      path, mode);
    }
}

} // namespace

void dataFileSetWaitNoticeMs(int ms) { waitNoticeMs = ms; }

void dataFileSetFatalStop(FatalStop stop) { fatalStopHook = stop; }

void reportOpenError(FileError err, const std::string& path, const char* mode,
                     Flavour flavour, const OpenMessages& msgs) {
    printMessage(openErrorText(err, path, mode, msgs));
    if (flavour != Flavour::Fatal)
        return;
    if (FatalStop stop = fatalStopHook.load())
        stop();
}

void fatalStop() {
    quitFlag = true;
    ConsolePrint(Target::Log, "`f" + TimeStamp() + " `7Kestrix/2: abnormal termination.\r\n");
    AbortProgram();
}

FileHandle OpenDataFile(const std::string& path, const char* mode, Flavour flavour,
                        bool createMissing, const OpenMessages& msgs) {
    const bool write = writeMode(mode);
    bool created = false;
    bool noted = false;
    uint32_t waitStart = 0;
    bool waiting = false;
    FileHandle h;
    FileError err = fileOpen(path, write, h);
    for (;;) {
        if (err == FileError::None)
            return h;
        if (err == FileError::NotFound && createMissing && !created) {
            // Created once only: a file that vanishes again right away is reported.
            // Never cut: a writer racing this one may have made it and appended.
            // A create that fails has been reported as the failure of this open.
            if (!EnsureDataFile(path))
                return FileHandle();
            created = true;
            err = fileOpen(path, write, h);
            continue;
        }
        if (fileErrorClass(err) == FileClass::Report) {
            reportOpenError(err, path, mode, flavour, msgs);
            return FileHandle();
        }
        if (!waiting) {
            waiting = true;
            waitStart = clockMillis();
        }
        writeAtCursor("WAIT!\r");
        clockSleepMs(retryPauseMs);
        err = fileOpen(path, write, h);
        writeAtCursor("     \r");
        if (err != FileError::None && !noted &&
            clockMillis() - waitStart > static_cast<uint32_t>(waitNoticeMs.load())) {
            noted = true;
            noteLongWait(path);
        }
    }
}

namespace {

// Creates with `create` under the rule of CreateDataFile; the open file in `out`.
// False after a failure that is reported (fatal flavour).
bool createUnderRule(const std::string& path, FileError (*create)(const std::string&, FileHandle&),
                     FileHandle& out) {
    for (;;) {
        FileError err = create(path, out);
        if (err == FileError::None)
            return true;
        if (fileErrorClass(err) == FileClass::Report) {
            reportOpenError(err, path, "wb", Flavour::Fatal, {});
            return false;
        }
        // A transient condition: try again after a short pause rather than spinning.
        clockSleepMs(retryPauseMs);
    }
}

} // namespace

bool CreateDataFile(const std::string& path) {
    FileHandle h;
    return createUnderRule(path, fileCreate, h);
}

bool EnsureDataFile(const std::string& path) {
    FileHandle h;
    return createUnderRule(path, fileCreateKeep, h);
}

bool EmptyDataFile(const std::string& path) {
    FileHandle h;
    if (!createUnderRule(path, fileCreateKeep, h))
        return false;
    // Where the file system offers no locks the file is emptied without one.
    (void)h.lockWrite(true);
    if (h.truncate(0))
        return true;
    reportOpenError(FileError::IoError, path, "wb", Flavour::Fatal, {});
    return false;
}

FileHandle DataFileOpener::openShared(const std::string& path) {
    return OpenDataFile(path, "wb", flavour_, true);
}

FileHandle DataFileOpener::openForRead(const std::string& path, const OpenMessages& msgs) {
    return OpenDataFile(path, "rb", flavour_, false, msgs);
}

void DataFileOpener::report(const std::string& text) { logLineF(text); }
