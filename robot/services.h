// The services the robot's own modules need from the robot's assembly above them,
// beside the lower layers' ProgramServices (common/services.h), which it carries.
// Built once per program, in its assembly function: assembleRobot (robot/robot.cpp)
// for the robot, assembleRunCommand (robot/runcommand.cpp) for ambro --run; tests
// build their own.
#pragma once

#include <functional>
#include <string>

#include "common/services.h"

struct RobotServices {
    ProgramServices program;
    // Where each nodemessage taken from the robot's file goes (the dispatcher);
    // empty: the records taken go nowhere.
    std::function<void(const std::string& message)> messages;
    // Where the console's typed lines and the events' commands go (the dispatcher);
    // empty: nowhere.
    std::function<void(const std::string& message)> consoleLines;
};

// Installs the robot's services and, with them, the lower layers' (program).
void robotServicesInstall(const RobotServices& services);
RobotServices robotServices();
// One field alone, for the paths that run per message or per typed line.
std::function<void(const std::string& message)> robotMessages();
std::function<void(const std::string& message)> robotConsoleLines();
