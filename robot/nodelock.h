// One robot per node: the robot holds the node lock from right after its
// configuration is read until it ends, so that a second robot started for the
// same node (from the same directory or another) stops before it changes anything.
// The instance query only reaches robots on other nodes; this covers its own.
//
// The lock file is BBBS's node directory + "ambro.N.lock" (N the robot's node); it
// holds the robot's pid and stays when the robot ends. Only its lock counts: the
// kernel drops that when the robot ends, killed or not.
#pragma once

#include <string>

#include "platform/lockfile.h"

// The configured node's lock file.
std::string nodeLockPath();
// Takes the node lock for the rest of the process's life. False, after a message on
// standard error, when another robot holds it, or when the lock file cannot be made
// or is refused (then followed by the abnormal termination, as for a missing file).
[[nodiscard]] bool takeNodeLock();
// Whether a robot holds the configured node's lock, tested without taking it.
LockFileProbe probeNodeLock();
