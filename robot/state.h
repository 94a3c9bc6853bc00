// The robot's process-wide state: flags and values that the three threads share.
// Every flag is atomic; the one text that threads hand over has its own lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

inline constexpr const char* versionBanner = "Kestrix/2 v0.20t";
inline constexpr int maxNodes = 100;  // the per-node flags cover nodes 1..100

extern std::atomic<bool> receivingStopped;
extern std::atomic<int> skipCounter;
extern std::atomic<int> skipNode;
extern std::atomic<uint16_t> startLoginTime;
extern std::atomic<bool> sysopAvailable;
extern std::atomic<int> textIdOffset;
extern std::atomic<int> keyboardPollMs;
extern std::atomic<int32_t> timeOfLastKey;

// The node that every line typed at the console is also sent to; 0 = none.
// Toggled by the control message 0x02 "CLICK".
extern std::atomic<int> consoleLinkNode;

// The per-node flags of nodes 1..100; any other node reads the start values
// (talk on, error checking on) and its changes are dropped.
bool nodeTalkAllowed(int node);
bool nodeErrorCheckingOff(int node);
void setNodeTalk(int node, bool talk);
void setNodeErrorCheckingOff(int node, bool off);

// Paths made at start-up, read-only afterwards.
extern std::string ownNodemsgPath;
extern std::string nodeStatusPath;
extern std::string userFilePath;

// One command that an event hands over for the main thread to dispatch.
void setPendingCommand(const std::string& command);
std::string takePendingCommand();  // empty when none waits

// Puts the state to its start values (start-up and tests).
void resetRobotState();

// Sets the quit flag and wakes every thread that sleeps in sleepUnlessQuit.
void requestQuit();
// Sleeps ms milliseconds or until the quit flag is set; true when it was set.
bool sleepUnlessQuit(int ms);
