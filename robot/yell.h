// YELL: a caller (or the SysOp, or a timed event) pages the SysOp with a tune, or
// asks for the list of the melody file's tunes.
#pragma once

#include <cstdint>
#include <string>

// The argument comes without surrounding blanks; node is the sender, robotNode for
// the console and events. Replies go to the node; the tune plays on the calling
// thread and the call returns when it has ended or a key was pressed.
void yell(const std::string& args, int node);

// The title the next yell names when it plays a default tune of its own: the
// configuration load leaves that of the default yell's tune here.
void setYellTitle(const std::string& title);

// The seconds a caller must still wait before he may yell again, with a cooldown of
// `seconds` (0: none) counted on the millisecond clock; 0 when he may, which starts
// his cooldown anew. Callers are told apart by name, in any case.
int yellCooldownLeft(const std::string& caller, uint32_t nowMs, int seconds);
// Forgets every caller's last page (tests).
void yellForgetCooldowns();
