#include "bbbs/controlmsg.h"

std::string bbbsColoursToAnsi(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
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
