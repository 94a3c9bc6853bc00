#include "robot/runcommand.h"

// The robot and ambro --run are each put together in one place: assembleRobot
// (robot/robot.cpp) and assembleRunCommand (robot/runcommand.cpp).
int main(int argc, char** argv) { return robotCommandLine(argc, argv); }
