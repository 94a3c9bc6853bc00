// WHO: one line for every node of bbbsnode, then BBBS's own robots.
#pragma once

#include <cstdint>
#include <string>

#include "bbbs/noderecord.h"

void whoList();  // WHO, WH, W

// What the who list shows of one node's record at `now` (Unix seconds): an active
// node that has not been updated for two minutes shows as idle; its status, nick
// and caller are bright while a caller (or a mail session) is on it.
struct WhoFields {
    std::string speed, status, when, nick, caller;
    bool bright = false;
};
WhoFields whoFields(const NodeRecord& r, int32_t now);
// The colour code of a node's status, nick and caller: white when bright, else cyan.
std::string whoColour(bool bright);
