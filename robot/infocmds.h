// The caller commands and notices beyond the statistics reports, gathered for the
// dispatcher, which calls them with the arguments as typed and the sender node: the
// information commands, each in a module of its own, and the upload notice.
#pragma once

#include <string>

#include "robot/agehoro.h"      // AGE, HORO
#include "robot/busyhour.h"     // BUSYHOUR
#include "robot/listbase.h"     // LIST
#include "robot/moon.h"         // FULLMOON
#include "robot/mstat.h"        // MSTAT
#include "robot/userreports.h"  // ME, USTAT, USER
#include "robot/y2k.h"          // Y2K
#include "robot/yell.h"         // YELL

// BBBS's notice that a file was uploaded.
void uploadScan(const std::string& fileName, int node);
