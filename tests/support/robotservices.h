// Tests change one of the robot's services (robot/services.h) and keep the rest.
#pragma once

#include <functional>

#include "robot/services.h"
#include "support/services.h"

inline void changeRobotServices(const std::function<void(RobotServices&)>& change) {
    RobotServices s = robotServices();
    change(s);
    robotServicesInstall(s);
}
