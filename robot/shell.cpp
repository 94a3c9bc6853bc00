#include "robot/shell.h"

#include "common/console.h"

void startShell() {
    ConsolePrint(Target::Console, "`7SHELL is not available in this version.\r\n");
}
