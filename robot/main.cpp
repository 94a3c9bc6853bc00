#include "robot/runcommand.h"

int main(int argc, char** argv) { return robotCommandLine(argc, argv); }
