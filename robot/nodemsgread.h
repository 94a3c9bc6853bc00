// Reading the robot's own nodemessage file: each look takes its records, finds
// their senders and hands the batch to the dispatcher. Sending is robot/nodemsg.h.
#pragma once

#include <functional>
#include <string>

// One look at the robot's own file: its records taken away and read at once, their
// senders found, then handed to the sink in file order.
void readNodeMessages();
// The second read of the file the last look took, once the grace interval since the
// take has passed (it waits out the rest): what writers that had opened the file
// just before the take wrote into it, answered as a look's records are.
void readLateNodeMessages();
// True while the file taken at the last look waits for late writers; the next look
// takes what they added and removes it.
bool ownTakePending();
// Start-up and shutdown: the taken file goes; with keepLate, what arrived late in
// it goes back into the robot's file first.
void discardOwnTake(bool keepLate);
// How long after taking the file away its late read comes, for writers that opened
// it just before; they take microseconds, so this is ample. No answer waits for it.
inline constexpr int nodemsgGraceMs = 50;

// The reader hands every message it takes (in the internal form, chr(sender) +
// text) to RobotServices::messages (robot/services.h): the program's assembly
// installs the dispatcher, tests their own.
using MessageSink = std::function<void(const std::string& message)>;
