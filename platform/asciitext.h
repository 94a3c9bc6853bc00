// Byte-wise text helpers that know only ASCII: the case of A-Z and the blanks and
// control characters around a text. Every other byte (code page 437's national
// letters among them) is left as it is.
#pragma once

#include <string>
#include <string_view>

// The letters A-Z lowered, every other byte as it is.
std::string lowerAscii(std::string_view s);
// Letters A-Z compared without regard to case, every other byte as it is.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Cuts every character with a code up to 32 off both ends.
std::string_view trimControls(std::string_view s);
// Cuts the spaces (only ' ', not tabs or other controls) off both ends.
std::string_view trimSpaces(std::string_view s);
// Cuts spaces and tabs, the blanks a text editor leaves, off both ends.
std::string_view trimBlanks(std::string_view s);
