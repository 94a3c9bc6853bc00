// bbsim: a stand-in for BBBS that makes a board's files and plays its callers.
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

// One sub-command: its name, a line of usage and its function (returns the exit code).
struct SimCommand {
    const char* name;
    const char* usage;
    int (*run)(const Args& args);
};

// The board directory of a command: the --board option, $BBSIM_BOARD, or ".".
std::string boardDir(const Args& args);
// Reads the board's kxcfg3.000 and BBBS configuration into cfg and bbbs.
bool loadBoard(const std::string& dir, std::string& error);
// The value of an option such as --nick, or empty.
std::string optionValue(const Args& args, const std::string& name);
// The arguments that are not options (and not option values).
Args positional(const Args& args);

int cmdInit(const Args& args);
// callers.cpp: callers on the nodes and their nodemessages.
int cmdLogin(const Args& args);
int cmdLogout(const Args& args);
int cmdSay(const Args& args);
int cmdRead(const Args& args);
int cmdWho(const Args& args);
int cmdStop(const Args& args);
int cmdClick(const Args& args);
int cmdRaw(const Args& args);
// play.cpp: simulated callers that come and go until the time is up or a signal.
int cmdPlay(const Args& args);
