// The node panel: on a terminal of 120 columns or more, the right-hand columns of
// the screen list every node of bbbsnode (number, speed, status, nick, caller and
// since when), in the who list's colours. A thread of its own reads the file again
// at each change notice of it, so the panel follows BBBS's writes without a poll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbbs/noderecord.h"

// The columns the panel takes at the right of a grid `cols` wide: none below 120
// columns; from there on what the 80 columns of the text areas leave, up to 60.
int nodePanelColumns(int cols);

// The panel's lines with their colour codes, a heading first: one for every record,
// each cut to `width` columns (the panel's less its separator column).
std::vector<std::string> nodePanelLines(const std::vector<NodeRecord>& records, int32_t now,
                                        int width);

// Draws the panel's last lines at the right of the screen (under the screen lock):
// from row 2 down, the bar's row left to the bar; the rows it does not need are
// blank. Nothing on a grid too narrow for the panel. The layout code calls it after
// every change of the rows.
void nodePanelDraw();
// Reads bbbsnode and draws its lines.
void nodePanelRefresh();

// The panel's thread: started once the screen frame is drawn, ended at the
// shutdown before the node file's last write.
void nodePanelStart();
void nodePanelStop();
