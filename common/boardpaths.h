// BBBS's paths on the board the program runs on, from its loaded configuration.
#pragma once

#include "bbbs/paths.h"

BbbsPaths boardPaths();
