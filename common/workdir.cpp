#include "common/workdir.h"

#include <future>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "common/convert.h"
#include "common/startdir.h"
#include "platform/dirtree.h"

namespace {

std::string parentOf(const std::string& dir) {
    const size_t slash = dir.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

std::string shown(const std::string& dir) { return dir == "/" ? dir : dir + "/"; }

// The password database is read once a run: its homes do not move while a program
// runs, and the robot asks before and after every upload, where a large directory
// service would be read again and again. The read is started by the first asker,
// or earlier on a thread of its own by readHomeDirectoriesAhead.
std::mutex homesMtx;
std::shared_future<std::vector<std::string>> homesRead;  // under homesMtx

std::shared_future<std::vector<std::string>> homesReading(std::launch how) {
    std::lock_guard<std::mutex> lk(homesMtx);
    if (!homesRead.valid()) {
        try {
            homesRead = std::async(how, passwordFileHomes).share();
        } catch (const std::system_error&) {
            // No thread to be had: read by the first asker instead.
            homesRead = std::async(std::launch::deferred, passwordFileHomes).share();
        }
    }
    return homesRead;
}

const std::vector<std::string>& homeDirectories() {
    // The shared state lives in homesRead to the end of the program.
    return homesReading(std::launch::deferred).get();
}

}  // namespace

void readHomeDirectoriesAhead() {
    // What the thread gives back is waited for where the homes are needed.
    (void)homesReading(std::launch::async);
}

std::string normalisedPath(const std::string& path) {
    const std::string absolute = absoluteFromStart(path);
    std::string done = "/";
    size_t at = 0;
    while (at <= absolute.size()) {
        size_t end = absolute.find('/', at);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string part = absolute.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            done = parentOf(done);
            continue;
        }
        const std::string next = done == "/" ? "/" + part : done + "/" + part;
        // Each existing step is resolved, so that a link anywhere along the path
        // counts as where it leads; below the first missing one the rest is plain text.
        // What is done holds no link, so a step that is none (or is missing) adds
        // itself as it is: one call tells, and only a link is resolved whole.
        const StepKind kind = pathStepKind(next);
        if (kind == StepKind::Other || kind == StepKind::Missing) {
            done = next;
            continue;
        }
        const std::string real = realPath(next);
        done = real.empty() ? next : real;
    }
    return done;
}

std::string workDirectoryCollision(const std::string& workDir, const std::string& bbbsDir,
                                   const BbbsValues& values, const std::string& virusDir) {
    if (workDir.empty())
        return std::string();
    const std::string work = normalisedPath(workDir);
    const std::string said = "work directory \"" + workDir + "\" ";
    if (work == "/")
        return said + "is the root directory";

    // BBBS's own directories: none of their files, nor anything beside them, is
    // the robot's to delete.
    const std::pair<const char*, std::string> board[] = {
        {"BBBS directory", bbbsDir},
        {"BBBS node directory", values.bbbsNodeDir},
        {"BBBS statistics directory", values.bbbsStatDir},
        {"BBBS text directory", values.bbbsTextDir},
        {"BBBS upload directory", values.bbbsUploadTmpDir}};
    const std::string start = normalisedPath(startDirectory());
    std::vector<std::pair<const char*, std::string>> dirs;
    for (const auto& [what, path] : board)
        if (!path.empty())
            dirs.push_back({what, normalisedPath(path)});
    // The closest tie is named: being one before holding one before lying in one.
    for (const auto& [what, dir] : dirs)
        if (dir == work)
            return said + "is the " + what + " \"" + shown(dir) + "\"";
    for (const auto& [what, dir] : dirs)
        if (pathWithin(dir, work))
            return said + "holds the " + what + " \"" + shown(dir) + "\"";
    for (size_t i = 0; i < dirs.size(); i++) {
        // A robot installed in BBBS's home keeps its own directories there.
        const bool robotsOwn = dirs[i].first == board[0].first &&
                               pathWithin(start, dirs[i].second) && pathWithin(work, start);
        if (pathWithin(work, dirs[i].second) && !robotsOwn)
            return said + "lies inside the " + dirs[i].first + " \"" + shown(dirs[i].second) + "\"";
    }

    // Directories the work directory may lie in, but never be or hold.
    std::vector<std::pair<std::string, std::string>> kept = {{"start directory", start}};
    if (!virusDir.empty())
        kept.push_back({"virus directory", virusDir});
    const std::string home = GetEnvironment("HOME");
    if (!home.empty())
        kept.push_back({"home directory", home});
    for (const std::string& h : homeDirectories())
        kept.push_back({"home directory", h});
    for (const auto& [what, path] : kept) {
        if (path.empty())
            continue;
        const std::string dir = normalisedPath(path);
        if (dir == work)
            return said + "is the " + what + " \"" + shown(dir) + "\"";
        if (pathWithin(dir, work))
            return said + "holds the " + what + " \"" + shown(dir) + "\"";
    }
    return std::string();
}
