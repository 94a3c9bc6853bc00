// The configuration as the programs that edit or simulate a board load it: never
// ends the program, and remembers what was wrong with kxcfg3.000 for the screen.
// The robot's own load, which stops on any fault, is the robot's.
#pragma once

#include <string>

// What a load found wrong, for the program to show.
struct ConfigLoadResult {
    // What was wrong with kxcfg3.000 (cut short, unreadable); empty when the file
    // read cleanly or was absent.
    std::string problem;
    int bbbsReadCode = 0;  // the read of bbbscfg4.000: 0, or the reader's error code
};

// Defaults, then kxcfg3.000 when present (what came before any damage is kept),
// BBBS's configuration, the melody file in canonical form and the built-in tune for
// an empty default yell. Without kxcfg3.000, the BBBS home directory is looked for
// on PATH and in the usual install places.
ConfigLoadResult LoadConfigForEditor();
// The same for the tools that read a board (bbsim): melody.kx is neither read nor
// rewritten.
ConfigLoadResult LoadConfigForTools();
// The BBBS home directory for a first configuration, ending in "/": the directory of
// the BBBS program ("bbbs" or "bbbs.exe") found first in the PATH text, a symbolic
// link followed to where the program really lives; else /bbs/ or /bbbs/ when the
// program is there; else empty, the current directory.
std::string FindBbbsDirectory(const std::string& pathVariable);
