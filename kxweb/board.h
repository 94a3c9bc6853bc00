// What the web page reads of a board: the node file, the statistics, the users, the
// last callers and the node logs, each opened read-only for one read and closed,
// with no message to anyone when a file is missing or unreadable: the page shows
// what it could read and says nothing of it in any log. A file that its writer
// holds write-locked is waited for a moment, as the robot waits.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bbbs/noderecord.h"
#include "bbbs/paths.h"
#include "bbbs/statfile.h"
#include "common/lcentry.h"
#include "common/reportfigures.h"

struct BoardFiles {
    BbbsPaths paths;
    std::string lastCallers;  // the robot's ambrolc.dat
};

// Every whole record of bbbsnode; nothing when it cannot be read.
std::optional<std::vector<NodeRecord>> readNodes(const BoardFiles& board);
// The statistics record; nothing when the file is missing or shorter than a record.
std::optional<StatRecord> readStat(const BoardFiles& board);
// Every whole entry of ambrolc.dat in file order; empty when there is no file yet.
std::optional<std::vector<LcEntry>> readCallers(const BoardFiles& board);
// A scan of bbbsuser.dat for the user figures.
UserScan userScanOf(const BoardFiles& board);
// A node's log path from its bbbscfg4.NNN, or empty.
std::string nodeLogPath(const BoardFiles& board, int node);
// Reads node logs for the busy hours, by the paths found in bbbscfg4.NNN.
NodeLogReader nodeLogReaderOf(const BoardFiles& board);
