// BUSYHOUR: for each hour of the day, how much of it a node or a group of nodes
// has been in use, as a 24-row bar chart made from BBBS's node logs.
#pragma once

#include "robot/answer.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// What one group of nodes gathers while its logs are read.
struct BusyGroup {
    std::array<int32_t, 24> minutes{};  // of the node being read; cleared after each node
    int32_t days = 0;                   // date changes, going on across the group's logs
    std::array<double, 24> percent{};   // busy share of each hour, 0..100
    int32_t nodes = 0;                  // nodes merged so far
    std::string heading;                // the nodes part of the heading
    std::string earliest = "::::::";    // earliest date field, in text order
};

// Minutes a call counts from its login minute (0..1439) to the logout time text: every
// minute up to the one before the logout time, across midnight, and at least the
// login minute. A logout text that is not a time stops at the first minute whose
// "hh:mm" does not come before it in text order, or after 1440 minutes.
int busyCallMinutes(int loginMinute, std::string_view logout);

// Adds a node's log to the group: its minutes, day count and earliest date; false
// (after the log message) when it cannot be read.
bool scanNodeLog(const std::string& path, BusyGroup& group);

// Merges the node just read into the percentages and clears its minutes.
void mergeBusyNode(BusyGroup& group);

// The command: arguments as typed (groups at blanks, nodes joined by "+"), and the
// requesting node.
Answer reportBusyHour(const std::string& args, int node);
