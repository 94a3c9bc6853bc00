#include "robot/lastcallers.h"

// The last-callers bulletin comes later; until then there is nothing to reset.
void ResetLastCallers() {}
