// BULLETINS: a bulletin of the board's text directory, rendered as ANSI.
#pragma once

#include <string>

// `path` without its extension; the ANSI form is shown when there is one.
void showBulletin(const std::string& path);  // BULLETINS, LC
