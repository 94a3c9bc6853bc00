// The one in-memory copy of BBBS's statistics record that the infobar replaces and
// the reports read.
//
// The copy is swapped whole: a reader takes a shared pointer and works on that
// record, so a report on one thread never sees half of a replacement made by
// another.
#pragma once

#include <memory>

#include "bbbs/statfile.h"

// The record last read from the file; an all-zero record before the first read.
// Never null.
std::shared_ptr<const StatRecord> currentStats();
void setCurrentStats(std::shared_ptr<const StatRecord> rec);
