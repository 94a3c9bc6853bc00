/*
 * Takes names out of login and logout notices and turns BBBS's colour codes into ANSI sequences.
 */
#include "bbbs/controlmsg.h"

namespace {

// Pascal's copy(): 1-based start, and nothing for a count below 1 or a start past
// the end.
std::string copyText(const std::string& s, long start, long count) {
    if (count < 1 || start < 1 || start > static_cast<long>(s.size()))
        return std::string();
    return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

}  // namespace

NoticeName noticeNameOf(const std::string& m) {
    size_t open = m.find('(');
    size_t close = m.find(')');
    if (open == std::string::npos)
        return {};
    // Positions are 1-based from here. With a three-byte prefix and "Al (Bo)", p is 7 and q is 10,
    // so the name is 2 bytes from 4 and the nick 2 bytes from 8. Without a ")" q is 0, and the
    // negative count gives an empty nick.
    long p = static_cast<long>(open) + 1;
    long q = close == std::string::npos ? 0 : static_cast<long>(close) + 1;
    return {copyText(m, 4, p - 5), copyText(m, p + 1, q - p - 1)};
}

std::string bbbsColoursToAnsi(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        // At the last byte, i + 1 equals the size, which compare accepts as an empty rest, so a
        // lone 0x03 is copied.
        if (text[i] == '\x03' && text.compare(i + 1, 2, "cu") == 0) {
            out += "\x1b[0;1m";
            i += 2;
        } else if (text[i] == '\x03' && text.compare(i + 1, 2, "cs") == 0) {
            out += "\x1b[1;33m";
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}
