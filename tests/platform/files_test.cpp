// Reading files to their end when the medium fails part of the way.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/files.h"
#include "support/fixture.h"
#include "support/readfault.h"

namespace {

// More than one read's worth, so that a fault can come after a part was read.
std::string bigText() {
    std::string s;
    for (int i = 0; s.size() < 200000; i++)
        s += "line " + std::to_string(i) + "\n";
    return s;
}

TEST(FileErrors, OpenErrorNumberIsTheSavedErrnoOrTheClassesOwn) {
    EXPECT_EQ(openErrorNumber(FileError::NotFound, EACCES), EACCES);  // errno wins
    const std::pair<FileError, int> cases[] = {
        {FileError::NotFound, ENOENT},     {FileError::PathNotFound, ENOTDIR},
        {FileError::ReadOnly, EROFS},      {FileError::IoError, EIO},
        {FileError::NameTooLong, ENAMETOOLONG}, {FileError::DiskFull, ENOSPC},
        {FileError::Denied, EACCES},       {FileError::Busy, EBUSY},
        {FileError::Locked, EAGAIN},       {FileError::Other, EINVAL},
    };
    for (const auto& [e, n] : cases) {
        EXPECT_EQ(openErrorNumber(e, 0), n) << fileErrorName(e);
        // Every number reads back as the class it came from (Locked reads as the
        // transient class it shares with Busy; Other has no errno of its own).
        if (e != FileError::Locked && e != FileError::Other) {
            EXPECT_EQ(fileErrorFromErrno(n), e) << fileErrorName(e);
        }
    }
}

} // namespace

TEST(FileReadToEnd, ReadsFromTheCurrentPositionAndAppends) {
    TempDir dir;
    writeBytes(dir / "f", "0123456789");
    FileHandle h;
    ASSERT_EQ(fileOpen(dir / "f", false, h), FileError::None);
    ASSERT_TRUE(h.seek(4));
    std::string out = "kept:";
    EXPECT_TRUE(h.readToEnd(out));
    EXPECT_EQ(out, "kept:456789");
}

TEST(FileReadToEnd, AReadErrorPartWayIsAFailureWithThePartBeforeIt) {
    TempDir dir;
    const std::string text = bigText();
    writeBytes(dir / "f", text);
    ReadFaults faults(dir / "f", {0, EIO});
    FileHandle h;
    ASSERT_EQ(fileOpen(dir / "f", false, h), FileError::None);
    std::string out;
    EXPECT_FALSE(h.readToEnd(out));
    EXPECT_EQ(faults.reads(), 2u);
    ASSERT_FALSE(out.empty());
    EXPECT_LT(out.size(), text.size());
    EXPECT_EQ(out, text.substr(0, out.size()));
}

TEST(FileReadToEnd, InterruptedReadsAreRetried) {
    TempDir dir;
    const std::string text = bigText();
    writeBytes(dir / "f", text);
    ReadFaults faults(dir / "f", {EINTR, 0, EINTR, EINTR});
    FileHandle h;
    ASSERT_EQ(fileOpen(dir / "f", false, h), FileError::None);
    std::string out;
    EXPECT_TRUE(h.readToEnd(out));
    EXPECT_EQ(out, text);
    EXPECT_GT(faults.reads(), 4u);
}

TEST(FileReadWhole, FailsOnAReadError) {
    TempDir dir;
    writeBytes(dir / "f", bigText());
    std::string out;
    {
        ReadFaults faults(dir / "f", {0, EIO});
        EXPECT_FALSE(readWholeFile(dir / "f", out));
    }
    EXPECT_TRUE(readWholeFile(dir / "f", out));
    EXPECT_EQ(out, bigText());
    EXPECT_FALSE(readWholeFile(dir / "missing", out));
}
