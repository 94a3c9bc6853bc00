// The characters of the charts' bars and frames in code page 437, and rows made of them.
#pragma once

#include <string>

inline const std::string full = "\xCD";  // ═
inline const std::string half = "\xC4";  // ─
inline const std::string vbar = "\xB3";  // │

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; k++)
        out += s;
    return out;
}
