// `ambro --run status`: whether a robot runs on this board's configured node and
// what it has done, for the SysOp and for monitors; "status --json" gives the same
// as one JSON object of a versioned shape (docs/ambro.md).
//
// A robot runs while its node lock is held, which is tested without taking it: a
// monitor never keeps a robot from starting. Its figures come from the status file
// it writes (runstatus.h), the callers on line from bbbsnode.
#pragma once

#include <string>
#include <vector>

#include "robot/runstatus.h"

// The shape of the JSON object; raised whenever a member changes its meaning or goes.
constexpr int boardStatusVersion = 1;

struct OnlineCaller {
    int node = 0;
    std::string name;  // code page 437, as BBBS writes it
    std::string nick;
};

struct BoardStatus {
    int node = 0;               // the configured node
    bool running = false;       // its lock is held
    bool figuresKnown = false;  // and the status file is the holder's
    long pid = 0;               // the holder's pid, 0 when not known
    RunStatus figures;          // figuresKnown: the robot's figures
    std::string today;          // the local date, "2027-01-03"
    std::vector<OnlineCaller> callers;
};

// Looks at the lock, the status file and bbbsnode of the configured board.
BoardStatus gatherBoardStatus();
// The requests of today: a count of an earlier day is none.
long requestsToday(const BoardStatus& s);

// One JSON object, UTF-8, ending in a line end.
std::string boardStatusJson(const BoardStatus& s);
// Lines for people, UTF-8.
std::string boardStatusText(const BoardStatus& s);

// The words after "status" ("" or "--json"): the exit code of the run, 0 when the
// robot runs, 3 when it does not, 2 for words it does not know.
[[nodiscard]] int runStatusCommand(const std::string& args);
// Whether a --run command line is the status command.
bool isStatusCommand(const std::string& line);
