/*
 * Splits text into trimmed lines, each tagged with the section it stands in, and supplies the
 * ASCII-only trimming and case helpers for that.
 */
#include "bbbs/textlines.h"

namespace {
char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
} // namespace

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerChar(c);
    return out;
}

// The casts to unsigned matter: where char is signed, bytes above 127 would compare as negative
// and be cut off.
std::string_view trimControls(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lowerChar(a[i]) != lowerChar(b[i])) return false;
    return true;
}

std::vector<TextLine> sectionLines(std::string_view text, size_t maxLen) {
    std::vector<TextLine> out;
    std::string section;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view raw = text.substr(0, lf);
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        // The cut comes before the trim, so leading blanks count towards maxLen. The trim also
        // removes the CR of a CR LF.
        std::string_view line = trimControls(raw.substr(0, maxLen));
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // The brackets stay in the name: "[ZIP]" is stored as "[zip]".
            section = lowerAscii(line);
            continue;
        }
        out.push_back({section, std::string(line)});
    }
    return out;
}
