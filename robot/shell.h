// SHELL: a command shell for the SysOp.
#pragma once

void startShell();  // SHELL
