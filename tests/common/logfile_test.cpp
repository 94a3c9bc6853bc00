#include "common/logfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "support/faults.h"
#include "support/eventually.h"
#include "support/fixture.h"

namespace {

// A disk that takes only the start of a line: the piece is taken back, so that
// the next line, once there is room, does not run into it.
TEST(LogFile, ALineWrittenOnlyInPartIsTakenBack) {
    TempDir dir;
    const std::string path = dir / "kx.log";
    consoleSetLogFile(path);
    ASSERT_TRUE(appendLogFile("241224 10:30 First.\r\n"));
    const std::string before = readBytes(path);
    {
        FileSizeLimit limit(static_cast<off_t>(before.size() + 10));
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(appendLogFile("241224 10:31 Nodemessage from Ann Lee/3: y2k\r\n"));
    }
    EXPECT_EQ(readBytes(path), before);
    ASSERT_TRUE(appendLogFile("241224 10:32 Second.\r\n"));
    EXPECT_EQ(readBytes(path), before + "241224 10:32 Second.\r\n");
    consoleSetLogFile("NUL");
}


// The descriptors of this process that hold `path` open.
int descriptorsOn(const std::string& path) {
    int found = 0;
    DIR* d = ::opendir("/proc/self/fd");
    if (!d)
        return -1;
    while (dirent* e = ::readdir(d)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path)
            found++;
    }
    ::closedir(d);
    return found;
}

// The log is held open from line to line (one write a line), and let go when the
// program names another log or none.
TEST(LogFile, TheLogIsHeldOpenBetweenLinesAndLetGoForAnother) {
    TempDir dir;
    const std::string path = dir / "kx.log";
    consoleSetLogFile(path);
    ASSERT_TRUE(appendLogFile("241224 10:30 First.\r\n"));
    ASSERT_TRUE(appendLogFile("241224 10:31 Second.\r\n"));
    EXPECT_EQ(descriptorsOn(path), 1);
    consoleSetLogFile(dir / "other.log");
    EXPECT_EQ(descriptorsOn(path), 0);
    ASSERT_TRUE(appendLogFile("241224 10:32 Third.\r\n"));
    EXPECT_EQ(readBytes(path), "241224 10:30 First.\r\n241224 10:31 Second.\r\n");
    EXPECT_EQ(readBytes(dir / "other.log"), "241224 10:32 Third.\r\n");
    consoleSetLogFile("NUL");
    EXPECT_EQ(descriptorsOn(dir / "other.log"), 0);
}

// Rotations another program makes while the robot writes: renamed away (with a new
// file made at the name, or none), deleted, or copied and cut to nothing in place.
// Each line lands whole in one file, the lines written after the rotation reach
// the name within a while, and nothing between two lines is lost where the lines
// still have a file to go to.
TEST(LogFile, RotationsByRenameAndByCopyAndTruncateKeepEveryLineWhole) {
    struct Case {
        const char* name;
        std::function<void(const std::string& log, const std::string& rotated)> rotate;
        bool oldFileKeepsLines;  // the rotated file gets the lines until the name is looked at
    };
    const Case cases[] =
        {
            {"renamed, a new file made",
             [](const std::string& log, const std::string& rotated) {
        ASSERT_EQ(std::rename(log.c_str(), rotated.c_str()), 0);
        writeBytes(log, "");
             },
             true},
            {"renamed, no new file",
             [](const std::string& log, const std::string& rotated) {
        ASSERT_EQ(std::rename(log.c_str(), rotated.c_str()), 0);
             },
             true},
               {"deleted",
                [](const std::string& log,
                   const std::string&) { ASSERT_EQ(std::remove(log.c_str()), 0); },
                false},
               {"copied and truncated",
                [](const std::string& log, const std::string& rotated) {
        writeBytes(rotated, readBytes(log));
        ASSERT_EQ(::truncate(log.c_str(), 0), 0);
                },
                true},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string log = dir / "kx.log", rotated = dir / "kx.log.1";
        consoleSetLogFile(log);
        auto line = [](int n) { return "241224 10:30 Line " + std::to_string(n) + ".\r\n"; };
        std::string before;
        for (int n = 0; n < 3; n++) {
            ASSERT_TRUE(appendLogFile(line(n)));
            before += line(n);
        }
        c.rotate(log, rotated);
        // Lines go on until one shows at the name.
        int n = 3;
        std::string written;
        ASSERT_TRUE(eventually(
            [&] {
            const std::string l = line(n++);
            if (!appendLogFile(l))
                return false;
            written += l;
            return readBytes(log).find(l) != std::string::npos;
            },
            5000, 20));
        const std::string now = readBytes(log);
        // What the name holds is a tail of the lines written after the rotation, from
        // the start of a line, with no gap of zero bytes before it.
        ASSERT_FALSE(now.empty());
        EXPECT_EQ(now.find('\0'), std::string::npos);
        ASSERT_GE(written.size(), now.size());
        EXPECT_EQ(written.substr(written.size() - now.size()), now);
        EXPECT_TRUE(now.starts_with("241224 "));
        if (c.oldFileKeepsLines) {
            EXPECT_EQ(readBytes(rotated) + now, before + written);
        }
        consoleSetLogFile("NUL");
    }
}

}  // namespace
