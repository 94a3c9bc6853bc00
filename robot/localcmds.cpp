#include "robot/localcmds.h"

#include "common/console.h"
#include "platform/screen.h"
#include "robot/runstatus.h"
#include "robot/state.h"

void clearConsole() {
    ScreenLock lk(screenMutex());
    selectConsoleWindow();
    screenSetAttr(0x07);
    screenClearWindow();
    screenLayout().consoleLine = 1;
}

void toggleAvailable() {
    bool available = !sysopAvailable;
    sysopAvailable = available;
    runStatusUpdate();
    logLineF(available ? " `7SysOp available" : " `7SysOp not available");
}
