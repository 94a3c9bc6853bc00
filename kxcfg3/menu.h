// The menu engine: the main menu and the Last Callers menu move a highlight bar,
// the other screens move the cursor from field to field, and Esc goes back up.
//
// Invariants:
//  1. The screen number and the item number say what is shown and what is edited:
//     screen 0 is the main menu, 7 the Last Callers menu, the others hold fields.
//  2. The main menu's entry (and the Last Callers menu's) is remembered while a
//     screen below it is open, and highlighted again when the SysOp comes back.
//  3. Nothing leaves the editor but the two exit entries; Esc in the main menu
//     only moves the bar to "Exit and save".
#pragma once

#include <string>

#include "kxcfg3/fieldedit.h"
#include "kxcfg3/save.h"

void setExpertMode(bool on);
bool expertMode();
// The note shown at the bottom of the main menu's background (a damaged file).
void setBackgroundNote(const std::string& note);

// The item after a key word: up and Shift-Tab go back, down and Tab forward,
// wrapping; the main menu's blank entries are passed over.
int MoveItem(int screen, int item, KeyWord w);

// Draws a screen over what is shown, its fields in their normal colours.
void OpenScreen(int screen);

int currentScreen();
int currentItem();

// Runs until one of the exit entries is chosen; the result of a save, or an
// unsaved result for "Exit, don't save".
SaveResult MenuLoop();
