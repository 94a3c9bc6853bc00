#include "common/datafile.h"
#include "robot/robot.h"

int main() {
    // The robot cannot go on without its shared files: a fatal failure stops it.
    dataFileSetFatalStop(fatalStop);
    return robotMain();
}
