// The robot's name and version, as its screens, its log and its HELP answer show it,
// and as the programs' --version and the package take it (the build reads
// kxVersionNumber from this file, so the number is written here only).
#pragma once

#include <string>

#define KX_PRODUCT_NAME "Kestrix/2"
#define KX_VERSION_NUMBER "0.20t"

inline constexpr const char* productName = KX_PRODUCT_NAME;
inline constexpr const char* kxVersionNumber = KX_VERSION_NUMBER;
inline constexpr const char* versionBanner = KX_PRODUCT_NAME " v" KX_VERSION_NUMBER;
// The title line: the version and its release mark.
inline const std::string robotTitle = std::string(" ") + versionBanner + " `9<beta>";

// A program's --version text in the usual form: "NAME (Kestrix/2) 0.20t" and a newline.
inline std::string programVersionText(const char* program) {
    return std::string(program) + " (" + productName + ") " + kxVersionNumber + "\n";
}
