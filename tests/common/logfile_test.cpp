#include "common/logfile.h"

#include <gtest/gtest.h>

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

}  // namespace
