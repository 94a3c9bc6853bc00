// The SysOp's commands that reach a node: send, forward, error checking and spy.
// A target is a node number or a caller's nick; each takes the argument text as
// typed and asks at the console for what it leaves out.
#pragma once

#include <string>

void sendCommand(const std::string& argument);                 // >target msg
void forwardCommand(const std::string& argument);              // >>target cmd msg
void setErrorChecking(bool off, const std::string& argument);  // OFF / ON, -n / +n
void spyCommand(const std::string& argument);                  // SPY
