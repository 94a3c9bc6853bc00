// The command-line forms that read or replace kxcfg3.000 without the screens:
// --dump, --load and the load that --set starts from.
#pragma once

#include <string>

#include "common/configload.h"

// Loads the start directory's kxcfg3.000 for --dump and --set, leaving melody.kx
// alone: its problem is empty when it read cleanly or is absent (the defaults),
// otherwise why it cannot be used (damaged, unreadable, not a file).
ConfigLoadResult loadForCommandLine();
// --dump: the text form on standard output; 0.
int dumpCommand();
// --load: the text of a file ("-": standard input) made into kxcfg3.000, all or
// nothing; the directories it names are made only with makeDirs. 0 when saved, 1
// when refused or not written.
int loadCommand(const std::string& path, bool makeDirs);
