#include "robot/robot.h"

int main() { return robotMain(); }
