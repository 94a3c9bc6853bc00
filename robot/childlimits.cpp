/*
 * Reads the limits as overrides of built-in defaults, so a missing or damaged setting still leaves
 * a limit in force.
 */
#include "robot/childlimits.h"

#include "common/convert.h"
#include "platform/asciitext.h"
#include "robot/external.h"
#include "robot/settings.h"

ChildLimits childLimitsIn(std::string_view content) {
    ChildLimits l;
    for (const Setting& s : settingsIn(content, "[limits]")) {
        const int32_t v = TextToInt(s.value);
        // Zero and negative numbers are passed over too: no setting can switch a limit off. When a
        // word is repeated, its last valid line wins.
        if (v == notANumber || v <= 0)
            continue;
        if (s.word == "unpack")
            l.unpackSeconds = v;
        else if (s.word == "scan")
            l.scanSeconds = v;
        else if (s.word == "event")
            l.eventSeconds = v;
        else if (s.word == "workdir")
            l.workDirBytes = static_cast<uint64_t>(v) << 20;
    }
    return l;
}

ChildLimits currentChildLimits() {
    std::string content;
    return readExternalConfig(content) ? childLimitsIn(content) : ChildLimits();
}
