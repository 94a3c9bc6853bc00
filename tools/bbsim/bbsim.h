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

class FileOpener;
struct NodeRecord;

// callers.cpp, for play.cpp as well: the node status file and the robot's nodemessages.
std::string statusPath();
// A node's nodemessage file.
std::string mailboxPath(int node);
// The data-file rule as BBBS's files take it (fatal flavour).
FileOpener& boardOpener();
// The whole records of the node status file.
std::vector<NodeRecord> readNodeFile();
bool readNode(int node, NodeRecord& r);  // false when the file holds no record for it
// Writes one node's record in place, with default records for missing nodes before
// it; the robot writes its own record in place too, so neither overwrites the other.
bool writeNode(int node, const NodeRecord& r);
// Appends a nodemessage from a node to the robot's file (or toNode's), under the
// file's lock; says so on stderr when it can't.
bool sendToRobot(int fromNode, const std::string& senderName, const std::string& text,
                 int toNode = 0);

// users.cpp: BBBS's user file bbbsuser.dat of the board (bbbsStatDir).
struct UserRecord;
// The demo board's users: the SysOp as record 0, then the callers of the roster.
std::string demoUserFile();
// A caller logs in: the caller's record, which a first login adds as a new user
// (no calls yet). False when the file can't be read or written.
bool userLogsIn(const std::string& name, UserRecord& out);
// What one call did, added to the caller's record at logout with the call itself.
struct CallActivity {
    int left = 0, read = 0, dumped = 0, up = 0, down = 0, kbUp = 0, kbDown = 0;
};
bool userLogsOut(const std::string& name, const CallActivity& call);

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
