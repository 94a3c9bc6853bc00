/*
 * Splits each line of one named section at its first blank into a lower-case word and a trimmed
 * value.
 */
#include "robot/settings.h"

#include "bbbs/textlines.h"
#include "platform/asciitext.h"
#include "robot/external.h"

std::vector<Setting> settingsIn(std::string_view content, std::string_view section) {
    std::vector<Setting> out;
    for (const TextLine& line : sectionLines(content, externalLineMax)) {
        if (line.section != section)
            continue;
        // Without a blank this is npos: substr then takes the whole line as the word, and the
        // value stays empty.
        const size_t blank = line.text.find(' ');
        Setting s;
        s.word = lowerAscii(std::string_view(line.text).substr(0, blank));
        if (blank != std::string::npos)
            s.value = std::string(trimControls(std::string_view(line.text).substr(blank + 1)));
        out.push_back(std::move(s));
    }
    return out;
}
