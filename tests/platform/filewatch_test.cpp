// Waiting for writes to one file of a directory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "platform/filewatch.h"
#include "support/fixture.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

bool always() { return true; }

// As a node appends its record: open, append, close.
void appendBytes(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A write to the file, or a file renamed into its place, ends the wait at once;
// writes to the directory's other files (the other nodes', bbbsnode, the taken file)
// are drained without waking the waiter.
TEST(FileWatch, TheFilesWritesWakeTheWaiterAndOtherNamesDoNot) {
    TempDir dir;
    FileWatch w(dir / "bbbsmsg.4");
    ASSERT_TRUE(w.ok()) << w.failure();
    for (const char* other : {"bbbsmsg.1", "bbbsnode", ".kx-taken.4", "bbbsmsg.44"})
        writeBytes(dir / other, "x");
    auto t0 = SteadyClock::now();
    EXPECT_EQ(w.wait(200, always), FileWatch::Woke::Timeout);
    EXPECT_GE(msSince(t0), 190.0);

    writeBytes(dir / "bbbsmsg.4", "a record");
    t0 = SteadyClock::now();
    EXPECT_EQ(w.wait(5000, always), FileWatch::Woke::Changed);
    EXPECT_LT(msSince(t0), 1000.0);

    writeBytes(dir / "new", "whole");
    ASSERT_EQ(std::rename((dir / "new").c_str(), (dir / "bbbsmsg.4").c_str()), 0);
    EXPECT_EQ(w.wait(5000, always), FileWatch::Woke::Changed);
}

// Appends to the directory's other files, however many, hand the watch nothing to
// read at all: only the file's own writes are asked for.
TEST(FileWatch, OtherFilesAppendsRaiseNoNotices) {
    TempDir dir;
    const char* others[] = {"bbbsmsg.1", "bbbsnode", ".kx-taken.4", "bbbsmsg.44"};
    for (const char* other : others)
        writeBytes(dir / other, "");
    writeBytes(dir / "bbbsmsg.4", "");
    FileWatch w(dir / "bbbsmsg.4");
    ASSERT_TRUE(w.ok()) << w.failure();
    for (int i = 0; i < 100; i++)
        for (const char* other : others)
            appendBytes(dir / other, "a record");
    EXPECT_EQ(w.wait(200, always), FileWatch::Woke::Timeout);
    EXPECT_EQ(w.eventsRead(), 0u);

    appendBytes(dir / "bbbsmsg.4", "a record");
    EXPECT_EQ(w.wait(5000, always), FileWatch::Woke::Changed);
    EXPECT_GT(w.eventsRead(), 0u);
}

enum class Remade {
    WriterMakesAndAppends,
    ReadyFileRenamedIn,
    ReaderRemakesWriterAppends,
    NoneForAWhileThenWriterMakesAndAppends,
};

// The reader takes the file away by renaming it, again and again; whichever way the
// next file comes (made by a writer who appends before the watch can be on it, a
// whole file renamed into place, or the reader's own empty file that a writer then
// appends to, or none for a while and then a writer's), its records wake the waiter,
// and an empty file does not. The file the watch was on is the taken one now: its
// late writes are not read.
TEST(FileWatch, EveryNewFileOfTheNameIsWatchedAfterATake) {
    TempDir dir;
    const std::string file = dir / "bbbsmsg.4";
    const std::string taken = dir / ".kx-taken.4";
    writeBytes(file, "");
    FileWatch w(file);
    ASSERT_TRUE(w.ok()) << w.failure();
    auto hasRecords = [&] { return fileSize(file) > 0; };
    auto expectTakenFileUnwatched = [&] {
        const uint64_t read = w.eventsRead();
        appendBytes(taken, "late");
        EXPECT_EQ(w.wait(100, always), FileWatch::Woke::Timeout);
        EXPECT_EQ(w.eventsRead(), read);
    };
    const Remade orders[] = {Remade::WriterMakesAndAppends, Remade::ReadyFileRenamedIn,
                             Remade::ReaderRemakesWriterAppends,
                             Remade::NoneForAWhileThenWriterMakesAndAppends};
    for (int round = 0; round < 2; round++) {
        for (Remade order : orders) {
            SCOPED_TRACE("round " + std::to_string(round) + ", order " +
                         std::to_string(static_cast<int>(order)));
            ASSERT_EQ(std::rename(file.c_str(), taken.c_str()), 0);
            switch (order) {
            case Remade::WriterMakesAndAppends: appendBytes(file, "a record"); break;
            case Remade::ReadyFileRenamedIn:
                writeBytes(dir / "ready", "a record");
                ASSERT_EQ(std::rename((dir / "ready").c_str(), file.c_str()), 0);
                break;
            case Remade::ReaderRemakesWriterAppends:
                writeBytes(file, "");
                EXPECT_EQ(w.wait(200, hasRecords), FileWatch::Woke::Timeout);
                expectTakenFileUnwatched();
                appendBytes(file, "a record");
                break;
            case Remade::NoneForAWhileThenWriterMakesAndAppends:
                EXPECT_EQ(w.wait(100, hasRecords), FileWatch::Woke::Timeout);
                expectTakenFileUnwatched();
                writeBytes(file, "");
                EXPECT_EQ(w.wait(100, hasRecords), FileWatch::Woke::Timeout);
                appendBytes(file, "a record");
                break;
            }
            auto t0 = SteadyClock::now();
            EXPECT_EQ(w.wait(5000, hasRecords), FileWatch::Woke::Changed);
            EXPECT_LT(msSince(t0), 1000.0);
            ::unlink(taken.c_str());
        }
    }
}

// A file deleted or renamed away by someone else leaves the name without a file,
// which the waiter may want to make again: that wakes it too.
TEST(FileWatch, AFileDeletedOrRenamedAwayWakesTheWaiter) {
    const struct {
        const char* what;
        bool rename;
    } cases[] = {{"deleted", false}, {"renamed away", true}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir / "bbbsmsg.4";
        writeBytes(file, "");
        FileWatch w(file);
        ASSERT_TRUE(w.ok()) << w.failure();
        if (c.rename)
            ASSERT_EQ(std::rename(file.c_str(), (dir / "elsewhere").c_str()), 0);
        else
            ASSERT_EQ(::unlink(file.c_str()), 0);
        EXPECT_EQ(w.wait(5000, always), FileWatch::Woke::Changed) << c.what;
        // Made again, the new file is watched.
        appendBytes(file, "a record");
        EXPECT_EQ(w.wait(5000, always), FileWatch::Woke::Changed) << c.what;
    }
}

// The waiter decides, by what it finds, whether an event is worth waking for: its
// own re-creating of the file (left empty) is not.
TEST(FileWatch, AnEventTheWaiterRefusesKeepsItWaiting) {
    TempDir dir;
    const std::string file = dir / "bbbsmsg.4";
    FileWatch w(file);
    ASSERT_TRUE(w.ok()) << w.failure();
    writeBytes(file, "");
    auto hasRecords = [&] { return fileSize(file) > 0; };
    EXPECT_EQ(w.wait(200, hasRecords), FileWatch::Woke::Timeout);
    writeBytes(file, "a record");
    EXPECT_EQ(w.wait(5000, hasRecords), FileWatch::Woke::Changed);
}

TEST(FileWatch, InterruptEndsTheWaitFromAnotherThread) {
    TempDir dir;
    FileWatch w(dir / "bbbsmsg.4");
    ASSERT_TRUE(w.ok()) << w.failure();
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w.interrupt();
    });
    auto t0 = SteadyClock::now();
    EXPECT_EQ(w.wait(10000, always), FileWatch::Woke::Interrupted);
    EXPECT_LT(msSince(t0), 1000.0);
    t.join();
    // Asked before the wait: the next wait ends at once.
    w.interrupt();
    EXPECT_EQ(w.wait(10000, always), FileWatch::Woke::Interrupted);
}

// A directory that goes away ends the watch; the waits after it only sleep (the
// caller polls), and still end at an interrupt.
TEST(FileWatch, AWatchThatGoesAwayLeavesSleepingWaits) {
    TempDir dir;
    const std::string sub = dir / "node";
    ASSERT_TRUE(std::filesystem::create_directory(sub));
    FileWatch w(sub + "/bbbsmsg.4");
    ASSERT_TRUE(w.ok()) << w.failure();
    std::filesystem::remove_all(sub);
    EXPECT_EQ(w.wait(5000, always), FileWatch::Woke::Gone);
    EXPECT_TRUE(w.gone());
    auto t0 = SteadyClock::now();
    EXPECT_EQ(w.wait(150, always), FileWatch::Woke::Timeout);
    EXPECT_GE(msSince(t0), 140.0);
    w.interrupt();
    EXPECT_EQ(w.wait(10000, always), FileWatch::Woke::Interrupted);
}

// Notices that can no longer be read (the descriptor closed, or put to another use)
// end the watch at once, not in a spin: the waits after it only sleep.
TEST(FileWatch, ANoticeDescriptorGoneEndsTheWatch) {
    enum class Lost { Closed, ReadsAsDirectory, ReadsNothing };
    for (Lost lost : {Lost::Closed, Lost::ReadsAsDirectory, Lost::ReadsNothing}) {
        SCOPED_TRACE(static_cast<int>(lost));
        TempDir dir;
        FileWatch w(dir / "bbbsmsg.4");
        ASSERT_TRUE(w.ok()) << w.failure();
        const int fd = inotifyDescriptor();
        ASSERT_GE(fd, 0);
        const int other = lost == Lost::ReadsAsDirectory
                              ? ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY)
                              : ::open("/dev/null", O_RDONLY);
        ASSERT_GE(other, 0);
        if (lost == Lost::Closed) {
            ::close(fd);
        } else {
            ASSERT_EQ(::dup2(other, fd), fd);
        }
        auto t0 = SteadyClock::now();
        EXPECT_EQ(w.wait(5000, always), FileWatch::Woke::Gone);
        EXPECT_LT(msSince(t0), 1000.0);
        EXPECT_TRUE(w.gone());
        EXPECT_FALSE(w.failure().empty());
        writeBytes(dir / "bbbsmsg.4", "a record");
        t0 = SteadyClock::now();
        EXPECT_EQ(w.wait(150, always), FileWatch::Woke::Timeout);
        EXPECT_GE(msSince(t0), 140.0);
        // The watch closes its descriptor number: give it one to close.
        if (lost == Lost::Closed) {
            ASSERT_EQ(::dup2(other, fd), fd);
        }
        ::close(other);
    }
}

// Without a directory to watch there are no notices: the caller is told why, and a
// wait sleeps its time.
TEST(FileWatch, NoDirectoryMeansNoWatchAndSleepingWaits) {
    TempDir dir;
    FileWatch w(dir / "missing/bbbsmsg.4");
    EXPECT_FALSE(w.ok());
    EXPECT_FALSE(w.failure().empty());
    auto t0 = SteadyClock::now();
    EXPECT_EQ(w.wait(150, always), FileWatch::Woke::Timeout);
    EXPECT_GE(msSince(t0), 140.0);
}

}  // namespace
