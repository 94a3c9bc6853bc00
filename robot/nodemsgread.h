// Reading the robot's own nodemessage file: each look takes its records, finds
// their senders and hands the batch to the dispatcher. Sending is robot/nodemsg.h.
#pragma once

#include <functional>
#include <string>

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

// The reader hands every message it takes (in the internal form, chr(sender) +
// text) to RobotServices::messages (robot/services.h): the program's assembly
// installs the dispatcher, tests their own.
using MessageSink = std::function<void(const std::string& message)>;
