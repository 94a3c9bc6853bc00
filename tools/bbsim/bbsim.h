// bbsim: a stand-in for BBBS that makes a board's files and plays its callers.
#pragma once

#include <string>
#include <vector>

#include "bbbs/paths.h"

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
[[nodiscard]] bool loadBoard(const std::string& dir, std::string& error);
// The value of an option such as --nick, or empty.
std::string optionValue(const Args& args, const std::string& name);
// A number option from lo to hi: out keeps its value when the option is missing;
// false when it is given but is not such a number.
[[nodiscard]] bool numberOption(const Args& args, const char* name, int lo, int hi, int& out);
// Whether the option (such as --raw) is given.
bool hasOption(const Args& args, const std::string& name);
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
[[nodiscard]] bool readNode(int node, NodeRecord& r);  // false when the file holds no record for it
// Writes one node's record in place, with default records for missing nodes before
// it; the robot writes its own record in place too, so neither overwrites the other.
[[nodiscard]] bool writeNode(int node, const NodeRecord& r);
// Appends a nodemessage from a node to the robot's file (or toNode's), under the
// file's lock; says so on stderr when it can't.
[[nodiscard]] bool sendToRobot(int fromNode, const std::string& senderName, const std::string& text,
                               int toNode = 0);

// users.cpp: BBBS's user file bbbsuser.dat of the board (bbbsStatDir).
struct UserRecord;
// The demo board's users: the SysOp as record 0, then the callers of the roster.
std::string demoUserFile();
// A caller logs in: the caller's record, which a first login adds as a new user
// (no calls yet). False when the file can't be read or written.
[[nodiscard]] bool userLogsIn(const std::string& name, UserRecord& out);
// What one call did, added to the caller's record at logout with the call itself.
struct CallActivity {
    int left = 0, read = 0, dumped = 0, up = 0, down = 0, kbUp = 0, kbDown = 0;
};
[[nodiscard]] bool userLogsOut(const std::string& name, const CallActivity& call);

[[nodiscard]] int cmdInit(const Args& args);
// Writes a whole file of the board, or says on stderr that it can't.
[[nodiscard]] bool writeOrSay(const std::string& path, const std::string& bytes);
// demodata.cpp: node logs of the last days, message areas and their messages, area
// selections and the topic list of a new board.
[[nodiscard]] bool writeDemoActivity(const std::string& board, const BbbsPaths& paths, int nodes);
// callers.cpp: callers on the nodes and their nodemessages.
[[nodiscard]] int cmdLogin(const Args& args);
[[nodiscard]] int cmdLogout(const Args& args);
[[nodiscard]] int cmdSay(const Args& args);
[[nodiscard]] int cmdRead(const Args& args);
[[nodiscard]] int cmdWho(const Args& args);
[[nodiscard]] int cmdStop(const Args& args);
[[nodiscard]] int cmdClick(const Args& args);
[[nodiscard]] int cmdRaw(const Args& args);
// play.cpp: simulated callers that come and go until the time is up or a signal.
[[nodiscard]] int cmdPlay(const Args& args);

// The board of a command and a caller's node on it with the nick its messages
// carry; false (with a message) when the board or the node is no good.
[[nodiscard]] bool openCallerNode(const Args& args, const std::string& nodeText, int& node,
                                  std::string& nick);

// uploads.cpp: a caller's upload, and the scanner set-up of a demo board.
[[nodiscard]] int cmdUpload(const Args& args);
// Writes sample uploads into a directory: notes, archives, and some with the test file.
[[nodiscard]] int cmdSamples(const Args& args);
// Puts the file into the upload directory with its descript.ion line and tells the robot.
[[nodiscard]] bool uploadFile(int node, const std::string& nick, const std::string& name,
                              const std::string& bytes, const std::string& description);
// external.bbb, the robot's external.kx with clamscan, and its signature file.
[[nodiscard]] bool writeScanSetup(const std::string& board, const BbbsPaths& paths);
std::string demoArchivers();
std::string demoExternalConfig(const std::string& signatureDb);
std::string demoSignatures();
// The harmless antivirus test file, put together at run time.
std::string eicarTestText();
struct ZipMember {
    std::string name, bytes;
};
// A zip archive of stored (uncompressed) members.
std::string storedZip(const std::vector<ZipMember>& members);
// An lha archive of stored members.
std::string storedLzh(const std::vector<ZipMember>& members);
