/*
 * Carries out the dump and load commands, with messages on standard error and the result as an
 * exit code. A load reads and checks the whole text in memory before it touches the disk, then
 * makes directories if asked, and replaces the configuration file last.
 */
#include "kxcfg3/textcmd.h"

#include <cstdio>
#include <sys/stat.h>

#include "common/config.h"
#include "common/configload.h"
#include "common/startdir.h"
#include "kxcfg3/save.h"
#include "kxcfg3/textform.h"
#include "platform/files.h"
#include "platform/replace.h"

namespace {

// Appends to text, and may leave part of the input there when it returns false. fread gives 0 both
// at the end and on an error, so ferror decides, and it must be asked before the file is closed.
bool readAll(const std::string& path, std::string& text) {
    FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    const bool ok = !std::ferror(f);
    if (f != stdin)
        std::fclose(f);
    return ok;
}

// True for whatever exists and is not a regular file, so a pipe or device counts too; a missing
// path gives false.
bool isDirectoryAt(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace

ConfigLoadResult loadForCommandLine() {
    const std::string path = configPath();
    // Only a file that is not there at all means the defaults.
    if (isDirectoryAt(path))
        return {"\"" + path + "\" is not a file", 0};
    ConfigLoadResult r = LoadConfigForTools();
    while (!r.problem.empty() && r.problem.back() == '.')
        r.problem.pop_back();
    return r;
}

// The values come from cfg, so the configuration must have been loaded before this call.
int dumpCommand() {
    std::fputs(configurationText(heldTags()).c_str(), stdout);
    return 0;
}

int loadCommand(const std::string& path, bool makeDirs) {
    const std::string name = path == "-" ? "standard input" : path;
    std::string text;
    if (!readAll(path, text)) {
        std::fprintf(stderr, "kxcfg3: can't read \"%s\"; nothing saved.\n", name.c_str());
        return 1;
    }
    const TextLoad r = loadConfigurationText(text);
    if (!r.ok) {
        std::fprintf(stderr, "kxcfg3: %s: %s; nothing saved.\n", name.c_str(), r.error.c_str());
        return 1;
    }
    for (const std::string& n : r.notes)
        std::fprintf(stderr, "kxcfg3: %s\n", n.c_str());
    // Without makeDirs a missing directory is only reported and the save goes on. With it, a
    // failure stops before the file is replaced, but directories already made stay.
    for (const std::string& dir : r.missingDirs) {
        if (!makeDirs) {
            std::fprintf(stderr, "kxcfg3: directory \"%s\" does not exist (--make-dirs makes it)\n",
                         dir.c_str());
            continue;
        }
        std::string message;
        if (!EnsureDirectory(dir, message)) {
            std::fprintf(stderr, "kxcfg3: can't create directory \"%s\"; nothing saved.\n",
                         dir.c_str());
            return 1;
        }
    }
    const FileError e = replaceFile(configPath(), r.bytes);
    if (e != FileError::None) {
        std::fprintf(stderr, "kxcfg3: can't write \"%s\": %s.\n", configPath().c_str(),
                     fileErrorName(e));
        return 1;
    }
    return 0;
}
