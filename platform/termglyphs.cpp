#include "platform/termglyphs.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <langinfo.h>

#include "platform/cp437.h"

// Last: curses.h defines macros with common names (move, clear, timeout).
#include <curses.h>

namespace {

GlyphFallback glyphFor[256];

bool localeHasGlyph(char32_t c) {
    char buf[MB_LEN_MAX];
    std::mbstate_t state{};
    return std::wcrtomb(buf, static_cast<wchar_t>(c), &state) != static_cast<size_t>(-1);
}

// The terminal's line-drawing set (terminfo acsc, pairs of letter and character)
// has this letter.
bool terminalHasAcs(char letter) {
    const char* acsc = tigetstr("acsc");
    if (acsc == nullptr || acsc == reinterpret_cast<const char*>(-1))
        return false;
    for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2)
        if (acsc[i] == letter)
            return true;
    return false;
}

}  // namespace

// In a locale without the line-drawing glyphs (Latin-1) ncurses would draw each as
// a blank, the bars' separators included.
void termGlyphsChoose() {
    const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (int b = 0; b < 256; b++) {
        glyphFor[b] = GlyphFallback{0, 0};
        if (utf8 || localeHasGlyph(cp437ToUnicode(static_cast<uint8_t>(b))))
            continue;
        GlyphFallback f = cp437GlyphFallback(static_cast<uint8_t>(b));
        if (f.acs != 0 && !terminalHasAcs(f.acs))
            f.acs = 0;
        glyphFor[b] = f;
    }
}

const GlyphFallback& termGlyphFor(uint8_t ch) { return glyphFor[ch]; }

std::string termInLocale(const std::string& utf8) {
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return utf8;
    std::string out;
    char buf[MB_LEN_MAX];
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        i += utf8Decode(utf8, i, c);
        std::mbstate_t state{};
        size_t n = std::wcrtomb(buf, static_cast<wchar_t>(c), &state);
        if (n != static_cast<size_t>(-1)) {
            out.append(buf, n);
            continue;
        }
        int b = unicodeToCp437(c);
        out += b < 0 ? '?' : cp437GlyphFallback(static_cast<uint8_t>(b)).ascii;
    }
    return out;
}
