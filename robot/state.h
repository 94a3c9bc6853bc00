// The robot's process-wide state: what its threads (main, clock, polling) share.
// Every item is an atomic or sits under a named lock here; configuration values are
// set before the threads start and read-only afterwards (config.h). The quit flag
// (process.h) is the one shared flag below the robot, as the pager and the data-file
// rule of common/ stop on it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

inline constexpr int maxNodes = 100;  // the per-node flags cover nodes 1..100

extern std::atomic<bool> receivingStopped;     // another robot answered: no more reading
extern std::atomic<int> skipCounter;           // messages of skipNode still to drop
extern std::atomic<int> skipNode;
extern std::atomic<uint16_t> startLoginTime;   // the clock word at start, for the node record
extern std::atomic<bool> sysopAvailable;       // AVA: the SysOp may be paged
extern std::atomic<int> textIdOffset;          // 0 plain texts, 100 their ANSI forms
extern std::atomic<int> keyboardPollMs;        // the console's poll interval (idle: slow)
extern std::atomic<int32_t> timeOfLastKey;     // Unix time of the SysOp's last key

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
// waits for a key.
void requestQuit();
// Sleeps ms milliseconds or until the quit flag is set; true when it was set.
bool sleepUnlessQuit(int ms);
