/*
 * Examines what a robot leaves behind, so that a long test can judge it after a stop. logShape
 * works on the raw bytes of a log and puts each ended line to wellFormedLogLine, while
 * answeredTexts and logLinesWith search the texts that logTexts gives without their dates. The
 * remaining two functions look for leftover temporary files and at the memory of a process.
 */
#include "support/boardfiles.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "support/e2e.h"

namespace {

// An empty text passes, so the callers check the length first. isdigit needs the cast because a
// negative char is outside its range.
bool digits(std::string_view s) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Text as the log holds it: control bytes were made visible before they got there.
bool printable(std::string_view s) {
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127)
            return false;
    }
    return true;
}

// Checks the shape only, so "99:99 " passes. The size is tested first because the later positions
// must exist.
bool timeStamp(std::string_view s) {
    return s.size() == 6 && digits(s.substr(0, 2)) && s[2] == ':' && digits(s.substr(3, 2)) &&
           s[5] == ' ';
}

}  // namespace

bool wellFormedLogLine(std::string_view line) {
    if (line.size() < 7 || !digits(line.substr(0, 6)) || line[6] != ' ')
        return false;
    std::string_view rest = line.substr(7);
    if (rest == std::string(72, '-'))
        return true;
    // Seven characters are the least, so some text must follow the time: "270103 10:30 " alone is
    // malformed.
    if (rest.size() < 7 || !(timeStamp(rest.substr(0, 6)) || rest.substr(0, 6) == "      "))
        return false;
    return printable(rest.substr(6));
}

LogShape logShape(const std::string& bytes) {
    LogShape s;
    size_t pos = 0;
    // For "x\r\nab" this counts one line, lists "x" as malformed and leaves "ab" as the tail.
    for (size_t end; (end = bytes.find("\r\n", pos)) != std::string::npos; pos = end + 2) {
        std::string_view line(bytes.data() + pos, end - pos);
        s.lines++;
        if (!wellFormedLogLine(line))
            s.malformed.emplace_back(line);
    }
    s.tail = bytes.substr(pos);
    return s;
}

std::vector<std::string> replaceTemporaries(const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code a directory that cannot be read ends the walk, and what was found so far
    // is returned; the plain ++ would throw.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // ".kx-taken.N" is the nodemessage reader's, which its next start removes.
        if (name.starts_with(".kx-") && !name.starts_with(".kx-taken."))
            out.push_back(fs::relative(it->path(), dir, ec).string());
    }
    return out;
}

std::vector<std::string> answeredTexts(const std::string& logPath) {
    std::vector<std::string> out;
    for (const std::string& line : logTexts(logPath)) {
        if (line.find("Nodemessage from ") == std::string::npos)
            continue;
        size_t colon = line.rfind(": ");
        if (colon != std::string::npos)
            out.push_back(line.substr(colon + 2));
    }
    return out;
}

// Counts lines, not occurrences, and an unfinished last line counts too.
size_t logLinesWith(const std::string& logPath, const std::string& what) {
    size_t n = 0;
    for (const std::string& line : logTexts(logPath))
        if (line.find(what) != std::string::npos)
            n++;
    return n;
}

long residentKb(int pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (f >> key) {
        if (key == "VmRSS:") {
            long kb = -1;
            f >> kb;
            return kb;
        }
        // Skips the rest of the line, so that the next word read is a key again.
        f.ignore(1 << 16, '\n');
    }
    return -1;
}
