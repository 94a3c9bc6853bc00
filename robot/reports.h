// The statistics reports: HELP, STAT, dd.mm, REC and SYSSTAT, answered from the
// in-memory copy of bbbsstat.dat, and the texts they are made of.
//
// Every report sends its lines one by one with sendNodeMessage to the node that
// asked (the robot's own node shows them on the local screen) and writes one log
// line. Texts are loaded as N + textIdOffset: plain at N, ANSI at N + 100.
#pragma once

#include <cstdint>
#include <string>

void reportHelp(int node);
void reportStat(int node);
void reportSysstat(int node);
void reportRec(int node);
// dayIndex 0..6 in file order (6 is the newest day).
void reportDay(int dayIndex, int node);

// The index of the first of the seven days whose label is `word`, or -1.
int dayLabelIndex(const std::string& word);

// The system uptime text; with store set it also records the robot's start time.
std::string uptimeText(bool store);
// How long the robot has run, right across a wrap of the 32-bit millisecond counter.
std::string robotUptimeText();
// "[issue]ssss.ff" of the local clock.
std::string stardateText();
// The command word that a help line documents, or empty for a title or blank line.
std::string helpLineCommand(const std::string& text);

// Text 500 (or its ANSI form) filled with the days (mod 365), hours, minutes and
// seconds of a millisecond count.
std::string uptimeFromMillis(uint64_t ms);
// The robot uptime at the counter reading nowMs; robotUptimeText uses the counter.
std::string robotUptimeAt(uint32_t nowMs);
// Sets the robot's start time as the millisecond counter read it (tests, and --run
// with the running robot's figures).
void setRobotStartMillis(uint32_t ms);
uint32_t robotStartMillis();
// What SYSSTAT says of the robot's uptime: measured from the start time (the robot
// itself, or --run beside it), or, for --run, that no robot runs or that the one
// running left no figures here.
enum class RobotUptime { Measured, NotRunning, NotKnown };
void setRobotUptimeSource(RobotUptime source);

// SYSSTAT's figures as they stand: the system's uptime, how long the robot has run
// (when robotSource is Measured), the stardate and whether the SysOp is available.
// They come from the clocks and the robot's own start time, so they stay here.
struct SysstatFigures {
    uint64_t systemUptimeMs = 0;
    RobotUptime robotSource = RobotUptime::Measured;
    uint32_t robotRanMs = 0;
    std::string stardate;
    bool sysopAvailable = false;
};
SysstatFigures sysstatFigures();
