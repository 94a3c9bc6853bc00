// The numbered texts: every report and message text of the programs, in code page
// 437, looked up by number. A report text N has its ANSI form at N + 100.
#pragma once

#include <string>

// The text numbered n, or empty when there is none.
std::string textGet(int n);
bool textExists(int n);
