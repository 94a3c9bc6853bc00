// Y2K: the seconds left to the year 2000, or gone since it began.
#pragma once

#include "common/reportfigures.h"  // year2000 and the figures

void reportY2k(int node);
