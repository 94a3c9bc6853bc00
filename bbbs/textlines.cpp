/*
 * Cuts each line to maxLen before trimming it, so leading blanks count towards the limit, and
 * stamps each kept line with the latest header, its brackets included.
 */
#include "bbbs/textlines.h"

#include "platform/asciitext.h"
#include "platform/lines.h"

std::vector<TextLine> sectionLines(std::string_view text, size_t maxLen) {
    std::vector<TextLine> out;
    std::string section;
    for (std::string_view raw : textLines(text, LineEnd::Lf)) {
        std::string_view line = trimControls(raw.substr(0, maxLen));
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            section = lowerAscii(line);
            continue;
        }
        out.push_back({section, std::string(line)});
    }
    return out;
}
