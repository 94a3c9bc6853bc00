// The SysOp's small local-only commands that need no module of their own; the
// dispatcher calls them for lines typed at the console.
#pragma once

void clearConsole();     // CLS
void toggleAvailable();  // AVA
