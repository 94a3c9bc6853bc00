// The services the lower layers (platform, common) need from the program above
// them: one struct, filled in by one assembly function per program and handed in
// once with programServicesInstall before the program's first thread starts:
//
//   robot            robot/assembly.cpp  assembleRobot()
//   ambro --run      robot/assembly.cpp  assembleRunCommand()
//   kxcfg3           kxcfg3/main.cpp     assembleEditor()
//   bbsim            tools/bbsim/main.cpp assembleBbsim()
//
// The leaves that use it (the data-file waits, the way out of the process, the
// console's pager and line input) are reached from nearly every function of the
// program; passing the struct through each call would change every signature for
// nothing. So it is one per-program context object, installed in one place and
// read where needed. Callbacks with a natural owner are passed where they start
// instead: the terminal's (terminalStart), the screen's (screenSetCallbacks).
// The robot's own layer has its part in robot/services.h.
//
// Tests install what their fixture needs, and an empty struct in TearDown.
#pragma once

#include <string_view>

#include "platform/services.h"

// What the program does once a fatal data-file failure is reported (the robot
// stops at once); nullptr, or a stop that returns, leaves the failure to the caller.
using FatalStop = void (*)();
// What tells the waits for a locked or busy file that the program is stopping.
using StopCheck = bool (*)();

struct ProgramServices {
    PlatformServices platform;

    // The data files (datafile.h): the fatal stop, and the stop condition of the
    // waits for a locked or busy file with its grace. Once `stopping` says so, the
    // waits go on for at most `stopGraceMs` more, counted from the first wait that
    // saw the stop. nullptr: the waits never end but by the file.
    FatalStop fatalStop = nullptr;
    StopCheck stopping = nullptr;
    int stopGraceMs = 3000;

    // The way out (programexit.h): gives the terminal back and returns true, or
    // returns false when the program holds no terminal (then the screen's rows are
    // printed instead). nullptr: never a terminal.
    bool (*giveTerminalBack)() = nullptr;

    // The console (console.h): what ends a "--More--" wait without a key (asked
    // after every nudge); and the line input's erase before and redraw after every
    // console print, called on the printing thread under the screen lock.
    bool (*pagerStop)() = nullptr;
    void (*inputErase)() = nullptr;
    void (*inputRedraw)() = nullptr;
    // Where every log print goes besides the log file (the robot's journal copy):
    // the text with its colour codes, called on the printing thread without the
    // screen lock, also for the warning that the log file cannot be written.
    // nullptr: the log file alone.
    void (*logCopy)(std::string_view print) = nullptr;
};

// Installs the program's services (the platform's part too). Installing anew
// starts the data-file waits' stop afresh (dataFileWaitCutShort is false again).
void programServicesInstall(const ProgramServices& services);
ProgramServices programServices();
// Counts the installs, so that state kept under one install knows it is stale.
unsigned programServicesInstalls();
