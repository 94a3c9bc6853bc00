// The caller commands and notices whose modules come later: personal and user
// statistics, moon, year 2000, the topic list, yell, busy hour, message areas,
// ages and horoscopes, the last-callers records and the upload scan. The
// dispatcher calls them with the arguments as typed and the sender node.
#pragma once

#include <string>

#include "robot/agehoro.h"   // AGE, HORO
#include "robot/listbase.h"  // LIST
#include "robot/moon.h"      // FULLMOON
#include "robot/y2k.h"       // Y2K
#include "robot/yell.h"      // YELL

void reportUstat(int node);                              // USTAT
void reportMe(int node);                                 // ME
void reportBusyhour(const std::string& args, int node);  // BUSYHOUR
void reportMstat(int node);                              // MSTAT
void showUserProfile(const std::string& args, int node); // USER (local only)
void lastCallersShow(int node);                          // LC (local only)

// BBBS's notices: a caller logged in or out on node, a file was uploaded.
void lastCallersLogin(int node);
void lastCallersLogout(int node);
void uploadScan(const std::string& fileName, int node);
