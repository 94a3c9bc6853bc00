#include "robot/shell.h"

#include "robot/programs.h"

// The SysOp's shell opens in a window of its own and the console goes on at once.
void startShell() { StartSession(shellProgram(), "", "Kestrix shell"); }
