#include "common/configload.h"

#include <algorithm>

#include "bbbs/bbbscfg.h"
#include "common/config.h"
#include "common/convert.h"
#include "common/melody.h"
#include "platform/files.h"

namespace {

// What the last load found wrong with kxcfg3.000; empty when nothing.
std::string loadProblem;
int bbbsReadCode = 0;

bool isProgramFile(const std::string& path) { return fileExists(path) && !isDirectory(path); }

// BBBS's program in a directory: its OS/2 name or, on Linux, the bare name.
bool holdsBbbs(const std::string& prefix) {
    return isProgramFile(prefix + "bbbs.exe") || isProgramFile(prefix + "bbbs");
}

// The BBBS home directory for a first configuration: the first PATH directory
// holding BBBS's program, else the usual install places; empty when none.
std::string detectBbbsDir() {
    const std::string path = GetEnvironment("PATH");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        // An empty PATH element means the current directory, which the empty prefix names.
        if (!dir.empty() && dir.back() != '/')
            dir += '/';
        if (holdsBbbs(dir))
            return dir;
        start = end + 1;
    }
    for (const char* prefix : {"/bbs/", "/bbbs/"})
        if (holdsBbbs(prefix))
            return prefix;
    // The current directory is the empty prefix, which is also the answer when
    // nothing is found.
    return {};
}

} // namespace

std::string configLoadProblem() { return loadProblem; }
int bbbsConfigReadCode() { return bbbsReadCode; }

namespace {

// The tools that only read a board leave melody.kx alone: it belongs to the robot
// and the configuration program, and a tool run in a loop beside the robot would
// rewrite it at every command.
void loadForEditor(bool melodies) {
    loadProblem.clear();
    SetConfigDefaults();
    if (fileExists(configPath())) {
        loadProblem = ReadConfigFile();
        FinishConfigPaths();
        setOldTunePlayer(cfg.emulateYellBug);
        // Missing or damaged BBBS files leave their values empty: the editor is
        // where the SysOp mends the paths that lead to them.
        bbbsReadCode = ReadBbbsConfig(cfg.bbbsDir, bbbs);
        if (melodies)
            writeMelodyFile("");
        if (cfg.defaultYell.empty())
            cfg.defaultYell = builtInTune;
        FinishBulletinPath();
    } else {
        cfg.bbbsDir = detectBbbsDir();
        std::replace(cfg.bbbsDir.begin(), cfg.bbbsDir.end(), '\\', '/');
        FinishConfigPaths();
        bbbsReadCode = ReadBbbsConfig(cfg.bbbsDir, bbbs);
    }
}

} // namespace

void LoadConfigForEditor() { loadForEditor(true); }

void LoadConfigForTools() { loadForEditor(false); }
