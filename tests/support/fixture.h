// Helpers shared by the unit tests: temporary directories, files as bytes, the
// headless screen and the settable clock.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/screen.h"

// The descriptor of the one inotify instance the test process holds, -1 without one:
// for tests that take a watch's notices away from under it.
inline int inotifyDescriptor() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec).string() == "anon_inode:inotify")
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

// The seed (bbsim init --seed) every test's board is made with: its week of
// statistics has the same figures whatever the date. Seed 6's today has 1,265 user
// minutes and 8 Fido minutes, so that a figure wider than its field shows as well
// as a padded one.
inline const char* const testBoardSeed = "6";

// A fresh directory below /tmp, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/kxtest.XXXXXX";
        char* p = mkdtemp(tmpl);
        path_ = p ? p : "/tmp";
        path_ += "/";
    }
    ~TempDir() {
        std::error_code ignored;  // a directory a test already removed is no fault
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A small executable file, standing in for a program that is searched for.
inline void writeProgram(const std::string& path) {
    writeBytes(path, "#!/bin/sh\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec);
}

inline LocalTime makeTime(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    LocalTime t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    return t;
}

// Freezes the clock for one test and gives it back at the end.
struct FrozenClock {
    explicit FrozenClock(const LocalTime& t) { clockFreeze(t); }
    ~FrozenClock() { clockReset(); }
};

// A row of the headless screen without its trailing blanks.
inline std::string screenLine(int row) {
    std::string s = screenRowText(row);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}
// The row's first `cols` columns without their trailing blanks: the text areas left
// of the node panel.
inline std::string screenLineLeft(int row, int cols) {
    std::string s = screenLine(row);
    if (s.size() > static_cast<size_t>(cols))
        s.resize(static_cast<size_t>(cols));
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}
