#include "robot/fatalstop.h"

#include "common/console.h"
#include "common/programexit.h"
#include "robot/state.h"

void fatalStop() {
    quitFlag = true;
    abnormalExit(StopPhase::Running);
}

void stopAtStart(const std::string& reason) {
    quitFlag = true;
    ConsolePrint(Target::Direct, reason);
    abnormalExit(StopPhase::Starting);
}
