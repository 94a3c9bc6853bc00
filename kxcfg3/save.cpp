/*
 * Stores the edit buffer in the configuration, creates the directories its paths need and then
 * replaces the configuration file. Problems are collected as messages, and the result counts as
 * saved only once the file has been replaced. A missing BBBS configuration merely warns, while a
 * directory or write failure ends the save.
 */
#include "kxcfg3/save.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "common/config.h"
#include "common/convert.h"
#include "common/startdir.h"
#include "kxcfg3/editbuffer.h"
#include "kxcfg3/rules.h"
#include "platform/files.h"
#include "platform/replace.h"

namespace {

constexpr const char* configFileName = "kxcfg3.000";

void warnWithoutBbbs(SaveResult& r) {
    if (fileExists(cfg.bbbsDir + "bbbscfg4.000"))
        return;
    r.messages.push_back("`4WARNING! `7Can't open \"" + cfg.bbbsDir + "bbbcfg4.000\" for \"rb\".");
    if (robotModeOn() && !bbbsConfigFound())
        r.messages.push_back("`7Ambro's node stays " + IntToText(cfg.robotNode) +
                             ": BBBS's node count is not known.");
}

}  // namespace

bool EnsureDirectory(const std::string& dir, std::string& message) {
    if (isDirectory(dir) || ::mkdir(dir.c_str(), 0777) == 0)
        return true;
    message = "`7Can't create directory `f\"" + dir + "\"`7.";
    return false;
}

// Lists parents before children, because mkdir makes one level at a time: "/a/b/c" gives "/a" and
// "/a/b". The part after the last slash is left out, so a file name is not made a directory, and a
// directory path needs its closing slash to be created in full.
std::vector<std::string> pathDirectories(const std::string& path) {
    const std::string p = path == "/" ? "//" : path;
    std::vector<std::string> dirs;
    // The first character is skipped: a leading "/" is the root, which exists.
    for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1))
        dirs.push_back(p.substr(0, slash));
    return dirs;
}

bool CreatePathDirectories(const std::string& path, std::string& message) {
    for (const std::string& dir : pathDirectories(path))
        if (!EnsureDirectory(dir, message))
            return false;
    return true;
}

SaveResult SaveAndExit() {
    SaveResult r;
    // The node rules hold also for a node the SysOp never visited this time.
    if (robotModeOn())
        applyRobotMode();
    else
        clampNode(editEntry(nodeScreen, 1).text);
    // From here on cfg holds the edited values, which the warning and the paths below read; a
    // later failure does not undo this.
    storeEditBuffer(cfg);
    warnWithoutBbbs(r);
    for (const std::string* path :
         {&cfg.workDir, &cfg.logFile, &cfg.virusDir, &cfg.lcBulletinFile, &cfg.lcOldBulletinFile}) {
        std::string message;
        if (!CreatePathDirectories(*path, message)) {
            r.messages.push_back(message);
            return r;
        }
    }
    FileError e = replaceFile(startDirectory() + configFileName, ConfigFileBytes());
    if (e != FileError::None) {
        r.messages.push_back(std::string("`7Can't write `f\"") + configFileName +
                             "\"`7: " + fileErrorName(e) + ".");
        return r;
    }
    r.saved = true;
    return r;
}
