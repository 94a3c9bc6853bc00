/*
 * Converts text between code page 437 and UTF-8 with one glyph table, read directly one way and
 * through a map built from it the other way. The functions that read UTF-8 by character step
 * through it by the length utf8Decode returns, which is at least 1 even for a bad byte, so their
 * loops end on any input. Where the encoding is not known, validUtf8 judges the whole text first,
 * and bytes that fail it are kept as they are. Two conversions to CP437 differ in strictness:
 * utf8ToCp437 may yield control codes from glyphs, utf8ToShownCp437 puts "?" there.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

// What a PC screen shows for each byte: the control codes and 0x7F are glyphs too
// (0x00 shows as a blank), which is why this table is ours and not iconv's.
constexpr std::array<char32_t, 256> glyph = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Built on the first call and only read afterwards; the language makes the initialisation of a
// local static safe when several threads arrive at once.
const std::unordered_map<char32_t, uint8_t>& reverseMap() {
    static const std::unordered_map<char32_t, uint8_t> m = [] {
        std::unordered_map<char32_t, uint8_t> r;
        // Byte 0 is left out because it shows as a blank too: going down to 0, the loop would end
        // by mapping U+0020 to 0 instead of 32.
        for (int i = 255; i >= 1; i--)
            r[glyph[i]] = static_cast<uint8_t>(i);
        r[0x00A0] = 0xFF;
        return r;
    }();
    return m;
}

}  // namespace

// The first byte carries the length in its top bits and each further byte six bits of the value:
// U+2500 becomes E2 94 80. The code point is not checked here, so the caller must pass a real
// character.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t cp437ToUnicode(uint8_t b) { return glyph[b]; }

// The result may be a control code, since the map holds the glyphs of 1 to 31 and 0x7F: U+263A
// gives 1. The ASCII controls and DEL themselves are no glyphs and give -1.
int unicodeToCp437(char32_t c) {
    if (c < 0x80 && c >= 0x20 && c != 0x7F)
        return static_cast<int>(c);
    auto& m = reverseMap();
    auto it = m.find(c);
    return it == m.end() ? -1 : it->second;
}

std::string cp437ToUtf8(std::string_view bytes, bool keepControls) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (keepControls && (b == '\r' || b == '\n' || b == '\t' || b == 27))
            out += static_cast<char>(b);
        else
            appendUtf8(out, glyph[b]);
    }
    return out;
}

// Needs pos < s.size(). Every failure returns 1, so the caller tries again at the very next byte
// and a broken sequence does not swallow a good character after it.
size_t utf8Decode(std::string_view s, size_t pos, char32_t& cp) {
    unsigned char b = s[pos];
    // 0 marks a byte that cannot lead: a continuation byte (80 to BF) or one from F8 on.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || pos + len > s.size()) {
        cp = 0xFFFD;
        return 1;
    }
    // The mask keeps the lead's value bits: for three bytes 0xFF >> 4 = 0x0F, so E2 94 80 starts
    // as 2, grows to 0x94 and ends as 0x2500.
    cp = len == 1 ? b : b & (0xFF >> (len + 1));
    for (int i = 1; i < len; i++) {
        unsigned char c = s[pos + i];
        if ((c & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms would smuggle a NUL or a control byte past the checks of the
    // plain ASCII form; surrogates and values above U+10FFFF are no characters.
    static constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    // C1 81 would decode to 0x41, a second spelling of "A"; it lies below least[2] = 0x80 and is
    // refused.
    if (cp < least[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        cp = 0xFFFD;
        return 1;
    }
    return len;
}

std::string utf8ToCp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        i += utf8Decode(text, i, cp);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        }
        int b = unicodeToCp437(cp);
        // A bad byte arrives as U+FFFD, which has no CP437 form, so each one leaves its own "?".
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

bool validUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const size_t len = utf8Decode(bytes, i, cp);
        // A length of 1 for a byte from 0x80 on can only mean failure. Testing cp for U+FFFD
        // instead would refuse a text that properly holds that character in its three bytes.
        if (len == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
        i += len;
    }
    return true;
}

bool sysopTextIsUtf8(std::string_view bytes) {
    const bool wide = std::any_of(bytes.begin(), bytes.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    return wide && validUtf8(bytes);
}

size_t utf8OpenTail(std::string_view bytes) {
    // A sequence is at most four bytes: its lead byte is among the last three.
    for (size_t back = 1; back <= 3 && back <= bytes.size(); back++) {
        const unsigned char b = bytes[bytes.size() - back];
        if ((b & 0xC0) == 0x80)
            continue;  // a continuation byte: the lead lies further back
        const size_t len = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // A tail of E2 94 stops at back = 2 with len 3, so 2 bytes are open; with 80 after them
        // back is 3 and nothing is.
        return len > back ? back : 0;
    }
    // Three continuation bytes in a row either close a four-byte sequence or are broken; neither
    // waits for more.
    return 0;
}

namespace {

// UTF-8 to CP437 where the bytes go to a caller's terminal: a character whose CP437
// byte would be a control code (the smileys and arrows CP437 shows for them, DEL)
// becomes "?", and so does one without a CP437 form; ASCII controls stay only with
// keepAsciiControls (a text's own line ends and tabs).
std::string utf8ToShownCp437(std::string_view text, bool keepAsciiControls) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        i += utf8Decode(text, i, cp);
        if (cp < 0x80 && keepAsciiControls) {
            out += static_cast<char>(cp);
            continue;
        }
        const int b = unicodeToCp437(cp);
        // The -1 of a missing form fails both tests. Beyond ASCII the byte must be 0x80 or higher:
        // U+00E9 passes as 0x82, while U+2302 would become 0x7F and is replaced.
        const bool shown = cp < 0x80 ? b >= 0x20 && b != 0x7F : b >= 0x80;
        out += shown ? static_cast<char>(b) : '?';
    }
    return out;
}

}  // namespace

std::string sysopUtf8ToCp437(std::string_view text) { return utf8ToShownCp437(text, true); }

std::string fileNameToCp437(std::string_view name) {
    if (!validUtf8(name))
        return std::string(name);
    // A line feed or ESC in a name becomes "?" too, so a name cannot break the line it is shown
    // on.
    return utf8ToShownCp437(name, false);
}

std::string sysopTextToCp437(std::string_view bytes) {
    return sysopTextIsUtf8(bytes) ? sysopUtf8ToCp437(bytes) : std::string(bytes);
}

size_t lastCharacterStart(std::string_view text) {
    if (text.empty())
        return 0;
    if (!validUtf8(text))
        return text.size() - 1;
    // Stepping back over continuation bytes is sound only because the text was found valid: in 61
    // C3 A9 it goes from 2 to 1, the lead of the last character.
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        start--;
    return start;
}
