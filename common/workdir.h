// Which directories the work directory may never be. The upload scan empties the
// work directory after every scan and at start, so one that is, holds or lies in a
// directory with the board's or the system's files would lose them.
#pragma once

#include <string>

#include "bbbs/bbbscfg.h"

// The path made absolute against the start directory, with ".", "..", repeated and
// trailing slashes and the links of its existing part resolved; no trailing "/"
// except for "/" itself.
std::string normalisedPath(const std::string& path);

// Why workDir may not serve as the work directory, naming the directory it
// collides with; empty when it may. Refused: one that is, holds or lies inside
// BBBS's home (bbbsDir) or a directory BBBS's configuration names (values), and
// one that is or holds the start directory, the virus directory, "/" or a home
// directory ($HOME, the home directories of the password file). Relative paths are
// taken from the start directory, as the robot takes them.
std::string workDirectoryCollision(const std::string& workDir, const std::string& bbbsDir,
                                   const BbbsValues& values, const std::string& virusDir);

// Starts reading the password file's home directories on a thread of its own, so
// that the first workDirectoryCollision finds them read (or waits only for the
// rest). Without it, the first call reads them itself.
void readHomeDirectoriesAhead();
