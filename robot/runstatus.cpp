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
std::string startedText;  // the clock at the start, kept for every rewrite

constexpr const char* fileName = "ambro.status";

// A whole decimal number of at most `digits` digits.
std::optional<uint64_t> number(const std::string& s, size_t digits) {
    if (s.empty() || s.size() > digits || s.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(s);
}

std::string clockText(const LocalTime& t) {
    return IntToText(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " + TwoDigits(t.hour) +
           ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

RunStatus ownFigures() {
    RunStatus s;
    s.pid = static_cast<long>(getpid());
    s.node = cfg.robotNode;
    s.nick = cfg.robotNick;
    s.started = startedText;
    s.startMillis = robotStartMillis();
    s.sysopAvailable = sysopAvailable;
    return s;
}

// Under statusMtx.
void writeFigures() {
    if (!writeFileAtomic(runStatusPath(), encodeRunStatus(ownFigures())))
        logLineF(" `7Can't write \"" + runStatusPath() + "\": ambro --run does not see this robot's figures.");
}

} // namespace

std::string encodeRunStatus(const RunStatus& s) {
    return "# Kestrix/2 is running: its figures for ambro --run\n"
           "pid=" + std::to_string(s.pid) + "\n" +
           "node=" + IntToText(s.node) + "\n" +
           "nick=" + s.nick + "\n" +
           "started=" + s.started + "\n" +
           "start-ms=" + std::to_string(s.startMillis) + "\n" +
           "sysop-available=" + (s.sysopAvailable ? "yes" : "no") + "\n";
}

std::optional<RunStatus> decodeRunStatus(const std::string& text) {
    RunStatus s;
    std::optional<uint64_t> pid, node, startMs;
    std::optional<bool> available;
    for (std::string_view view : textLines(text, LineEnd::Lf)) {
        const std::string line(view);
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
    }
    if (!pid || !node || !startMs || !available || *pid == 0 || *startMs > UINT32_MAX)
        return std::nullopt;
    s.pid = static_cast<long>(*pid);
    s.node = static_cast<int>(*node);
    s.startMillis = static_cast<uint32_t>(*startMs);
    s.sysopAvailable = *available;
    return s;
}

std::string runStatusPath() { return resolveOwnFile(fileName); }

void runStatusStart() {
    std::lock_guard<std::mutex> lk(statusMtx);
    statusKept = true;
    startedText = clockText(clockNow());
    writeFigures();
}

void runStatusUpdate() {
    std::lock_guard<std::mutex> lk(statusMtx);
    if (statusKept)
        writeFigures();
}

void runStatusRemove() {
    std::lock_guard<std::mutex> lk(statusMtx);
    if (!statusKept)
        return;
    statusKept = false;
    (void)removeFile(runStatusPath());  // a file left behind names a pid that no longer runs
}

RunningRobot findRunningRobot() {
    RunningRobot found;
    const LockFileProbe lock = probeNodeLock();
    if (!lock.held)
        return found;
    found.presence = RobotPresence::NotKnown;
    std::string text;
    if (!readWholeFile(runStatusPath(), text))
        return found;
    std::optional<RunStatus> s = decodeRunStatus(text);
    if (s && s->pid == lock.holderPid && s->node == cfg.robotNode) {
        found.presence = RobotPresence::Running;
        found.status = *s;
    }
    return found;
}
