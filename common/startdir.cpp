/*
 * Records the current directory once, on first use, and resolves names by putting it in front; the
 * first call must therefore come before anything changes directory.
 */
#include "common/startdir.h"

#include <mutex>
#include <unistd.h>

namespace {
std::once_flag once;
std::string startDir;

void captureStartDir() {
    std::call_once(once, [] {
        if (!startDir.empty())
            return;
        char buf[4096];
        if (getcwd(buf, sizeof buf))
            startDir = buf;
        // When getcwd fails the text is still empty and becomes "/".
        if (startDir.empty() || startDir.back() != '/')
            startDir += '/';
    });
}
}  // namespace

const std::string& startDirectory() {
    captureStartDir();
    return startDir;
}

void setStartDirectory(const std::string& dir) {
    captureStartDir();
    startDir = dir;
    if (startDir.empty() || startDir.back() != '/')
        startDir += '/';
}

std::string resolveOwnFile(const std::string& name) {
    // Any slash counts as a directory: "sub/a" comes back unchanged, still relative.
    if (name.find('/') != std::string::npos)
        return name;
    return startDirectory() + name;
}

std::string absoluteFromStart(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    return startDirectory() + path;
}
