// The directory a program started in, and the names resolved against it.
#pragma once

#include <string>

// The directory that was current at start, with a trailing "/". The program's own
// files named without a directory resolve against it, because the upload scan
// changes the current directory while child programs run.
const std::string& startDirectory();
void setStartDirectory(const std::string& dir);  // tests
std::string resolveOwnFile(const std::string& name);
// A configured path made absolute against the start directory when it is relative.
std::string absoluteFromStart(const std::string& path);
