// The robot's process-wide state: what its threads (main, clock, polling) share.
// Every item is an atomic or sits under a named lock here; configuration values are
// set before the threads start and read-only afterwards (config.h). Common code that
// must stop waiting when the robot quits is handed quitRequested at start.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr int maxNodes = 100;  // the per-node flags cover nodes 1..100

// Set by any thread to end the program (requestQuit, which also wakes the
// sleepers, or a fatal stop); never reset while the robot runs.
extern std::atomic<bool> quitFlag;
bool quitRequested();  // the flag, as the pager's wait takes it

extern std::atomic<bool> receivingStopped;  // another robot answered: no more reading
// The skip node and its counter (messages of the node still to drop), set together
// by the one-robot rule on the polling thread and taken by the dispatcher on either
// thread: one value, so that nobody ever pairs one query's node with another's count.
struct SkipRule {
    int node = 0;
    int counter = 0;
};
void setSkipRule(int node, int counter);
SkipRule skipRule();
// Drops one message of `node` while the counter runs for it: lowers the counter by
// one (to 0 when `last`) in one step with the check; true when the message is dropped.
bool takeSkip(int node, bool last);
extern std::atomic<uint16_t> startLoginTime;  // the clock word at start, for the node record
extern std::atomic<bool> sysopAvailable;      // AVA: the SysOp may be paged
extern std::atomic<int> textIdOffset;         // 0 plain texts, 100 their ANSI forms
extern std::atomic<int> keyboardPollMs;       // the console's poll interval (idle: slow)
extern std::atomic<int32_t> timeOfLastKey;    // Unix time of the SysOp's last key

// The node that every line typed at the console is also sent to; 0 = none.
// Toggled by the control message 0x02 "CLICK".
extern std::atomic<int> consoleLinkNode;

// Lines shown on the local screen since the last key press; the pager stops at a
// full console. The console resets it at every key.
extern std::atomic<int> chatLineCounter;
void resetChatLineCounter();

// The per-node flags of nodes 1..100; any other node reads the start values
// (talk on, error checking on) and its changes are dropped.
bool nodeTalkAllowed(int node);
bool nodeErrorCheckingOff(int node);
void setNodeTalk(int node, bool talk);
void setNodeErrorCheckingOff(int node, bool off);

// The robot's own nodemessage file, made at start-up and read-only afterwards.
extern std::string ownNodemsgPath;

// One command that an event hands over for the main thread to dispatch; setting it
// wakes the console (keyboardNudge).
void setPendingCommand(const std::string& command);
std::string takePendingCommand();  // empty when none waits

// Puts the state to its start values (start-up and tests).
void resetRobotState();

// Sets the quit flag and wakes every thread that sleeps in sleepUnlessQuit or
// waits for a key, and the one that waits for nodemessages on a descriptor of its own.
void requestQuit();
// How requestQuit wakes that thread; an empty function when none waits. Called under
// the quit lock, so that a waker removed is never called afterwards.
void setQuitWaker(std::function<void()> wake);
// Sleeps ms milliseconds or until the quit flag is set; true when it was set.
bool sleepUnlessQuit(int ms);
