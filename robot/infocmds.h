// The caller commands and notices whose modules come later: personal and user
// statistics, moon, year 2000, the topic list, yell, busy hour, message areas,
// ages and horoscopes and the upload scan. The
// dispatcher calls them with the arguments as typed and the sender node.
#pragma once

#include <string>

#include "robot/userreports.h"  // ME, USTAT, USER
#include "robot/yell.h"         // YELL

void reportList(const std::string& args, int node);      // LIST
void reportFullmoon(int node);                           // FULLMOON
void reportY2k(int node);                                // Y2K
void reportAge(int node);                                // AGE
void reportHoro(int node);                               // HORO
void reportBusyhour(const std::string& args, int node);  // BUSYHOUR
void reportMstat(int node);                              // MSTAT

// BBBS's notice that a file was uploaded.
void uploadScan(const std::string& fileName, int node);
