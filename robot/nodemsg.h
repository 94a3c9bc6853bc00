// Nodemessage files "bbbsmsg.N": sending, forwarding and reading the robot's own.
#pragma once

#include <atomic>
#include <functional>
#include <string>

// node 0 is the chat channel (every active node); robotNode shows on the local screen.
// Returns the number of records written: 0 when the node (or every node of the chat)
// is logged off or its file could not be written. The local screen and a test's
// send hook count as one.
int sendNodeMessage(int node, const std::string& text, const std::string& senderName = "");
void forwardAsNode(int node, const std::string& text);
// One look at the robot's own file: its records taken away, read after the grace
// interval, their senders found, then handed to the sink in file order.
void readNodeMessages();
// True while the file taken at the last look waits for late writers; the next look
// takes what they added and removes it.
bool ownTakePending();
// Start-up and shutdown: the taken file goes; with keepLate, what arrived late in
// it goes back into the robot's file first.
void discardOwnTake(bool keepLate);
// How long a look waits, after taking the file away, for writers that opened it
// just before; they take microseconds, so this is ample and costs little latency.
inline constexpr int nodemsgGraceMs = 50;
std::string replyPrefix();

// The reader hands every message it takes (in the internal form, chr(sender) +
// text) to RobotServices::messages (robot/services.h): the program's assembly
// installs the dispatcher, tests their own.
using MessageSink = std::function<void(const std::string& message)>;

// A test seam, not wiring: while a hook is set, every sendNodeMessage call goes to it (target node and
// text) instead of being delivered; an empty function restores delivery.
using SendHook = std::function<void(int node, const std::string& text)>;
void setSendHook(SendHook hook);
