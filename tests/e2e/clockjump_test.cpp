// The real robot whose clock the SysOp sets on while it runs: the clock is moved
// under the robot by libfaketime reading its offset from a file at every call.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "support/e2e.h"
#include "support/eventually.h"

namespace {

std::string fakeTimeLibrary() {
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                          "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1",
                          "/usr/lib/faketime/libfaketimeMT.so.1"})
        if (access(p, R_OK) == 0)
            return p;
    return "";
}

// The address sanitizer wants to be the first library; libfaketime before it does
// no harm to what it checks.
std::string asanOptions() {
    const char* own = std::getenv("ASAN_OPTIONS");
    return std::string(own && *own ? std::string(own) + ":" : "") + "verify_asan_link_order=0";
}

size_t loggedCount(const Board& b, const std::string& tail) {
    size_t n = 0;
    for (const std::string& l : logTexts(b.path("kx.log")))
        if (endsWith(l, tail))
            n++;
    return n;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

}  // namespace

// Set forward from 16:00 to a few seconds before 17:00 of the next day, the robot
// once ran the 17:00 event at once for the day passed over and again at 17:00.
TEST(ClockJumpE2E, SetForwardToJustBeforeTheEventOfTheNextDayRunsItOnce) {
    const std::string lib = fakeTimeLibrary();
    if (lib.empty())
        GTEST_SKIP() << "libfaketime is not installed";
    Board board;
    writeBytes(board.path("external.kx"), "[events]\r\n1700 >0 -Zumbo This is from Zumbo\r\n");
    const std::string offset = board.path("faketime-offset");
    writeBytes(offset, "+0\n");
    PtyProgram p;
    const auto launched = std::chrono::steady_clock::now();
    ASSERT_TRUE(startRobot(
        p, board.dir.path(),
        {.clock = "2027-01-03 16:00:00",
         .env = {{"LD_PRELOAD", lib},
                 {"FAKETIME_TIMESTAMP_FILE", offset},
                 {"FAKETIME_NO_CACHE", "1"},
                 {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                 {"ASAN_OPTIONS", asanOptions()}},
         // A clock the whole suite runs under would override the
         // offset file.
         .unset = {"FAKETIME", "FAKETIME_START_AFTER_SECONDS", "FAKETIME_STOP_AFTER_SECONDS"}}))
        << p.screenText();
    ASSERT_TRUE(board.simOk("login 2 'Ann Lee' --nick Ann"));
    ASSERT_TRUE(eventually([&] { return loggedCount(board, " Next event: #1 at 17:00.") == 1; },
                           10000, 50));
    // To about 10 s before 17:00 tomorrow, however long the start took: the robot's
    // clock has run no longer than since the launch.
    const auto ran = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - launched);
    writeBytes(offset, "+" + std::to_string(86400 + 3600 - 10 - ran.count()) + "\n");
    std::string seen;
    // Until the event has run at 17:00 of the new day; one run for the day passed over
    // would have come at once.
    ASSERT_TRUE(eventually(
        [&] {
        seen += board.bbsim("read 2");
        for (const std::string& l : logTexts(board.path("kx.log")))
            if (l == "17:00 Event #1 executed.")
                return true;
        return false;
        },
        30000, 200))
        << p.screenText();
    // A few ticks more: an event that ran again in its minute would show now.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    seen += board.bbsim("read 2");
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0);
    EXPECT_EQ(occurrences(seen, "Zumbo: This is from Zumbo\n"), 1u) << seen;
    EXPECT_EQ(loggedCount(board, " Event #1 executed."), 1u);
    EXPECT_EQ(loggedCount(board, " Last callers reseted."), 1u);  // the new day's, once
    size_t jumps = 0;
    for (const std::string& l : logTexts(board.path("kx.log")))
        jumps += l.find(" Clock jumped from 2027-01-03 16:00:") != std::string::npos &&
                 l.find(" to 2027-01-04 16:59:") != std::string::npos;
    EXPECT_EQ(jumps, 1u);
}
