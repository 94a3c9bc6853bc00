// The reports on BBBS's user file: ME (a caller's own counters and ratios), USTAT
// (the most active users, the SysOp left out) and USER (one user's whole profile,
// on the local screen only). Each reads the file afresh and keeps no state.
#pragma once

#include "robot/answer.h"

#include <cstdint>
#include <string>

void reportMe(int node);
void reportUstat(int node);
Answer showUserProfile(const std::string& args, int node);

// "u:1" when u > v, else "1:v", from up and down counts whose zeros count as 1 and
// whose quotient is rounded with halves away from zero.
std::string ratioText(int32_t up, int32_t down);
// One of the configuration's ratio texts with "@file", "@byte" and "\e" filled in
// for a user of this ratio level.
std::string fillRatioText(const std::string& text, int level);
