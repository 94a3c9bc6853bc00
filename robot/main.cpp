#include "common/datafile.h"
#include "robot/fatalstop.h"
#include "robot/runcommand.h"

int main(int argc, char** argv) {
    // The robot cannot go on without its shared files: a fatal failure stops it.
    dataFileSetFatalStop(fatalStop);
    return robotCommandLine(argc, argv);
}
