// The facts the robot takes from BBBS's own configuration: bbbscfg4.000 in
// cfg.bbbsDir fills `bbbs` (config.h); bbbscfg4.NNN holds each node's log path.
#pragma once

#include <string>

#include "common/tagged.h"

// Error code of a file that opened but is cut short or could not be read to its end.
constexpr int bbbsCfgDamaged = 1000;

// Reads cfg.bbbsDir + "bbbscfg4.000" into `bbbs` (cleared first). 0 when read;
// otherwise the FileError of the open as a number, or bbbsCfgDamaged. Never waits
// and prints nothing: the callers decide. `detail`, when given, receives the
// reader's result (the offset of the damage).
int ReadBbbsConfig(TaggedResult* detail = nullptr);
// Reads cfg.bbbsDir + "bbbscfg4." + nodeCfgSuffix as a check that the robot's node
// is configured; takes no value from it.
int ReadBbbsNodeConfig(TaggedResult* detail = nullptr);
// The log path of a node from its bbbscfg4.NNN, or empty after the file's error
// has been reported in the log.
std::string ReadNodeLogPath(int node);

// The name of a node's configuration file: the number padded to 3 digits.
std::string bbbsNodeConfigPath(int node);
