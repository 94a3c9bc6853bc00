/*
 * Both unconditional stops raise quitFlag, then end in abnormalExit with their own phase.
 */
#include "robot/fatalstop.h"

#include "common/console.h"
#include "common/datafile.h"
#include "common/programexit.h"
#include "robot/state.h"

void fatalStop() {
    quitFlag = true;
    abnormalExit(StopPhase::Running);
}

void fatalStopUnlessStopping() {
    // This can return, so callers still have their failed operation to handle.
    if (!dataFileWaitCutShort())
        fatalStop();
}

void stopAtStart(const std::string& reason) {
    quitFlag = true;
    ConsolePrint(Target::Direct, reason);
    abnormalExit(StopPhase::Starting);
}
