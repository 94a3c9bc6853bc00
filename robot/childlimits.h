// The limits of the robot's waited-for children, from the "[limits]" section of
// external.kx: how long an unpacker, the virus scanner and an event's program may
// run, and how much an unpacker may put into the work directory. A reader of the
// file that does not know the section passes over it.
//
//   [limits]
//   unpack 300      seconds
//   scan 900        seconds
//   event 300       seconds
//   workdir 4096    megabytes
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ChildLimits {
    int unpackSeconds = 300;
    int scanSeconds = 900;
    int eventSeconds = 300;
    uint64_t workDirBytes = 4096ull << 20;
};

// The section's lines over the defaults; a line that is not a known word and a
// positive number leaves its default.
ChildLimits childLimitsIn(std::string_view content);
// The same over external.kx itself; the defaults when it cannot be read.
ChildLimits currentChildLimits();
