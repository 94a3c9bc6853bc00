// MSTAT: the messages entered today and yesterday in each message area, with the
// area's total; a caller sees the areas of his own selection, the console all.
#pragma once

#include "common/reportfigures.h"
#include "robot/answer.h"

// The figures (CalendarDate, dayBefore, AreaCount, mstatFigures) are in
// common/reportfigures.h.
Answer reportMstat(int node);
