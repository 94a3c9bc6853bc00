#include "common/configload.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

#include "bbbs/bbbscfg.h"
#include "common/config.h"
#include "common/convert.h"
#include "common/melody.h"
#include "common/melodyfile.h"
#include "platform/files.h"

namespace {

// Linux installs name the program without an extension; boards moved over from
// OS/2 keep the old name.
constexpr std::array<const char*, 2> bbbsProgramNames = {"bbbs", "bbbs.exe"};
constexpr std::array<const char*, 2> usualPlaces = {"/bbs/", "/bbbs/"};

bool isProgramFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The BBBS program in a directory (with its trailing "/"), as `found`.
bool findBbbsIn(const std::string& dir, std::string& found) {
    for (const char* name : bbbsProgramNames)
        if (isProgramFile(dir + name)) {
            found = dir + name;
            return true;
        }
    return false;
}

// The directory of a found program, links resolved, with the program's name
// (whatever its length) taken off.
std::string directoryOf(const std::string& program) {
    char real[PATH_MAX];
    const std::string p = ::realpath(program.c_str(), real) ? std::string(real) : program;
    return p.substr(0, p.rfind('/') + 1);
}

}  // namespace

std::string FindBbbsDirectory(const std::string& pathVariable) {
    std::string program;
    size_t start = 0;
    while (start <= pathVariable.size()) {
        size_t end = pathVariable.find(':', start);
        if (end == std::string::npos)
            end = pathVariable.size();
        // An empty PATH element is the current directory.
        std::string dir = end > start ? pathVariable.substr(start, end - start) : std::string(".");
        if (dir.back() != '/')
            dir += '/';
        if (findBbbsIn(dir, program))
            return directoryOf(program);
        start = end + 1;
    }
    for (const char* place : usualPlaces)
        if (findBbbsIn(place, program))
            return place;
    // The current directory is the empty prefix, which is also the answer when
    // nothing is found.
    return {};
}

namespace {

// The tools that only read a board leave melody.kx alone: it belongs to the robot
// and the configuration program, and a tool run in a loop beside the robot would
// rewrite it at every command.
ConfigLoadResult loadForEditor(bool melodies) {
    ConfigLoadResult result;
    SetConfigDefaults();
    if (fileExists(configPath())) {
        result.problem = ReadConfigFile();
        FinishConfigPaths();
        setOldTunePlayer(cfg.emulateYellBug);
        // Missing or damaged BBBS files leave their values empty: the editor is
        // where the SysOp mends the paths that lead to them.
        result.bbbsReadCode = ReadBbbsConfig(cfg.bbbsDir, bbbs);
        if (melodies)
            writeMelodyFile("");
        if (cfg.defaultYell.empty())
            cfg.defaultYell = builtInTune;
        FinishBulletinPath();
    } else {
        cfg.bbbsDir = FindBbbsDirectory(GetEnvironment("PATH"));
        std::replace(cfg.bbbsDir.begin(), cfg.bbbsDir.end(), '\\', '/');
        FinishConfigPaths();
        result.bbbsReadCode = ReadBbbsConfig(cfg.bbbsDir, bbbs);
    }
    return result;
}

}  // namespace

ConfigLoadResult LoadConfigForEditor() { return loadForEditor(true); }

ConfigLoadResult LoadConfigForTools() { return loadForEditor(false); }
