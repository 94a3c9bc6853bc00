// The clock thread when the clock is set forward or back: each day's midnight duties
// and each event's day and minute come once, and a jump is logged once.
#include <gtest/gtest.h>

#include "common/config.h"
#include "robot/events.h"
#include "robot/robot.h"
#include "robot/scanboard.h"

namespace {

// One move of the clock between two ticks.
struct Move {
    enum Kind { Steady, Stall, Jump } kind;
    int seconds = 0;    // Steady: that many ticks a second apart; Stall: one tick that late
    LocalTime to = {};  // Jump: the clock reads this at the next tick
};
Move steady(int s) { return {Move::Steady, s, {}}; }
Move stall(int s) { return {Move::Stall, s, {}}; }
Move jump(int y, int mo, int d, int h, int mi, int s) {
    return {Move::Jump, 0, makeTime(y, mo, d, h, mi, s)};
}

// Matches the end of each line, since the log lines open with a time that differs from case to
// case. The size test comes first because the subtraction would wrap on a line shorter than the
// tail.
size_t count(const std::vector<std::string>& lines, const std::string& tail) {
    size_t n = 0;
    for (const std::string& l : lines)
        if (l.size() >= tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0)
            n++;
    return n;
}

// Drives clockTick by hand with two clocks: the wall clock that is frozen or advanced, and a
// millisecond counter. Steady and Stall move both by the same amount, while Jump sets the wall
// clock anywhere as the counter gains a single second; that difference is all that sets a jump
// apart from a late tick.
class ClockJumps : public ScanBoard {
protected:
    void SetUp() override {
        ScanBoard::SetUp();
        writeNodes({{1, "Ann", "Ann Lee"}});
        cfg.lcAutoReset = true;
        forgetRunEvents();
    }
    // Milliseconds handed to clockTick. It is never set back between the cases of a test, so each
    // run starts its state from the value reached so far.
    uint32_t mono = 0;

    // Starts the robot's clock at `start` and runs it through the moves.
    void run(const LocalTime& start, const std::string& events, const std::vector<Move>& moves) {
        // Events and start time must be in place before the next event is scheduled, or the case
        // would begin with the plan of the one before it.
        writeBytes(dir / "external.kx", "[events]\r\n" + events);
        clockFreeze(start);
        ScheduleNextEvent();
        ClockThreadState state(start, mono);
        for (const Move& m : moves) {
            if (m.kind == Move::Jump) {
                clockFreeze(m.to);
                clockTick(state, mono += 1000);
                continue;
            }
            // Steady 20 gives twenty ticks of 1 s; Stall 75 gives one tick with both clocks 75 s
            // on, so from 16:59:50 the next tick already reads 17:01:05.
            for (int k = 0; k < (m.kind == Move::Steady ? m.seconds : 1); k++) {
                const int gone = m.kind == Move::Steady ? 1 : m.seconds;
                clockAdvance(gone);
                clockTick(state, mono += 1000 * gone);
            }
        }
    }
};

}  // namespace

TEST_F(ClockJumps, EachDayAndEachEventMinuteComesOnceWhicheverWayTheClockMoves) {
    const std::string zumbo = "1700 >1 -Zumbo This is from Zumbo\r\n";
    const std::string night = "0230 >1 half past two\r\n0300 >1 three\r\n";
    struct Case {
        const char* what;
        LocalTime start;
        std::string events;
        std::vector<Move> moves;
        size_t resets, jumps;
        std::vector<size_t> runs;  // how often event #1, #2 ... ran
    };
    // An event minute that a jump skips is lost (16:00:05 to 18:00:00 runs nothing at 17:00), but
    // one passed in a stall still runs. When daylight saving ends, 02:30 and 03:00 have both run
    // by the time the clock goes back to 02:00; the 3700 s that follow pass them again and must
    // add no run. The spell has four jumps but two log lines: the three on successive ticks share
    // one.
    const Case cases[] = {
        {"set back over midnight",
         makeTime(2027, 1, 2, 23, 59, 50),
         "0000 >1 It's midnight!\r\n",
         {steady(20), jump(2027, 1, 2, 23, 59, 50), steady(20)},
         1,
         1,
         {1}},
        {"set forward to just before the event of the next day",
         makeTime(2027, 1, 3, 16, 0, 0),
         zumbo,
         {steady(5), jump(2027, 1, 4, 16, 59, 50), steady(20)},
         1,
         1,
         {1}},
        {"set back an hour across the event's minute",
         makeTime(2027, 1, 3, 16, 59, 50),
         zumbo,
         {steady(20), jump(2027, 1, 3, 16, 0, 10), steady(3700)},
         0,
         1,
         {1}},
        {"set back across an event not yet run",
         makeTime(2027, 1, 3, 18, 0, 0),
         zumbo,
         {steady(5), jump(2027, 1, 3, 16, 59, 50), steady(20)},
         0,
         1,
         {1}},
        {"set forward past the event's minute",
         makeTime(2027, 1, 3, 16, 0, 0),
         zumbo + "2000 >1 eight\r\n",
         {steady(5), jump(2027, 1, 3, 18, 0, 0), steady(10)},
         0,
         1,
         {0, 0}},
        {"set forward onto the event's minute",
         makeTime(2027, 1, 3, 16, 0, 0),
         zumbo,
         {steady(5), jump(2027, 1, 3, 17, 0, 30), steady(10)},
         0,
         1,
         {1}},
        {"daylight saving begins",
         makeTime(2027, 3, 28, 1, 59, 50),
         night,
         {steady(9), jump(2027, 3, 28, 3, 0, 0), steady(10)},
         0,
         1,
         {0, 1}},
        {"daylight saving ends",
         makeTime(2027, 10, 31, 2, 29, 50),
         night,
         {steady(20), steady(1790), jump(2027, 10, 31, 2, 0, 0), steady(3700)},
         0,
         1,
         {1, 1}},
        {"a spell of jumps",
         makeTime(2027, 1, 3, 16, 0, 0),
         zumbo,
         {jump(2027, 1, 3, 16, 10, 0), jump(2027, 1, 3, 16, 20, 0), jump(2027, 1, 3, 16, 30, 0),
          steady(5), jump(2027, 1, 3, 16, 0, 0)},
         0,
         2,
         {0}},
        {"a steady clock across midnight and the event",
         makeTime(2027, 1, 3, 23, 59, 30),
         "0000 >1 It's midnight!\r\n",
         {steady(120)},
         1,
         0,
         {1}},
        {"the midnight second passed over by a slow tick",
         makeTime(2027, 1, 3, 23, 59, 59),
         "",
         {stall(2), steady(5)},
         1,
         0,
         {}},
        {"a stalled tick passes over the event's minute",
         makeTime(2027, 1, 3, 16, 59, 50),
         zumbo,
         {stall(75), steady(5)},
         0,
         0,
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir / "kx.log", "");
        writeBytes(msgFile(1), "");
        // Several cases use event #1 at 17:00 on the same date, so a run remembered from an
        // earlier case would hold back this one's.
        forgetRunEvents();
        run(c.start, c.events, c.moves);
        const std::vector<std::string> log = logLines();
        EXPECT_EQ(count(log, " Last callers reseted."), c.resets);
        // The two times follow this text in the line, so it is searched for anywhere and not with
        // count().
        size_t jumps = 0;
        for (const std::string& l : log)
            jumps += l.find(" Clock jumped from ") != std::string::npos;
        EXPECT_EQ(jumps, c.jumps);
        for (size_t k = 0; k < c.runs.size(); k++)
            EXPECT_EQ(count(log, " Event #" + std::to_string(k + 1) + " executed."), c.runs[k])
                << "event #" << k + 1;
        // Each run leaves one message for node 1, so the total also shows a message sent without
        // its log line, or the reverse.
        size_t sent = 0;
        for (size_t r : c.runs)
            sent += r;
        EXPECT_EQ(messagesOf(1).size(), sent);
    }
}

// The number is the event's place in the file, not its order in the day: at 18:30 the 17:00 event
// #1 is past, so #2 at 08:00 is next. The old time is that of the last tick, 16:00:00 plus five
// seconds. Comparing the whole log also proves that the three ticks after the jump add nothing.
TEST_F(ClockJumps, AJumpIsOneLineWithTheOldAndTheNewTimeAndTheNewNextEvent) {
    run(makeTime(2027, 1, 3, 16, 0, 0), "1700 >1 -Zumbo This is from Zumbo\r\n0800 >1 morning\r\n",
        {steady(5), jump(2027, 1, 3, 18, 30, 0), steady(3)});
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "18:30 Clock jumped from 2027-01-03 16:00:05 to 2027-01-03 18:30:00.",
                              "      Next event: #2 at 08:00.",
                          }));
}
