/*
 * Keeps the robot's two callbacks under one lock and hands the program part down to the lower
 * layers; reading the whole set joins both again.
 */
#include "robot/services.h"

#include <mutex>

namespace {
std::mutex mtx;
RobotServices installed;  // under mtx; `program` lives in the lower layers
}  // namespace

void robotServicesInstall(const RobotServices& services) {
    programServicesInstall(services.program);
    std::lock_guard<std::mutex> lk(mtx);
    installed.messages = services.messages;
    installed.consoleLines = services.consoleLines;
}

RobotServices robotServices() {
    RobotServices s;
    s.program = programServices();
    std::lock_guard<std::mutex> lk(mtx);
    s.messages = installed.messages;
    s.consoleLines = installed.consoleLines;
    return s;
}

std::function<void(const std::string& message)> robotMessages() {
    // Handed out as a copy, so the caller runs it with the lock released and the callback may read
    // the services itself.
    std::lock_guard<std::mutex> lk(mtx);
    return installed.messages;
}

std::function<void(const std::string& message)> robotConsoleLines() {
    std::lock_guard<std::mutex> lk(mtx);
    return installed.consoleLines;
}
