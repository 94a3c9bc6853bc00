// The caller commands and notices beyond the statistics reports, gathered for the
// dispatcher, which calls them with the arguments as typed and the sender node: the
// information commands of their own modules, and those whose modules come later
// (personal and user statistics and the upload scan).
#pragma once

#include <string>

#include "robot/agehoro.h"   // AGE, HORO
#include "robot/busyhour.h"  // BUSYHOUR
#include "robot/listbase.h"  // LIST
#include "robot/moon.h"      // FULLMOON
#include "robot/mstat.h"     // MSTAT
#include "robot/y2k.h"       // Y2K
#include "robot/yell.h"      // YELL

void reportUstat(int node);                              // USTAT
void reportMe(int node);                                 // ME
void showUserProfile(const std::string& args, int node); // USER (local only)

// BBBS's notice that a file was uploaded.
void uploadScan(const std::string& fileName, int node);
