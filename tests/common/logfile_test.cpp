#include "common/logfile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <functional>
#include <vector>

#include "support/faults.h"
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
// The rotated file keeps what it had, whole, and the next line starts the log at
// the name, with no gap of zero bytes before it.
TEST(LogFile, RotationsByRenameAndByCopyAndTruncateKeepEveryLineWhole) {
    struct Case {
        const char* name;
        std::function<void(const std::string& log, const std::string& rotated)> rotate;
        bool keepsRotated;  // the rotation leaves the old lines in the rotated file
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
    auto line = [](int n) { return "241224 10:30 Line " + std::to_string(n) + ".\r\n"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string log = dir / "kx.log", rotated = dir / "kx.log.1";
        consoleSetLogFile(log);
        std::string before, after;
        for (int n = 0; n < 3; n++) {
            ASSERT_TRUE(appendLogFile(line(n)));
            before += line(n);
        }
        c.rotate(log, rotated);
        for (int n = 3; n < 6; n++) {
            ASSERT_TRUE(appendLogFile(line(n)));
            after += line(n);
        }
        EXPECT_EQ(readBytes(log), after);
        if (c.keepsRotated) {
            EXPECT_EQ(readBytes(rotated), before);
        }
        consoleSetLogFile("NUL");
    }
}

// Inside a batch of lines the name is looked at at the batch's first line and then
// only once the batch's interval has passed: the lines just after a rename go on into
// the renamed file, and the next batch (or the next look) starts the log at its name.
TEST(LogFile, ABatchLooksAtTheNameAtItsFirstLineAndThenOncePerInterval) {
    struct Case {
        const char* name;
        int recheckMs;
        bool rotatedGetsTheBatchsRest;
    };
    const Case cases[] = {
        {"looked at before every line", 0, false},
        {"not looked at again within the batch", 3600 * 1000, true},
    };
    auto line = [](int n) { return "241224 10:30 Line " + std::to_string(n) + ".\r\n"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string log = dir / "kx.log", rotated = dir / "kx.log.1";
        consoleSetLogFile(log);
        ASSERT_TRUE(appendLogFile(line(0)));
        ASSERT_EQ(std::rename(log.c_str(), rotated.c_str()), 0);
        {
            LogBatch batch(c.recheckMs);
            // The batch's first line looks: the rename before the batch is seen.
            ASSERT_TRUE(appendLogFile(line(1)));
            ASSERT_EQ(std::rename(log.c_str(), (dir / "kx.log.2").c_str()), 0);
            {
                LogBatch inner(0);  // part of the outer batch, with its interval
                ASSERT_TRUE(appendLogFile(line(2)));
            }
            ASSERT_TRUE(appendLogFile(line(3)));
        }
        ASSERT_TRUE(appendLogFile(line(4)));
        EXPECT_EQ(readBytes(rotated), line(0));
        if (c.rotatedGetsTheBatchsRest) {
            EXPECT_EQ(readBytes(dir / "kx.log.2"), line(1) + line(2) + line(3));
            EXPECT_EQ(readBytes(log), line(4));
        } else {
            EXPECT_EQ(readBytes(dir / "kx.log.2"), line(1));
            EXPECT_EQ(readBytes(log), line(2) + line(3) + line(4));
        }
        consoleSetLogFile("NUL");
    }
}

}  // namespace
