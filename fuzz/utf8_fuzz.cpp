// Feeds arbitrary bytes to the UTF-8 decoder and the code-page conversions: every
// step moves on by one to four bytes inside the input and yields a valid code point,
// the conversion to code page 437 never grows the text, and code page 437 bytes come
// back from their UTF-8 form as the screen shows them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "platform/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view s(reinterpret_cast<const char*>(data), size);
    for (size_t pos = 0; pos < s.size();) {
        char32_t cp = 0;
        size_t n = utf8Decode(s, pos, cp);
        check(n >= 1 && n <= 4 && pos + n <= s.size());
        check(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF));
        pos += n;
    }
    check(utf8ToCp437(s).size() <= s.size());
    // The screen shows NUL as a blank, so it comes back as one.
    std::string shown(s);
    for (char& c : shown)
        if (c == '\0')
            c = ' ';
    check(utf8ToCp437(cp437ToUtf8(s)) == shown);
    return 0;
}
