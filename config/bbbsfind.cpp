#include "config/bbbsfind.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Linux installs name the program without an extension; boards moved over from
// OS/2 keep the old name.
constexpr std::array<const char*, 2> programNames = {"bbbs", "bbbs.exe"};
constexpr std::array<const char*, 2> usualPlaces = {"/bbs/", "/bbbs/"};

bool isProgramFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The directory of a found program, links resolved, with the program's name
// (whatever its length) taken off.
std::string directoryOf(const std::string& program) {
    char real[PATH_MAX];
    std::string p = ::realpath(program.c_str(), real) ? std::string(real) : program;
    return p.substr(0, p.rfind('/') + 1);
}

// The BBBS program in a directory (with its trailing "/", or empty for here).
bool findIn(const std::string& dir, std::string& found) {
    for (const char* name : programNames)
        if (isProgramFile(dir + name)) {
            found = dir + name;
            return true;
        }
    return false;
}

} // namespace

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
        if (findIn(dir, program))
            return directoryOf(program);
        start = end + 1;
    }
    for (const char* place : usualPlaces)
        if (findIn(place, program))
            return place;
    return {};
}
