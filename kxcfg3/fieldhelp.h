// F1 on a field: a box that says what the setting does, its default and the
// characters the field takes, from the table that names the items; Esc closes it
// and the screen under it comes back as it was.
#pragma once

#include <string>
#include <vector>

#include "kxcfg3/layout.h"

// The box's lines inside its frame, for the field (onlyOff: a toggle that the
// space bar only switches off).
std::vector<std::string> fieldHelpLines(const FieldSpec& f, bool onlyOff);
// Shows the box until Esc.
void ShowFieldHelp(const FieldSpec& f, bool onlyOff = false);
