// Reading files to their end when the medium fails part of the way.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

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
        {FileError::NotFound, ENOENT},
        {FileError::PathNotFound, ENOTDIR},
        {FileError::ReadOnly, EROFS},
        {FileError::IoError, EIO},
        {FileError::NameTooLong, ENAMETOOLONG},
        {FileError::DiskFull, ENOSPC},
        {FileError::Denied, EACCES},
        {FileError::Busy, EBUSY},
        {FileError::Locked, EAGAIN},
        {FileError::Other, EINVAL},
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

// An append into a held directory trusts its open file only while the name still
// names it: a reader takes a file away by renaming it, and may make a new one.
TEST(FileStillNamed, OnlyTheFileTheNameNamesNowCounts) {
    struct Case {
        const char* what;
        void (*change)(const TempDir& dir);
        bool named;
    };
    const Case cases[] =
        {
            {"as opened", [](const TempDir&) {}, true},
            {"renamed away",
             [](const TempDir& d) {
        ASSERT_EQ(std::rename((d / "f").c_str(), (d / "away").c_str()), 0);
             },
             false},
            {"renamed away and made anew",
             [](const TempDir& d) {
        ASSERT_EQ(std::rename((d / "f").c_str(), (d / "away").c_str()), 0);
        writeBytes(d / "f", "new");
             },
             false},
               {"removed", [](const TempDir& d) { ASSERT_EQ(::unlink((d / "f").c_str()), 0); },
                false},
               };
    for (const Case& c : cases) {
        TempDir dir;
        writeBytes(dir / "f", "12345");
        DirHandle d;
        ASSERT_EQ(dirOpen(dir.path(), d), FileError::None);
        FileHandle h;
        FileIdentity opened;
        ASSERT_EQ(fileOpenForAppendIn(d, "f", h, opened), FileError::None) << c.what;
        c.change(dir);
        EXPECT_EQ(fileStillNamed(opened, d, "f"), c.named) << c.what;
        // What the open found is the file the name names, as a second open finds it.
        FileHandle again;
        FileIdentity now;
        if (fileOpenForAppendIn(d, "f", again, now) == FileError::None) {
            EXPECT_EQ(now == opened, c.named) << c.what;
        }
    }
}

TEST(FileOpenForAppendIn, WritesGoToTheEndAndAMissingFileIsNotMade) {
    TempDir dir;
    DirHandle d;
    ASSERT_EQ(dirOpen(dir.path(), d), FileError::None);
    FileHandle h;
    FileIdentity opened;
    EXPECT_EQ(fileOpenForAppendIn(d, "f", h, opened), FileError::NotFound);
    EXPECT_FALSE(fileExists(dir / "f"));
    writeBytes(dir / "f", "abc");
    ASSERT_EQ(fileOpenForAppendIn(d, "f", h, opened), FileError::None);
    ASSERT_TRUE(h.seek(0));
    ASSERT_TRUE(h.writeAll("de", 2));
    EXPECT_EQ(readBytes(dir / "f"), "abcde");
}

}  // namespace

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
