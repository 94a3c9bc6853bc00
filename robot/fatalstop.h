// The robot's way to stop at once after a failure it cannot go on from. The quit
// flag goes up first, so that the other threads stop waiting and drawing while the
// process ends; no logout notices are sent and the node record stays as it was.
#pragma once

#include <string>

// While running: the failure is in the log already, the termination follows it as
// a log line. Installed as the data-file rule's fatal stop at start.
[[noreturn]] void fatalStop();
// For a caller whose operation failed and was reported: the fatal stop, unless the
// failure was a wait for a locked file that the robot's own stop cut short. The
// shutdown under way then goes on and writes what it still can.
void fatalStopUnlessStopping();
// At start-up: the reason (with its colour codes and line end) and the termination
// straight on the screen.
[[noreturn]] void stopAtStart(const std::string& reason);
