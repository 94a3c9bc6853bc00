#include "robot/nodelock.h"

#include <cstdio>

#include "common/boardpaths.h"
#include "common/config.h"
#include "common/convert.h"

namespace {

// Held for the process's life; the kernel lets it go at the end.
LockFile nodeLock;

std::string nodeText() { return "node " + IntToText(cfg.robotNode); }

} // namespace

std::string nodeLockPath() {
    return boardPaths().nodeDir + "ambro." + IntToText(cfg.robotNode) + ".lock";
}

bool takeNodeLock() {
    const std::string path = nodeLockPath();
    LockFileResult r = nodeLock.take(path);
    switch (r.state) {
    case LockFileState::Taken: return true;
    case LockFileState::Held: {
        // Not a fault: the robot that runs there is left to go on.
        std::string who = r.holderPid > 0 ? "(pid " + std::to_string(r.holderPid) + ")" : "(its pid is not known)";
        std::fprintf(stderr, "Kestrix/2: another robot %s is running on %s; this one does not start.\n"
                             "Its lock file is \"%s\".\n",
                     who.c_str(), nodeText().c_str(), path.c_str());
        return false;
    }
    case LockFileState::Refused:
        std::fprintf(stderr, "The lock file of %s is refused: %s.\nRemove \"%s\" and start again.\n",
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
