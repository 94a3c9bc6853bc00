/*
 * Moves text between strings and fixed-width byte fields, staying within the given width.
 */
#include "bbbs/bytes.h"

#include <cstring>

std::string getFixedText(const uint8_t* p, size_t width) {
    size_t n = 0;
    // A field filled completely has no NUL, so the width must end the scan too.
    while (n < width && p[n] != 0)
        n++;
    return std::string(reinterpret_cast<const char*>(p), n);
}

void putFixedText(uint8_t* p, size_t width, const std::string& text) {
    if (width == 0)
        return;
    std::memset(p, 0, width);
    size_t n = text.size() < width - 1 ? text.size() : width - 1;
    std::memcpy(p, text.data(), n);
}
