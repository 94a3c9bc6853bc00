// Leaving with "Exit and save": the edit buffer goes into the configuration, the
// directories the configuration names are made, and kxcfg3.000 is replaced whole.
#pragma once

#include <string>
#include <vector>

struct [[nodiscard]] SaveResult {
    bool saved = false;
    // Shown after the terminal has been given back, so that they stay in view.
    std::vector<std::string> messages;
};

// The directories a path names: each part before a "/", except a leading one (the
// root), in order; none for a path without a directory part.
std::vector<std::string> pathDirectories(const std::string& path);
// Makes sure every directory of a path exists: each part before a "/", except a
// leading one (the root). A path without a directory part makes nothing. False
// (with the message) when one could not be made.
[[nodiscard]] bool CreatePathDirectories(const std::string& path, std::string& message);
// A directory exists afterwards or the message says it could not be made.
[[nodiscard]] bool EnsureDirectory(const std::string& dir, std::string& message);

SaveResult SaveAndExit();
