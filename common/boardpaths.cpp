/*
 * Combines the loaded board directory and BBBS values into one set of paths.
 */
#include "common/boardpaths.h"

#include "common/config.h"

BbbsPaths boardPaths() { return bbbsPathsOf(cfg.bbbsDir, bbbs); }
