// BBBS's node status file bbbsnode: the robot's own record and the lookups of the
// other nodes.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

void setRobotNodeStatus(int status);  // 1 active, 0 logged off
// A node's nick and its caller's speed text ("local", "net" or the rate), read
// together from one record; both empty when the record is unreadable.
struct NodeNick {
    std::string nick;
    std::string speed;
};
NodeNick nodeNickAndSpeed(int node);
std::string nodeNick(int node);        // empty when unreadable
std::string nodeCallerName(int node);  // "none" when logged off or unreadable
std::string nodeCallerNameAnyStatus(int node);
void updateNodeLeds();
// The status byte of the robot's own record as the file holds it; -1 when there is
// no file or no record for it. Makes no file.
int robotRecordStatus();
// True for a node 1..bbbsNodeCount other than robotNode whose caller is on line.
bool isActiveNode(int node);
// The first node 1..bbbsNodeCount other than robotNode that shows this nick and has
// a caller on line; 0 when there is none, and always for the empty nick.
int nodeWithNick(const std::string& nick);

// bbbsnode opened for reading its records (made with default records when missing);
// invalid when it cannot be opened, or is not a regular file, which was reported.
[[nodiscard]] FileHandle openNodeFileForLookup();

// While one lives, this thread's lookups read bbbsnode through one descriptor
// opened once, instead of opening the file for each: a batch of nodemessages
// checks the target of every reply. Each lookup still reads the record as the file
// holds it then (BBBS writes records in place), so a caller who logs off in the
// middle of a batch gets no more replies; only the opening is saved. Nested holds
// share the outer one's descriptor. A file put in bbbsnode's place meanwhile (a
// rename over it) is seen at the next hold, not by the lookups of this one. The
// hold is a scope of this thread (a thread_local descriptor), not wiring: no other
// thread and no later lookup sees it.
class NodeFileHold {
public:
    NodeFileHold();
    ~NodeFileHold();
    NodeFileHold(const NodeFileHold&) = delete;
    NodeFileHold& operator=(const NodeFileHold&) = delete;

private:
    bool outer_ = false;
};

// The nicks of the nodes 1..bbbsNodeCount with a caller on line (empty for the
// others and for robotNode), from one read of the file: a batch of nodemessages
// finds all its senders in it.
struct SenderTable {
    std::vector<std::string> nicks;  // node k at k - 1
};
SenderTable readSenderTable();
// The first node of the table that shows this nick; 0 when none does, and always
// for the empty nick.
int senderNode(const SenderTable& table, const std::string& nick);
