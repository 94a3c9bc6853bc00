// Drawing on the screen grid in absolute cells: texts, colour changes in place,
// boxes with their shadows, and the screen's cyan background.
#pragma once

#include <cstdint>
#include <string_view>

#include "kxcfg3/layout.h"

// Writes code page 437 text from (col, row) in attr, cut at the screen's edge.
void putText(int col, int row, std::string_view text, uint8_t attr);
// Changes the attribute of width cells, keeping their characters.
void paintAttr(int col, int row, int width, uint8_t attr);

// The box of a screen, its toggle area painted light grey, and its shadow: the
// cells below and right of it turn dark grey on black, characters kept.
void DrawBox(const ScreenSpec& s);
// A menu entry in the menu colours, or as the highlight bar.
void drawMenuEntry(const MenuEntry& e, bool highlighted);
