// The robot's configuration load: kxcfg3.000, BBBS's configuration and the values
// derived from them, done once before any thread starts. Any fault refuses the
// start; the caller decides to stop.
#pragma once

#include <optional>
#include <string>

struct ConfigRefusal {
    std::string text;      // colour-coded lines, each ending in "\r\n"
    bool abnormal = true;  // followed by the abnormal-termination line
};

// Defaults, kxcfg3.000, bbbscfg4.000 and the robot node's bbbscfg4.NNN, the date
// names, the bulletin path, the enabled commands and the old player's setting.
[[nodiscard]] std::optional<ConfigRefusal> LoadConfig();
// LoadConfig, ending the program with the refusal's text when there is one.
void LoadConfigOrStop();
// After LoadConfig once the log is open (its errors go to the log): rewrites
// melody.kx, looks up a default yell of the form "!n" in it, and makes an empty
// default the built-in tune.
void LoadConfigMelodies();
