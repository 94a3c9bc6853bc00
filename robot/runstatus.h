// The running robot's figures for `ambro --run`: "ambro.status" in the robot's
// start directory, which the robot writes whole at its start and whenever a figure
// changes (the SysOp-available flag), and removes at an orderly stop.
//
// The file is lines of name=value (lines beginning with "#" are comments; names
// not known here are passed over):
//   pid=12345                    the robot's process
//   node=4                       its BBBS node
//   nick=Kestrix                 its nick as made unique at the start
//   started=2027-01-03 17:20:00  the local clock at the start, for people
//   start-ms=123456789           the system's millisecond counter at the start
//   sysop-available=yes          or no
// A robot that was killed leaves it behind, so it is believed only while the node
// lock is held, and only by the process whose pid the lock file holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct RunStatus {
    long pid = 0;
    int node = 0;
    std::string nick;
    std::string started;
    uint32_t startMillis = 0;
    bool sysopAvailable = false;
};

std::string encodeRunStatus(const RunStatus& s);
// Nothing when a figure is missing or not a number.
[[nodiscard]] std::optional<RunStatus> decodeRunStatus(const std::string& text);

std::string runStatusPath();

// The robot's figures now, written; from here on runStatusUpdate rewrites them.
void runStatusStart();
// Rewrites the file after a figure changed; nothing before runStatusStart (tests,
// --run) or after runStatusRemove.
void runStatusUpdate();
// The orderly stop: the file goes, and no update writes it again.
void runStatusRemove();

// What --run finds of the robot configured for this directory's node.
enum class RobotPresence {
    NotRunning,  // the node lock is free
    Running,     // held, and the status file here is the holder's
    NotKnown,    // held, but the status file here is missing or another process's
};
struct RunningRobot {
    RobotPresence presence = RobotPresence::NotRunning;
    RunStatus status;  // Running: the figures
};
RunningRobot findRunningRobot();
