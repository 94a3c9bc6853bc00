// The robot's start-up, its clock and polling threads, and its shutdown.
#pragma once

#include <cstdint>
#include <string>

#include "robot/clockjump.h"

// Runs the robot; returns the process exit code. journal: copy the log to the
// journal (ambro --journal), as it is when standard error is the journal's stream.
[[nodiscard]] int robotMain(bool journal);

// Start-up pieces, callable from tests.
std::string uniqueNick(const std::string& nick);  // the nick no other active node shows
std::string robotNameText();                      // "Real Name (Nick)" or the nick
// What the clock thread keeps from one tick to the next.
struct ClockThreadState {
    ClockThreadState(const LocalTime& start, uint32_t monoMs);
    int tickCounter = 0;  // 0..110, for the robot-mode refresh of the node record
    ClockWatch watch;
    MidnightDays midnight;
};
// One tick of the clock thread; monoMs is the monotonic counter's reading.
void clockTick(ClockThreadState& s, uint32_t monoMs);
void pollOnce();  // one look of the polling thread
// The pause after a look that found records, and the pause now in use.
inline constexpr int defaultLookPauseMs = 2000;
extern int lookPauseMs;
// A test aid: KX_LOOK_PAUSE_MS, milliseconds from 0 to 2000 in digits alone, sets
// ms; unset or empty leaves it. False, ms left alone, for any other text.
[[nodiscard]] bool lookPauseFromText(const char* text, int& ms);
// The polling thread's work until the quit flag: a look whenever the robot's file
// has records, found by change notices at once and by polling every nodemsgPollMs
// where none come; the taken file's late records go back at the end.
void pollNodemessages();
// How long an idle robot's polling thread sleeps where the change notices bring
// every write: a look now and then all the same, should one have been missed.
inline constexpr int idleLookMs = 10000;
// How long the polling thread waits for a change notice before it looks anyway:
// nodemsgPollMs where notices may not come (a network file system, no watch) or
// while the last look's taken file waits to be finished, else idleLookMs.
int pollWaitMs(bool noticesCome, bool takePending, int pollMs);
// The node numbers the internal message form can name: robotNode 1..255 and at
// most 255 BBBS nodes. The text that refuses the configuration, or empty.
std::string nodeNumbersProblem();
// Ends the program (exit code 1) with that text and the abnormal termination.
void checkNodeNumbers();
// The start directory, the clock from KX_CLOCK, the configuration and its node
// numbers; false (after a message) when KX_CLOCK or KX_LOOK_PAUSE_MS cannot be
// read. Configuration errors end the program.
[[nodiscard]] bool loadRobotConfig();
// The robot's services (robot/services.h): the fatal stop, the quit flag as the
// data-file waits' and the pager's stop, the way out that gives the terminal
// back, the console's line input and the dispatcher behind the reader and the
// console.
struct RobotServices;
RobotServices robotProgramServices();
// Where the robot is put together: installs robotProgramServices(), with the
// journal's copy of the log when it is wanted (robot/journal.h). First thing in
// robotMain, before any thread starts.
void assembleRobot(bool journal);
// The robot's own nodemessage file, from the loaded configuration.
void setBoardPaths();
