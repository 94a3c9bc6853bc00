// The SysOp's console: the prompt at the foot of the console window, the input
// rows of the line editor (lineeditor.h), keyboard polling with an idle
// mode, and the commands that events hand over.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/lineeditor.h"

inline constexpr const char* consolePrompt = "`5Kestrix/2`7>";
inline constexpr int consoleIdleSeconds = 120;  // without a key, then the slow poll

// Runs until the quit flag is set: reads lines and dispatches them from the
// robot's own node; QUIT ends it.
void runConsole();
// The console hands typed lines and events' commands (in the internal form:
// chr(robotNode) + text) to RobotServices::consoleLines (robot/services.h).
// What ConsolePrint calls before and after every console text, on the printing
// thread and under the screen lock (ProgramServices::inputErase, inputRedraw): the
// input rows go aside and come back. They do nothing while no line is being read.
void consoleInputErase();
void consoleInputRedraw();
// Reads one line after the prompt (which may hold colour codes); the result has no
// leading or trailing blanks. Empty when the quit flag ends the input. May be called
// from a command that runs while another line is being read.
std::string readConsoleLine(const std::string& prompt);
// Runs a change of the screen's layout (a resize) with the input rows taken off the
// screen, so that the change finds the console window as output alone; the input is
// drawn again afterwards at its new place. Takes the screen lock.
void withConsoleInputAside(const std::function<void()>& change);

// --- pieces of the console loop, exposed for the tests

LineHistory& consoleHistory();  // the history of this run (main thread)
bool consoleIdle();             // the idle mode
// One poll that found no key: enters idle mode (the slow poll) once the last key
// is more than consoleIdleSeconds old.
void consoleIdleCheck();
// A key came: its time is kept, idle mode ends (the robot's node is shown active
// again) and the chat lines count from 1 again.
void consoleKeyArrived();
