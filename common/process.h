// Process-wide state that several modules share.
#pragma once

#include <atomic>
#include <string>

// Set by any thread to end the program; never reset.
extern std::atomic<bool> quitFlag;

// The directory that was current at start, with a trailing "/". The program's own
// files named without a directory resolve against it, because the upload scan
// changes the current directory while child programs run.
const std::string& startDirectory();
void setStartDirectory(const std::string& dir);  // tests
std::string resolveOwnFile(const std::string& name);
// A configured path made absolute against the start directory when it is relative.
std::string absoluteFromStart(const std::string& path);
