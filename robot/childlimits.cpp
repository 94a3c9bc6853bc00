#include "robot/childlimits.h"

#include "bbbs/textlines.h"
#include "common/convert.h"
#include "platform/asciitext.h"
#include "robot/external.h"

ChildLimits childLimitsIn(std::string_view content) {
    ChildLimits l;
    for (const TextLine& line : sectionLines(content, externalLineMax)) {
        if (line.section != "[limits]") continue;
        const size_t blank = line.text.find(' ');
        if (blank == std::string::npos) continue;
        const std::string word = lowerAscii(line.text.substr(0, blank));
        const int32_t v = TextToInt(trimControls(std::string_view(line.text).substr(blank + 1)));
        if (v == notANumber || v <= 0) continue;
        if (word == "unpack") l.unpackSeconds = v;
        else if (word == "scan") l.scanSeconds = v;
        else if (word == "event") l.eventSeconds = v;
        else if (word == "workdir") l.workDirBytes = static_cast<uint64_t>(v) << 20;
    }
    return l;
}

ChildLimits currentChildLimits() {
    std::string content;
    return readExternalConfig(content) ? childLimitsIn(content) : ChildLimits();
}
