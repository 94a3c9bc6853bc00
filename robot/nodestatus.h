// BBBS's node status file bbbsnode: the robot's own record and the lookups of the
// other nodes.
#pragma once

#include <string>

void setRobotNodeStatus(int status);         // 1 active, 0 logged off
// A node's nick and its caller's speed text ("local", "net" or the rate), read
// together from one record; both empty when the record is unreadable.
struct NodeNick {
    std::string nick;
    std::string speed;
};
NodeNick nodeNickAndSpeed(int node);
std::string nodeNick(int node);              // empty when unreadable
std::string nodeCallerName(int node);        // "none" when logged off or unreadable
std::string nodeCallerNameAnyStatus(int node);
void updateNodeLeds();
// True for a node 1..bbbsNodeCount other than robotNode whose caller is on line.
bool isActiveNode(int node);
// The first node 1..bbbsNodeCount other than robotNode that shows this nick and has
// a caller on line; 0 when there is none, and always for the empty nick.
int nodeWithNick(const std::string& nick);
