#include "robot/moon.h"

// The moon comes with the information commands; until then it is never full.
int moonAge() { return 0; }
