// Waiting for writes to one file of a directory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/filewatch.h"
#include "support/fixture.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

bool always() { return true; }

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

} // namespace
