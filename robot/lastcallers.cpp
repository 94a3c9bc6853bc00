#include "robot/lastcallers.h"

#include "robot/nodemsg.h"

// The last-callers data come with the bulletin; until then a login or logout leaves
// no entry, there is nothing to reset and LC says it is not there yet.
void ResetLastCallers() {}
void lastCallersLogin(int) {}
void lastCallersLogout(int) {}

void lastCallersShow(int node) {
    sendNodeMessage(node, replyPrefix() + "LC is not available in this version.");
}
