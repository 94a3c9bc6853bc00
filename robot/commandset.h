// The command words a caller may use, as the configuration enables them, and the
// hint a caller gets for anything else. The dispatcher decides with it whether a
// caller's word runs; the HELP report lists only what it lets through.
#pragma once

#include <string>
#include <vector>

// 32 entries, sorted: the enabled words, and an empty entry for each disabled one
// (so the empty entries come first). The console's Tab completion walks it too.
extern std::vector<std::string> enabledCommands;

// Builds the set from cfg.commandEnabled; with allWords every word is in it.
void buildEnabledCommands(bool allWords);
// True when the word is an entry of the set.
bool commandEnabled(const std::string& word);

// The answer to a message the robot does not understand: logs "Unknown
// nodemessage" and tells the node how to ask for help.
void sendHelpHint(int node);
