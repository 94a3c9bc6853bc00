// The running robot's figures for `ambro --run`: "ambro.status" in the robot's
// start directory, which the robot writes whole at its start, then at most once a
// second from the clock thread's tick when a figure has changed (a burst of
// requests makes one write, not one each), and removes at an orderly stop.
//
// The file is lines of name=value (lines beginning with "#" are comments; names
// not known here are passed over):
//   pid=12345                    the robot's process
//   node=4                       its BBBS node
//   nick=Kestrix                 its nick as made unique at the start
//   started=2027-01-03 17:20:00  the local clock at the start, for people
//   start-ms=123456789           the system's millisecond counter at the start
//   sysop-available=yes          or no
//   requests-day=2027-01-03      the day that requests-today counts
//   requests-today=12            callers' nodemessages taken up that day
//   last-request=2027-01-03 17:31:02   (empty: none since the start)
//   last-scan=FILE.ZIP           the last upload scanned (empty: none)
//   last-scan-time=2027-01-03 17:40:00
//   last-scan-verdict=ok         ok, quarantined, destroyed or unknown action
//   last-scan-description=...    the scanner's own words for it
//   lost-log-lines=0             log lines the log file did not take, since the start
//   faults-logged=0              fault lines logged since the start
// Texts are the board's (code page 437) bytes. The last eight are optional (a file
// of an older robot has none of them: then they read as zero or empty).
// A robot that was killed leaves it behind, so it is believed only while the node
// lock is held, and only by the process whose pid the lock file holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.h"

struct RunStatus {
    long pid = 0;
    int node = 0;
    std::string nick;
    std::string started;
    uint32_t startMillis = 0;
    bool sysopAvailable = false;
    std::string requestsDay;
    long requestsToday = 0;
    std::string lastRequest;
    std::string lastScan, lastScanTime, lastScanVerdict, lastScanDescription;
    long lostLogLines = 0;
    long faultsLogged = 0;
};

std::string encodeRunStatus(const RunStatus& s);
// Nothing when a figure is missing or not a number.
[[nodiscard]] std::optional<RunStatus> decodeRunStatus(const std::string& text);

std::string runStatusPath();

// The robot's figures now, written; from here on runStatusUpdate rewrites them.
void runStatusStart();
// A figure changed: the file is rewritten at the next tick. Nothing is written
// before runStatusStart (tests, --run) or after runStatusRemove.
void runStatusUpdate();
// A caller's nodemessage taken up now, counted for today.
void runStatusNoteRequest();
// An upload scanned, with the action the scanner's answer called for (0 kept, 1
// quarantined, 2 destroyed) and the description that goes with it.
void runStatusNoteScan(const std::string& file, int action, const std::string& description);
// The clock thread's tick: writes the file when a figure changed since the last
// write (the log's figures included, which are looked at here).
void runStatusTick();
// The words for a scan action in the file and in `ambro --run status`.
std::string scanVerdictWord(int action);
// The local clock as the file's texts give it ("2027-01-03 17:20:00").
std::string statusClockText(const LocalTime& t);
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
    long lockPid = 0;  // Running, NotKnown: the pid the lock file holds (0: none written)
};
RunningRobot findRunningRobot();
