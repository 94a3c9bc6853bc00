// The dispatcher of every message in the internal form: chr(sender node) + text.
//
// Remote messages arrive on the polling thread, the console's lines and events'
// commands on the main thread; the state below is atomic, so the two need no lock.
#pragma once

#include <string>

#include "robot/answer.h"

// Could not: the command ran and answered that it could not do its job.
Answer dispatchMessage(const std::string& message);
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
