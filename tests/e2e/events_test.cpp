// Timed events and the SysOp's shell with the real robot: an event's nodemessage
// reaches a caller with its own sender name, a command event pages the SysOp, and
// SHELL asks tmux for a window.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

#include "support/e2e.h"
#include "support/eventually.h"

namespace {

std::vector<std::string> logged(const Board& b, const std::string& tail) {
    std::vector<std::string> out;
    for (const std::string& l : logTexts(b.path("kx.log")))
        if (endsWith(l, tail))
            out.push_back(l);
    return out;
}

}  // namespace

// Starts the robot a few seconds before 17:00 with these events; waits until the log
// ends in `last` (or 15 s passed), then ends the robot.
struct EventRun {
    Board board;
    PtyProgram p;
    std::string seen;  // what node 1's caller read

    bool run(const std::string& events, const std::string& last) {
        writeBytes(board.path("external.kx"), "[events]\r\n" + events);
        if (!startRobot(p, board.dir.path(), {.clock = "2026-12-24 16:59:57"}))
            return false;
        board.bbsim("login 1 'Ann Lee' --nick Ann");
        (void)eventually(
            [&] {
            seen += board.bbsim("read 1");
            return !logged(board, last).empty();
            },
            15000, 200);
        // A few ticks more: an event that ran again in its minute would show now.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        seen += board.bbsim("read 1");
        p.sendKeys("quit\r");
        return p.waitExit(5000) == 0;
    }
};

TEST(EventsE2E, ANodemessageEventReachesTheCallersWithItsSenderOnce) {
    EventRun r;
    ASSERT_TRUE(
        r.run("1700 >0 -Zumbo This is from Zumbo\r\n2400 >0 never\r\n", " Event #1 executed."))
        << r.p.screenText();
    const std::string line = "Zumbo: This is from Zumbo\n";
    size_t at = r.seen.find(line);
    EXPECT_NE(at, std::string::npos) << r.seen;
    EXPECT_EQ(r.seen.find(line, at + 1), std::string::npos) << r.seen;  // once
    EXPECT_EQ(logged(r.board, " Event #1 executed.").size(), 1u);
    EXPECT_EQ(logged(r.board, "      Next event: #1 at 17:00.").size(), 1u);  // tomorrow's
    // The invalid time is reported at the start and at the run.
    EXPECT_EQ(logged(r.board, "*** Error in event #2***").size(), 2u);
}

TEST(EventsE2E, ACommandEventPagesTheSysOp) {
    EventRun r;
    ASSERT_TRUE(r.run("1700 !YELL !+C\r\n", "Paged by local")) << r.p.screenText();
    EXPECT_EQ(logged(r.board, " Event #1 executed.").size(), 1u);
    EXPECT_EQ(logged(r.board, "Paged by local").size(), 1u);
}

TEST(EventsE2E, ShellOpensATmuxWindowAndTheConsoleGoesOn) {
    Board board;
    const std::string fake = board.path("bin/tmux");
    ASSERT_TRUE(makeDirectories(board.path("bin")));
    writeBytes(fake, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + board.path("tmux.args") + "\"\n");
    chmod(fake.c_str(), 0755);
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(),
                           {.env = {{"TMUX", "/tmp/kx-fake-tmux,1,0"},
                                    {"PATH", board.path("bin") + ":/usr/bin:/bin"},
                                    {"COMSPEC", ""},
                                    {"SHELL", "/bin/bash"}}}))
        << p.screenText();
    p.sendKeys("shell\r");
    (void)eventually([&] { return !readBytes(board.path("tmux.args")).empty(); }, 5000, 50);
    EXPECT_EQ(readBytes(board.path("tmux.args")),
              "new-window|-n|Kestrix shell|-c|" + board.dir.path() + "|--|/bin/bash|");
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
}
