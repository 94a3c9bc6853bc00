// The dispatcher of every message in the internal form: chr(sender node) + text.
//
// Remote messages arrive on the polling thread, the console's lines and events'
// commands on the main thread; the state below is atomic, so the two need no lock.
#pragma once

#include <atomic>
#include <string>

// The node that every line typed at the console is also sent to; 0 = none.
// Toggled by the control message 0x02 "CLICK".
extern std::atomic<int> consoleLinkNode;

void dispatchMessage(const std::string& message);
// True when a line typed at the console names a command of the table.
bool localCommandKnown(const std::string& text);

// The welcome text's macros (@nick, @firstname, @lastname, @ambronode, @node)
// filled for the sender node; at most 255 characters.
std::string expandMacros(const std::string& text, int node);

// A command word split from a message text: the word in upper case, the arguments
// as typed; both without surrounding control characters and blanks.
struct ParsedCommand {
    std::string word;
    std::string args;
};
ParsedCommand parseCommand(const std::string& text);

// True when the word is an entry of enabledCommands.
bool commandEnabled(const std::string& word);

// The answer to a message the robot does not understand: logs "Unknown
// nodemessage" and tells the node how to ask for help.
void sendHelpHint(int node);

// The per-node flags of nodes 1..100; any other node reads the start values
// (talk on, error checking on) and its changes are dropped.
bool nodeTalkAllowed(int node);
bool nodeErrorCheckingOff(int node);
void setNodeTalk(int node, bool talk);
void setNodeErrorCheckingOff(int node, bool off);
