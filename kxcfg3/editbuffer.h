// The edit buffer: every field's text or toggle state while the SysOp edits.
// Config itself is changed only when the buffer is saved.
#pragma once

#include <string>

#include "common/config.h"

struct EditEntry {
    std::string text;
    bool on = false;
};

// Screen 1..10, item from 1.
EditEntry& editEntry(int screen, int item);

// Fills the buffer from cfg: texts as they are, numbers as decimal text, toggles
// as their state; a log file of "NUL" (no log) shows as an empty field.
void LoadEditBuffer();
// Copies every field into c, texts cut to the widths Config keeps. An empty log
// file field is stored as "NUL", so that it keeps meaning no log.
void storeEditBuffer(Config& c);

// Where the fields that other rules consult live.
inline constexpr int generalOptionsScreen = 1, togglesScreen = 2, nodeScreen = 4,
                     advancedScreen = 6, lcGeneralScreen = 8;
inline constexpr int robotModeItem = 5, yellBugItem = 7;
