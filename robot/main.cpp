#include "common/datafile.h"
#include "robot/fatalstop.h"
#include "robot/runcommand.h"
#include "robot/state.h"

int main(int argc, char** argv) {
    // The robot cannot go on without its shared files: a fatal failure stops it.
    dataFileSetFatalStop(fatalStop);
    // A stop (QUIT, a stop signal) ends the waits for a locked file after a short
    // grace, so that no lock another program keeps can hold the shutdown up.
    dataFileSetStopCheck(quitRequested);
    return robotCommandLine(argc, argv);
}
