#include "robot/upload.h"

#include <algorithm>

#include "bbbs/archivers.h"
#include "bbbs/descript.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/startdir.h"
#include "common/workdir.h"
#include "platform/dirtree.h"
#include "platform/diskspace.h"
#include "platform/cp437.h"
#include "platform/filecopy.h"
#include "robot/childlimits.h"
#include "robot/descript.h"
#include "robot/external.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/programs.h"
#include "robot/runstatus.h"
#include "robot/state.h"

namespace {

// File names are appended to this path with nothing between, so it has to end with a separator.
std::string uploadDir() { return absoluteFromStart(bbbs.bbbsUploadTmpDir); }

// An upload's name as the caller and the log see it: in the board's code page.
std::string shown(const std::string& name) { return fileNameToCp437(name); }
std::string logName(const std::string& name) { return logSafe(fileNameToCp437(name)); }
void logText(const std::string& text) { ConsolePrint(Target::Log, text + "\r\n"); }

// The scan that runs on this thread: whom it answers, the directory of its own it
// works in, and whether the robot's stop cut it short. Only the thread that scans
// sees it, so two scans on two threads could never mix their answers or files.
struct ScanContext {
    const UploadNotice* notice = nullptr;
    std::string dir;
    bool stopped = false;
};
thread_local ScanContext* scanNow = nullptr;

// A verdict reaches the node only while the uploader is still on it: the node's
// next caller must never hear of somebody else's upload. Otherwise it goes to the log.
void send(int node, const std::string& text) {
    if (scanNow && nodeCallerName(node) != scanNow->notice->uploader) {
        logText("      `7(" + logSafe(scanNow->notice->uploader) + " has left node " +
                IntToText(node) + ", not told:) " + logSafe(text));
        return;
    }
    sendNodeMessage(node, replyPrefix() + text);
}

// Where the scan unpacks and the scanner runs: the scan's own directory, or the
// work directory itself outside a scan.
std::string scanDir() {
    return scanNow && !scanNow->dir.empty() ? scanNow->dir : workDirectoryPath();
}

// Empties the scan's directory, never anything that does not lie inside the work
// directory as it really is.
bool emptyScanDirectory() {
    if (!workDirectoryProblem().empty())
        return false;
    const std::string real = realPath(scanDir()), work = realPath(workDirectoryPath());
    if (real.empty() || work.empty() || !pathWithin(real, work))
        return false;
    return emptyDirectoryTree(real);
}

void cursed(int node, const std::string& name, const std::string& uploader) {
    send(node, "How can you upload file that doesn't even exist?");
    send(node, "I guess file \"" + shown(name) + "\" is cursed!");
    logLineF(" `7How " + logSafe(uploader) + " could upload file that doesn't even exist?");
    logText("      `7I guess file \"" + logName(name) + "\" is cursed!");
}

void refuse(int node, const std::string& name, const std::string& why) {
    // A name refused for its control bytes is not sent back with them.
    send(node, "Can't scan \"" + logName(name) + "\": " + why + ".");
    logLineF(" `4*** `fUpload \"" + logName(name) + "\" refused: " + why + " `4***");
}

// What stays in the work directory would be scanned with every later upload: the
// SysOp is told.
void emptyWork() {
    if (!emptyScanDirectory())
        logLineF(" `4*** `fWork directory \"" + logSafe(scanDir()) +
                 "\" could not be emptied `4***");
}

// The archive's file_id.diz becomes the upload's description.
void describeFromDiz(const std::string& name, const std::string& tag) {
    std::string work = scanDir() + "/";
    std::string diz = findEntryIgnoringCase(work, "file_id.diz");
    if (diz.empty() || pathKind(work + diz) != PathKind::File)
        return;
    std::string record = shown(name) + " " + readDescriptionText(work + diz) + tag;
    cutDescription(record, maxDescription);
    (void)replaceDescription(uploadDir(), name, record);  // logs its own failure
}

// The SysOp hears of the failure in the fault colour; the upload and its description
// stay, and the uploader is not told that anything was done.
void actionFailed(int node, const std::string& name, const std::string& what) {
    logLineF(" `4*** `f" + what + " `4***");
    send(node, "The scan of \"" + shown(name) + "\" could not finish; the SysOp will look at it.");
}

void reportAction(int node, const std::string& name, const std::string& noun, const ScanAction& a) {
    const std::string Noun = NameCase(noun);
    switch (a.action) {
    case 0:
        send(node, a.description);
        send(node, Noun + " OK.");
        logText("      `7" + a.description);
        logText("      `f" + Noun + " OK.");
        break;
    case 1:
        logText("      `7" + a.description);
        if (!moveToQuarantine(name, a.description))
            return actionFailed(node, name,
                                Noun + " \"" + logName(name) + "\" could not be moved to " +
                                    logSafe(cfg.virusDir) + "; it stays where it was");
        send(node, a.description);
        send(node, Noun + " saved for further testing.");
        logText("      `f" + Noun + " moved to " + logSafe(cfg.virusDir) + ".");
        break;
    case 2:
        logText("      `7" + a.description);
        if (!removeFile(uploadDir() + name))
            return actionFailed(node, name,
                                Noun + " \"" + logName(name) +
                                    "\" could not be destroyed; it stays where it was");
        send(node, a.description);
        send(node, Noun + " destroyed!");
        logText("      `f" + Noun + " destroyed!");
        break;
    default:
        logLineF(" `4***`f Unknown action in virus scanner configuration (" + IntToText(a.action) +
                 ") `4***");
    }
}

// The uploader of a scan cut short hears that it was, not that the system is
// badly configured.
void interrupted(int node, const std::string& name) {
    send(node, "The scan of \"" + shown(name) + "\" was interrupted; the SysOp will look at it.");
}

// A stop ends the unpacker or scanner that runs: its exit code is then what the
// stop made of it, and no verdict may be drawn from it (a scanner that ends with
// "virus found" when it is told to stop would get a clean upload destroyed). The
// upload stays as it is, unscanned, for the SysOp.
bool stoppedWithTheRobot(int node, const std::string& name) {
    if (!quitFlag)
        return false;
    logLineF(" `7Scan of `f\"" + logName(name) +
             "\"`7 stopped with the robot; the upload stays as it was.");
    if (scanNow)
        scanNow->stopped = true;
    interrupted(node, name);
    emptyWork();
    return true;
}

// An upload that could not be unpacked and then found no answer of the scanner
// either is never kept as clean: it goes to the virus directory for the SysOp.
void quarantineUnanswered(int node, const std::string& name, const std::string& noun) {
    const std::string why = "Could not be unpacked, and the virus scanner gave no answer.";
    logLineF(" `4*** `fNo verdict for \"" + logName(name) +
             "\": it goes to the virus directory `4***");
    ScanAction a;
    a.action = 1;
    a.description = why;
    send(node,
         "ZORozUrar scanned " + noun + " \"" + shown(name) + "\" with the following results:");
    reportAction(node, name, noun, a);
}

// Once the upload lies in the work directory: the scanner, the description, the verdict.
// `unpackFailed`: the work directory holds the upload itself, since it could not
// be unpacked.
void scanAndAct(int node, const std::string& name, const std::string& uploader,
                const std::string& tag, const std::string& noun, const std::string& command,
                const ChildLimits& limits, bool unpackFailed) {
    ChildBudget budget;
    budget.what = "Virus scanner";
    budget.seconds = limits.scanSeconds;
    ChildOutcome run = RunLimitedIn(scanDir(), splitCommandLine(command), budget);
    if (stoppedWithTheRobot(node, name))
        return;
    const int level = run.answered() ? run.exitCode : -1;
    std::string entry = run.answered() ? ScanResultEntry(level) : std::string();
    if (cfg.nonStdDescriptions)
        describeFromDiz(name, tag);
    emptyWork();
    if (entry.empty() && unpackFailed)
        return quarantineUnanswered(node, name, noun);
    if (entry.empty() && run.end == ChildEnd::TimedOut)
        return interrupted(node, name);
    if (entry.empty()) {
        send(node, "Virus scanner returned unknown error level.");
        send(node, "Please inform SysOp to configure the system.");
        logLineF(" `4***`f Virus scanner returned unknown error level (" + IntToText(level) +
                 ") `4***");
        return;
    }
    ScanAction a = scanEntryFields(entry);
    runStatusNoteScan(name, a.action, a.description);
    const std::string& n = noun;
    logLineF(" `7Virus scan performed for " + n + " `f\"" + logName(name) +
             "\"`7 (up: " + logSafe(uploader) + ").");
    send(node, "ZORozUrar scanned " + n + " \"" + shown(name) + "\" with the following results:");
    reportAction(node, name, noun, a);
}

// The upload copied as it is into the work directory: 0, or the copy's error code
// (logged).
int copyUploadIn(const std::string& name) {
    const std::string upload = uploadDir() + name;
    if (int rc = copyRegularFile(upload, scanDir() + "/" + name, true)) {
        logLineF(" `4*** `fDosCopy error #" + IntToText(rc) + " at EXTERNAL://unpack `4***");
        return rc;
    }
    return 0;
}

// An unpacker may fill neither the disk nor more than the SysOp's cap: each file
// it writes and the work directory as a whole stay below the smaller of the cap
// and what the disk has free.
Unpacked unpackWithin(const std::string& name, const ChildLimits& limits) {
    const std::string upload = uploadDir() + name;
    std::optional<std::string> line = IdentifyArchive(upload);
    if (!line) {
        logLineF(" `4*** `fCan't read \"" + logName(upload) + "\" `4***");
        return {-1, "copy", "file", ChildEnd::NotStarted};
    }
    if (line->empty() || *line == "-")
        return {copyUploadIn(name) ? -1 : 0, "copy", "file", ChildEnd::Exited};
    ChildBudget budget;
    budget.what = "Unpacker";
    budget.seconds = limits.unpackSeconds;
    // A file system that cannot be asked leaves the cap alone.
    const uint64_t free = freeBytesAt(scanDir());
    budget.maxTreeBytes = free ? std::min(limits.workDirBytes, free) : limits.workDirBytes;
    budget.maxFileBytes = std::max<uint64_t>(budget.maxTreeBytes, 1);
    ChildOutcome run = RunLimitedIn(scanDir(), expandCommandWords(*line, name), budget);
    return {run.answered() ? run.exitCode : -1, "extract", "archive", run.end};
}

// Why the unpacker's result cannot be trusted, for the log.
std::string unpackTrouble(const Unpacked& u) {
    switch (u.end) {
    case ChildEnd::TimedOut: return "the unpacker ran out of time";
    case ChildEnd::TooMuch: return "the unpacker wrote more than the work directory may hold";
    case ChildEnd::NotStarted: return "the unpacker could not be started";
    default: return "the unpacker ended with " + IntToText(u.code);
    }
}

}  // namespace

std::string uploadNameProblem(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return "not a file name";
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 32 || c == 127)
            return "not a file name";
    return std::string();
}

std::string workDirectoryProblem() {
    if (cfg.workDir.empty())
        return "no work directory is configured";
    // Judged before anything is made there: a work directory among the board's or
    // the system's files is never emptied, whatever it holds.
    if (std::string why = workDirectoryCollision(cfg.workDir, cfg.bbbsDir, bbbs, cfg.virusDir);
        !why.empty())
        return why;
    std::string work = workDirectoryPath();
    // A missing one is made; one that cannot be is reported just below.
    (void)makeDirectories(work);
    std::string real = realPath(work);
    if (real.empty() || pathKind(real) != PathKind::Directory)
        return "work directory \"" + work + "\" can't be entered";
    // Asked again of the directory as it now is, in case a link was made meanwhile.
    return workDirectoryCollision(real, cfg.bbbsDir, bbbs, cfg.virusDir);
}

std::optional<std::string> IdentifyArchive(const std::string& path) {
    std::string window;
    if (readRegularFilePrefix(path, archiveWindowSize, window) != 0)
        return std::nullopt;
    const std::string bbb = boardPaths().archivers();
    OpenMessages msgs;
    // Named without its directory, as the SysOp knows the file. A %s here would be
    // filled with the path, not the mode.
    msgs.cantOpen = "Can't open \"external.bbb\" for \"rt\".";
    FileHandle h = OpenDataFile(absoluteFromStart(bbb), "rt", Flavour::Fatal, false, msgs);
    if (!h)
        return std::nullopt;
    std::string defs;
    if (!h.readToEnd(defs)) {
        reportOpenError(FileError::IoError, bbb, "rt", Flavour::Fatal, msgs);
        return std::nullopt;
    }
    return unpackCommandFor(defs, window);
}

Unpacked UnpackUpload(const std::string& name) { return unpackWithin(name, currentChildLimits()); }

void emptyWorkLeftByEarlierRun() {
    if (cfg.workDir.empty())
        return;
    if (std::string why = workDirectoryCollision(cfg.workDir, cfg.bbbsDir, bbbs, cfg.virusDir);
        !why.empty()) {
        logLineF(" `4*** `fNot emptied, and no upload is scanned: " + logSafe(why) + " `4***");
        return;
    }
    const std::string real = realPath(workDirectoryPath());
    if (real.empty() || pathKind(real) != PathKind::Directory || !directoryHasEntries(real))
        return;
    // Else the next upload would be scanned together with the leftovers.
    if (EmptyWorkDirectory())
        logLineF(" `7Work directory `f\"" + logSafe(workDirectoryPath()) +
                 "\"`7 emptied: it held what an interrupted scan left.");
    else
        emptyWork();
}

bool EmptyWorkDirectory() {
    // Checked again here: emptying the wrong directory loses a board's files.
    if (!workDirectoryProblem().empty())
        return false;
    return emptyDirectoryTree(workDirectoryPath());
}

namespace {

// The scan of an upload that was there when its notice came.
void scanInOwnDirectory(const UploadNotice& u, ScanContext& ctx) {
    const int node = u.node;
    const std::string& name = u.name;
    const std::string& uploader = u.uploader;
    if (std::string why = uploadNameProblem(name); !why.empty())
        return refuse(node, name, why);
    PathKind kind = pathKind(uploadDir() + name);
    // Whoever is on the node now did not upload it: only the log hears.
    if (kind == PathKind::Missing)
        return logLineF(" `7Upload `f\"" + logName(name) + "\"`7 of " + logSafe(uploader) +
                        " was gone before its scan.");
    if (kind != PathKind::File)
        return refuse(node, name, "not a regular file");
    if (std::string why = workDirectoryProblem(); !why.empty()) {
        send(node, "The virus scanner's work directory can't be used; the SysOp will look at \"" +
                       shown(name) + "\".");
        logLineF(" `4*** `fUpload \"" + logName(name) + "\" not scanned: " + logSafe(why) +
                 " `4***");
        return;
    }
    // A directory of its own, so that no scan ever sees another's files.
    ctx.dir = makeOwnDirectory(workDirectoryPath(), "scan.");
    if (ctx.dir.empty()) {
        send(node, "The virus scanner's work directory can't be used; the SysOp will look at \"" +
                       shown(name) + "\".");
        logLineF(" `4*** `fUpload \"" + logName(name) +
                 "\" not scanned: no scan directory could be made in \"" +
                 logSafe(workDirectoryPath()) + "\" `4***");
        return;
    }
    const std::string tag = uploaderTag(uploader);
    const ChildLimits limits = currentChildLimits();
    const Unpacked unpacked = unpackWithin(name, limits);
    if (stoppedWithTheRobot(node, name))
        return;
    const std::string noun = unpacked.noun, verb = unpacked.verb;
    const bool archive = noun == "archive";
    bool unpackFailed = false;
    if (unpacked.code != 0 && archive) {
        // What an unpacker left half done is never all of the archive: the scanner
        // reads the upload itself.
        logLineF(" `7Can't " + verb + " " + noun + " `f\"" + logName(name) + "\"`7 (" +
                 unpackTrouble(unpacked) + "); the upload itself is scanned.");
        emptyWork();
        unpackFailed = true;
        if (copyUploadIn(name) != 0) {
            emptyWork();
            return quarantineUnanswered(node, name, noun);
        }
    } else if (unpacked.code != 0) {
        send(node, "Can't " + verb + " " + noun + " \"" + shown(name) + "\".");
        logLineF(" `7Can't " + verb + " " + noun + " `f\"" + logName(name) + "\"`7.");
        emptyWork();
        return;
    }
    std::string command = ScannerCommand();
    if (command.empty()) {
        send(node, "Virus scanner not configured");
        logLineF(" `7Virus scanner not configured.");
        emptyWork();
        return;
    }
    scanAndAct(node, name, uploader, tag, noun, command, limits, unpackFailed);
}

}  // namespace

UploadNotice uploadNoticeNow(int node, const std::string& name) {
    UploadNotice u;
    u.node = node;
    u.name = name;
    u.uploader = nodeCallerName(node);
    u.nick = nodeNick(node);
    return u;
}

bool uploadWorthScanning(const UploadNotice& u) {
    if (std::string why = uploadNameProblem(u.name); !why.empty()) {
        refuse(u.node, u.name, why);
        return false;
    }
    PathKind kind = pathKind(uploadDir() + u.name);
    if (kind == PathKind::Missing) {
        cursed(u.node, u.name, u.uploader);
        return false;
    }
    if (kind != PathKind::File) {
        refuse(u.node, u.name, "not a regular file");
        return false;
    }
    return true;
}

bool ScanQueuedUpload(const UploadNotice& u) {
    ScanContext ctx;
    ctx.notice = &u;
    struct Bind {
        ScanContext* before;
        explicit Bind(ScanContext& c) : before(scanNow) { scanNow = &c; }
        ~Bind() { scanNow = before; }
    } bind(ctx);
    scanInOwnDirectory(u, ctx);
    // Emptied on every way out above; what stays is emptied at the next start.
    if (!ctx.dir.empty())
        (void)removeEmptyDirectory(ctx.dir);
    return !ctx.stopped;
}

void ScanUpload(int node, const std::string& name) {
    const UploadNotice u = uploadNoticeNow(node, name);
    if (uploadWorthScanning(u))
        (void)ScanQueuedUpload(u);  // a stop leaves nothing queued to keep here
}
