/*
 * Recognises colour codes in screen text and strips them, counts around them or cuts between them.
 * Stripping and counting run through walkColourText; the cut steps over codes itself, because they
 * must stay in the result.
 */
#include "common/colourtext.h"

int colourCodeAt(std::string_view text, size_t i) {
    if (i + 1 >= text.size() || text[i] != '`')
        return -1;
    char c = text[i + 1];
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string plainText(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    walkColourText(text, 0, [&](uint8_t c, uint8_t) { plain += static_cast<char>(c); });
    return plain;
}

int visibleLength(std::string_view text) {
    int n = 0;
    walkColourText(text, 0, [&](uint8_t, uint8_t) { n++; });
    return n;
}

std::string cutToColumns(std::string text, int width) {
    int visible = 0;
    size_t i = 0;
    while (i < text.size() && visible < width) {
        if (colourCodeAt(text, i) >= 0) {
            i += 2;
            continue;
        }
        visible++;
        i++;
    }
    // Codes behind the last character that fits go too: "ab`7" cut to 2 columns gives "ab".
    text.resize(i);
    if (!text.empty() && text.back() == '`')
        text.back() = ' ';
    return text;
}
