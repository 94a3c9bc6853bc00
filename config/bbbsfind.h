// Finding BBBS's home directory for a first configuration: the directory of the
// BBBS program found first in PATH, else the usual install places, else the
// current directory (the empty prefix).
#pragma once

#include <string>

// The directory, ending in "/", or empty for the current directory. A program
// found through a symbolic link names the directory it really lives in.
std::string FindBbbsDirectory(const std::string& pathVariable);
