// The robot's name and version, as its screens, its log and its HELP answer show it.
#pragma once

#include <string>

inline constexpr const char* versionBanner = "Kestrix/2 v0.20t";
// The title line: the version and its release mark.
inline const std::string robotTitle = std::string(" ") + versionBanner + " `9<beta>";
