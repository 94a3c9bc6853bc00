// Keys as the terminal sends them (ncursesw's get_wch) to the programs' Key codes
// and CP437 bytes (keyboard.h).
#pragma once

// A key from get_wch (`rc` is its return value, OK or KEY_CODE_YES) as a Key code
// or CP437 byte; keyNone for keys the programs do not use.
int terminalKeyFromCurses(int rc, unsigned ch);

// Once ncurses runs: the cursor keys' ANSI forms for terminals that ignore the
// keypad mode.
void termKeysDefine();
// Takes every key waiting and pushes it to the keyboard queue; true when one of
// them was the window's resize.
bool termKeysRead();
