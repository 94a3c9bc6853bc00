#include "robot/nodelock.h"

#include <cstdio>

#include "common/boardpaths.h"
#include "common/config.h"
#include "common/convert.h"
#include "platform/clock.h"

namespace {

// Held for the process's life; the kernel lets it go at the end.
LockFile nodeLock;

std::string nodeText() { return "node " + IntToText(cfg.robotNode); }

}  // namespace

std::string nodeLockPath() {
    return boardPaths().nodeDir + "ambro." + IntToText(cfg.robotNode) + ".lock";
}

namespace {

// A robot killed a moment ago may have left a child between its fork and its exec
// that still shares the lock: it is waited for a little, never a robot that runs.
LockFileResult takeOrWaitForLeftChild(const std::string& path) {
    constexpr int stepMs = 20, waitMs = 2000;
    LockFileResult r = nodeLock.take(path);
    for (int waited = 0;
         waited < waitMs && r.state == LockFileState::Held && lockFileHolderGone(r.holderPid);
         waited += stepMs) {
        clockSleepMs(stepMs);
        r = nodeLock.take(path);
    }
    return r;
}

}  // namespace

bool takeNodeLock() {
    const std::string path = nodeLockPath();
    LockFileResult r = takeOrWaitForLeftChild(path);
    switch (r.state) {
    case LockFileState::Taken: return true;
    case LockFileState::Held: {
        // Not a fault: the robot that runs there is left to go on.
        std::string who = r.holderPid > 0 ? "(pid " + std::to_string(r.holderPid) + ")"
                                          : "(its pid is not known)";
        std::fprintf(stderr,
                     "Kestrix/2: another robot %s is running on %s; this one does not start.\n"
                     "Its lock file is \"%s\".\n",
                     who.c_str(), nodeText().c_str(), path.c_str());
        return false;
    }
    case LockFileState::Refused:
        std::fprintf(stderr,
                     "The lock file of %s is refused: %s.\nRemove \"%s\" and start again.\n",
                     nodeText().c_str(), r.why.c_str(), path.c_str());
        break;
    default:
        std::fprintf(stderr, "Can't make or lock the lock file of %s: %s.\nLock file: \"%s\"\n",
                     nodeText().c_str(), r.why.c_str(), path.c_str());
        break;
    }
    // A start that failed, as with a missing file.
    std::fputs("Kestrix/2: abnormal termination.\n", stderr);
    return false;
}

LockFileProbe probeNodeLock() { return lockFileProbe(nodeLockPath()); }
