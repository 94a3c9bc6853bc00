// LIST: the topic list listbase.kx, a text file that the SysOp keeps in the robot's
// start directory. A line that begins with ":" heads a topic (":name" or
// ":name:description"); the lines after it, up to the next header, are its content.
#pragma once

#include "robot/answer.h"

#include <string>

// Empty arguments: the help; "topic" in any case: the topic names; anything else:
// every topic whose name begins with it, compared in upper case.
Answer reportList(const std::string& args, int node);
