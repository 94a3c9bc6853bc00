/*
 * Byte-wise helpers with no state and no locale. The trims return views into the caller's bytes,
 * so the result lives only as long as that text does.
 */
#include "platform/asciitext.h"

namespace {
// Bytes from 0x80 on fall outside A-Z whether char is signed or not.
char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
}  // namespace

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = lowerChar(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lowerChar(a[i]) != lowerChar(b[i]))
            return false;
    return true;
}

std::string_view trimControls(std::string_view s) {
    // Without the cast a signed char would make bytes from 0x80 on negative, and national letters
    // would be cut off as controls.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32)
        s.remove_suffix(1);
    return s;
}

std::string_view trimSpaces(std::string_view s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string_view::npos)
        return {};
    // "  ab " gives a = 2 and a last position of 3, so the length is 3 - 2 + 1 = 2.
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

std::string_view trimBlanks(std::string_view s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string_view::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}
