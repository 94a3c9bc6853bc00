// BUSYHOUR: for each hour of the day, how much of it a node or a group of nodes
// has been in use, as a 24-row bar chart made from BBBS's node logs. The figures
// (BusyGroup, busyCallMinutes, mergeBusyNode) are in common/reportfigures.h.
#pragma once

#include "robot/answer.h"

#include <string>

#include "common/reportfigures.h"

// Adds a node's log to the group: its minutes, day count and earliest date; false
// (after the log message) when it cannot be read.
[[nodiscard]] bool scanNodeLog(const std::string& path, BusyGroup& group);

// The command: arguments as typed (groups at blanks, nodes joined by "+"), and the
// requesting node.
Answer reportBusyHour(const std::string& args, int node);
