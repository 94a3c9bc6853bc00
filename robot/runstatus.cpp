/*
 * Keeps a running robot's figures in a text file of name=value lines, and reads them back in
 * another process. runStatusStart writes the first file; the Note functions and runStatusUpdate
 * only change memory and mark it dirty, runStatusTick rewrites the file when something has
 * changed, and runStatusRemove stops the writing and deletes it. They share the figures under
 * statusMtx. On the reading side, findRunningRobot probes the node's lock first and accepts the
 * file only when it names the lock's holder and the configured node.
 */
#include "robot/runstatus.h"

#include <mutex>
#include <unistd.h>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/startdir.h"
#include "platform/clock.h"
#include "platform/dirtree.h"
#include "platform/files.h"
#include "platform/lines.h"
#include "platform/replace.h"
#include "robot/nodelock.h"
#include "robot/reports.h"
#include "robot/state.h"

namespace {

// Guards the file's writes and whether they are wanted.
std::mutex statusMtx;
bool statusKept = false;
bool statusDirty = false;  // a figure changed since the last write
std::string startedText;   // the clock at the start, kept for every rewrite
// The figures this process keeps itself; under statusMtx.
RunStatus kept;
LogFigures logWritten;  // the log's figures as the last write gave them

constexpr const char* fileName = "ambro.status";

// A whole decimal number of at most `digits` digits.
std::optional<uint64_t> number(const std::string& s, size_t digits) {
    // Signs, blanks and an empty text are refused before conversion, and the callers' caps of at
    // most 10 digits keep stoull from overflowing.
    if (s.empty() || s.size() > digits || s.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(s);
}

std::string dayText(const LocalTime& t) {
    return IntToText(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day);
}

// Under statusMtx.
RunStatus ownFigures() {
    // The copy brings the request and scan figures; the rest is read afresh at each write. A
    // changed nick or SysOp flag does not mark the file dirty by itself, which is what
    // runStatusUpdate is for.
    RunStatus s = kept;
    s.pid = static_cast<long>(getpid());
    s.node = cfg.robotNode;
    s.nick = cfg.robotNick;
    s.started = startedText;
    s.startMillis = robotStartMillis();
    s.sysopAvailable = sysopAvailable;
    const LogFigures log = consoleLogFigures();
    s.lostLogLines = log.lostLines;
    s.faultsLogged = log.faults;
    return s;
}

bool failing = false;  // the last write failed, and was said

// Under statusMtx. True when a failure is to be said, which the caller does once the
// lock is let go: the log line is slow, and it changes the log's figures.
bool writeFigures() {
    // Taken before ownFigures reads the log's figures again: a change in between makes the next
    // tick see a difference and costs one more write, but is not missed.
    logWritten = consoleLogFigures();
    statusDirty = false;
    // Never synced: only the lock of a living robot vouches for the file, so after a
    // crash nobody believes it anyway, and the start and the clock's tick need not
    // wait for the disk.
    const bool written =
        writeFileAtomic(runStatusPath(), encodeRunStatus(ownFigures()), Sync::ReadersOnly);
    // Only the first failure of a series is said. Failing, failing, succeeding and failing again
    // returns false, true, true, false, and false tells the caller to call cannotWrite.
    const bool say = !written && !failing;
    failing = !written;
    return !say;
}

void cannotWrite() {
    logLineF(" `7Can't write \"" + runStatusPath() +
             "\": ambro --run does not see this robot's figures.");
}

// A text of the file: one line, whatever the board's bytes held.
std::string oneLine(const std::string& text) {
    // A line feed inside a value would start a new line, which decodeRunStatus would read as a
    // separate name and value.
    std::string s = text;
    for (char& c : s)
        if (c == '\n' || c == '\r')
            c = ' ';
    return s;
}

}  // namespace

std::string encodeRunStatus(const RunStatus& s) {
    return "# Kestrix/2 is running: its figures for ambro --run\n"
           "pid=" +
           std::to_string(s.pid) + "\n" + "node=" + IntToText(s.node) + "\n" + "nick=" + s.nick +
           "\n" + "started=" + s.started + "\n" + "start-ms=" + std::to_string(s.startMillis) +
           "\n" + "sysop-available=" + (s.sysopAvailable ? "yes" : "no") + "\n" +
           "requests-day=" + s.requestsDay + "\n" +
           "requests-today=" + std::to_string(s.requestsToday) + "\n" +
           "last-request=" + s.lastRequest + "\n" + "last-scan=" + oneLine(s.lastScan) + "\n" +
           "last-scan-time=" + s.lastScanTime + "\n" + "last-scan-verdict=" + s.lastScanVerdict +
           "\n" + "last-scan-description=" + oneLine(s.lastScanDescription) + "\n" +
           "lost-log-lines=" + std::to_string(s.lostLogLines) + "\n" +
           "faults-logged=" + std::to_string(s.faultsLogged) + "\n";
}

std::optional<RunStatus> decodeRunStatus(const std::string& text) {
    RunStatus s;
    std::optional<uint64_t> pid, node, startMs;
    std::optional<bool> available;
    // These three start at 0, so a file without them is still accepted, while pid, node, start-ms
    // and sysop-available must be there. A malformed number in a numeric field empties it, and the
    // whole file is refused.
    std::optional<uint64_t> requests = 0, lost = 0, faults = 0;
    for (std::string_view view : textLines(text, LineEnd::Lf)) {
        const std::string line(view);
        // Cut at the first =, so a value may hold more of them: nick=a=b gives a=b.
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        if (name == "pid")
            pid = number(value, 9);
        else if (name == "node")
            node = number(value, 3);
        else if (name == "nick")
            s.nick = value;
        else if (name == "started")
            s.started = value;
        else if (name == "start-ms")
            startMs = number(value, 10);
        else if (name == "sysop-available" && (value == "yes" || value == "no"))
            available = value == "yes";
        else if (name == "requests-day")
            s.requestsDay = value;
        else if (name == "requests-today")
            requests = number(value, 9);
        else if (name == "last-request")
            s.lastRequest = value;
        else if (name == "last-scan")
            s.lastScan = value;
        else if (name == "last-scan-time")
            s.lastScanTime = value;
        else if (name == "last-scan-verdict")
            s.lastScanVerdict = value;
        else if (name == "last-scan-description")
            s.lastScanDescription = value;
        else if (name == "lost-log-lines")
            lost = number(value, 9);
        else if (name == "faults-logged")
            faults = number(value, 9);
    }
    // Ten digits reach 9999999999, beyond the 4294967295 that a uint32_t can hold, so the range is
    // checked before the cast below. The nine-digit counts fit a 32-bit long.
    if (!pid || !node || !startMs || !available || !requests || !lost || !faults || *pid == 0 ||
        *startMs > UINT32_MAX)
        return std::nullopt;
    s.requestsToday = static_cast<long>(*requests);
    s.lostLogLines = static_cast<long>(*lost);
    s.faultsLogged = static_cast<long>(*faults);
    s.pid = static_cast<long>(*pid);
    s.node = static_cast<int>(*node);
    s.startMillis = static_cast<uint32_t>(*startMs);
    s.sysopAvailable = *available;
    return s;
}

std::string runStatusPath() { return resolveOwnFile(fileName); }

std::string statusClockText(const LocalTime& t) {
    return dayText(t) + " " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" +
           TwoDigits(t.second);
}

std::string scanVerdictWord(int action) {
    switch (action) {
    case 0: return "ok";
    case 1: return "quarantined";
    case 2: return "destroyed";
    default: return "unknown action";
    }
}

void runStatusStart() {
    bool quiet;
    {
        std::lock_guard<std::mutex> lk(statusMtx);
        statusKept = true;
        failing = false;
        kept = RunStatus();
        const LocalTime now = clockNow();
        startedText = statusClockText(now);
        kept.requestsDay = dayText(now);
        quiet = writeFigures();
    }
    if (!quiet)
        cannotWrite();
}

void runStatusUpdate() {
    std::lock_guard<std::mutex> lk(statusMtx);
    statusDirty = true;
}

void runStatusNoteRequest() {
    const LocalTime now = clockNow();
    std::lock_guard<std::mutex> lk(statusMtx);
    const std::string day = dayText(now);
    // The count starts over with the first request of a new day, not at midnight: after 12
    // requests yesterday the file keeps that day and 12 until this sets 0 and the increment makes
    // it 1.
    if (kept.requestsDay != day) {
        kept.requestsDay = day;
        kept.requestsToday = 0;
    }
    kept.requestsToday++;
    kept.lastRequest = statusClockText(now);
    statusDirty = true;
}

void runStatusNoteScan(const std::string& file, int action, const std::string& description) {
    const LocalTime now = clockNow();
    // All four scan fields change under one lock, so a tick cannot write a mix of two scans.
    std::lock_guard<std::mutex> lk(statusMtx);
    kept.lastScan = file;
    kept.lastScanTime = statusClockText(now);
    kept.lastScanVerdict = scanVerdictWord(action);
    kept.lastScanDescription = description;
    statusDirty = true;
}

void runStatusTick() {
    bool quiet;
    {
        std::lock_guard<std::mutex> lk(statusMtx);
        // The log's figures are compared here because a change in them does not set statusDirty.
        if (!statusKept || (!statusDirty && consoleLogFigures() == logWritten))
            return;
        quiet = writeFigures();
    }
    if (!quiet)
        cannotWrite();
}

void runStatusRemove() {
    std::lock_guard<std::mutex> lk(statusMtx);
    if (!statusKept)
        return;
    // Cleared under the same lock as the removal, so a later tick cannot bring the file back.
    statusKept = false;
    (void)removeFile(runStatusPath());  // a file left behind names a pid that no longer runs
}

RunningRobot findRunningRobot() {
    RunningRobot found;
    const LockFileProbe lock = probeNodeLock();
    if (!lock.held)
        return found;
    // Set before the file is read, so each failure below leaves this answer together with the
    // holder's pid.
    found.presence = RobotPresence::NotKnown;
    found.lockPid = lock.holderPid;
    std::string text;
    if (!readWholeFile(runStatusPath(), text))
        return found;
    std::optional<RunStatus> s = decodeRunStatus(text);
    // A file left by an earlier robot names another pid: with the lock held by 410 and pid=388 in
    // the file, the answer stays NotKnown.
    if (s && s->pid == lock.holderPid && s->node == cfg.robotNode) {
        found.presence = RobotPresence::Running;
        found.status = *s;
    }
    return found;
}
