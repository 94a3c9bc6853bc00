// WHO: one line for every node of bbbsnode, then BBBS's own robots.
#pragma once

void whoList();  // WHO, WH, W
