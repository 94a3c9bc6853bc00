// The robot's configuration record and the kxcfg3.000 file. The items, their
// storage and their defaults are the table of configitems.h.
//
// Loaded once before any thread starts and read-only afterwards, so every thread
// reads it without a lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bbbs/bbbscfg.h"
#include "common/configrecord.h"

extern Config cfg;
extern BbbsValues bbbs;
extern std::string nodeCfgSuffix;  // "001"

// The tune that plays when no other is found.
extern const char* const builtInTune;

// Every item of the table at its default.
void SetConfigDefaults();
// The start directory as the default paths begin with it (no trailing "/").
std::string configDefaultsStart();
// The start directory's kxcfg3.000.
std::string configPath();
// Reads kxcfg3.000 over cfg. What was read before a fault stays; the text of the
// fault (cut short, unreadable, not opened) is returned, empty when the file read
// cleanly.
[[nodiscard]] std::string ReadConfigFile();
// The values both programs derive after reading: the node configuration's suffix,
// the discarded log's name.
void FinishConfigPaths();
// The last-callers bulletin defaults to BBBS's bull42 once BBBS's text directory is known.
void FinishBulletinPath();
// Writes kxcfg3.000 in the current directory; false when it cannot be written.
[[nodiscard]] bool SaveConfig();
[[nodiscard]] bool SaveConfigTo(const std::string& path);
// The bytes that SaveConfig writes: every saved item of cfg in the file's order.
std::string ConfigFileBytes();
