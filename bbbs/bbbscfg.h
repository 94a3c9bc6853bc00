// The facts the programs take from BBBS's own configuration: bbbscfg4.000 in BBBS's
// home directory, and bbbscfg4.NNN with each node's log path.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bbbs/opener.h"
#include "bbbs/paths.h"
#include "bbbs/tagged.h"

// Values taken from BBBS's main configuration (its item tags beside them).
struct BbbsValues {
    std::string bbbsStatDir;       // 10
    std::string bbbsUploadTmpDir;  // 12
    std::string bbbsNodeDir;       // 14
    std::string bbbsTextDir;       // 278
    int32_t bbbsNodeCount = 0;     // 36
    bool bbbsRoboCopNode = false;  // 93
    bool bbbsHippoNode = false;    // 94
    std::array<uint8_t, 128> bbbsFileRatio{};
    std::array<uint8_t, 128> bbbsByteRatio{};
    int fileRatioCount = 0;
    int byteRatioCount = 0;
};

// The paths of a board from its home directory and what its main configuration says.
BbbsPaths bbbsPathsOf(const std::string& homeDir, const BbbsValues& values);

// Error code of a file that opened but is cut short or could not be read to its end.
constexpr int bbbsCfgDamaged = 1000;

// Reads homeDir + "bbbscfg4.000" into `out` (cleared first). 0 when read; otherwise
// the FileError of the open as a number, or bbbsCfgDamaged. Never waits and prints
// nothing: the callers decide. `detail`, when given, receives the reader's result
// (the offset of the damage).
[[nodiscard]] int ReadBbbsConfig(const std::string& homeDir, BbbsValues& out,
                                 TaggedResult* detail = nullptr);
// Reads a node's bbbscfg4.NNN as a check that the node is configured; takes no
// value from it. Codes as above.
[[nodiscard]] int ReadBbbsNodeConfig(const BbbsPaths& paths, int node,
                                     TaggedResult* detail = nullptr);
// The log path of a node from its bbbscfg4.NNN, or empty after the file's error
// has been reported through the opener.
std::string ReadNodeLogPath(const BbbsPaths& paths, int node, FileOpener& opener);
