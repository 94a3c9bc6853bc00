// The SysOp's console: the prompt, the typed lines and the commands handed over
// by events.
#pragma once

#include <string>

inline constexpr const char* consolePrompt = "Kestrix/2>";

// Runs until the quit flag is set.
void runConsole();
// Reads one line at the console's input row after the prompt; empty on quit.
std::string readConsoleLine(const std::string& prompt);
// Handles one typed line as a message from the robot's own node.
void handleConsoleLine(const std::string& line);
