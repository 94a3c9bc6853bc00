#include "robot/external.h"

#include "bbbs/textlines.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/startdir.h"
#include "common/texts.h"
#include "platform/asciitext.h"
#include "platform/files.h"
#include "platform/replace.h"

namespace {

// The first blank-ended word and the rest after its blanks.
std::pair<std::string_view, std::string_view> splitWord(std::string_view s) {
    size_t blank = s.find(' ');
    if (blank == std::string_view::npos) return {s, std::string_view()};
    return {s.substr(0, blank), trimControls(s.substr(blank + 1))};
}

} // namespace

std::string externalConfigPath() { return resolveOwnFile("external.kx"); }

std::string defaultExternalConfig() {
    std::string out;
    for (int n = 0; n < externalTextCount; n++) out += textGet(externalFirstText + n) + "\r\n";
    return out;
}

ExternalWrite WriteDefaultExternalConfig() {
    // In one step: a robot stopped in the middle must not leave an empty file, which
    // every later start would take for the SysOp's own, with no scanner and no events.
    FileError err = createWholeFile(externalConfigPath(), defaultExternalConfig());
    if (err == FileError::Other) return ExternalWrite::Exists;
    return err == FileError::None ? ExternalWrite::Written : ExternalWrite::Failed;
}

bool readExternalConfig(std::string& content) {
    const std::string path = externalConfigPath();
    FileHandle h = OpenDataFile(path, "rt", Flavour::GiveUp);
    if (!h) return false;
    content.clear();
    if (h.readToEnd(content)) return true;
    logLineF(" `4*** `fCan't read \"" + logSafe(path) + "\" `4***");
    return false;
}

std::string scannerCommandIn(std::string_view content) {
    for (const TextLine& l : sectionLines(content, externalLineMax))
        if (l.section == "[upscan.cmd]") return l.text;
    return std::string();
}

std::string scanResultEntryIn(std::string_view content, int level) {
    if (level < 0) return std::string();
    for (const TextLine& l : sectionLines(content, externalLineMax)) {
        if (l.section != "[upscan.err]" || l.text.find(' ') == std::string::npos) continue;
        if (TextToInt(splitWord(l.text).first) == level) return l.text;
    }
    return std::string();
}

std::string ScannerCommand() {
    std::string content;
    return readExternalConfig(content) ? scannerCommandIn(content) : std::string();
}

std::string ScanResultEntry(int level) {
    std::string content;
    return readExternalConfig(content) ? scanResultEntryIn(content, level) : std::string();
}

ScanAction scanEntryFields(std::string_view entry) {
    auto [err, rest] = splitWord(trimControls(entry));
    (void)err;
    auto [action, description] = splitWord(rest);
    ScanAction a;
    int32_t v = TextToInt(action);
    a.action = v == notANumber ? 255 : static_cast<int>(v);
    a.description = std::string(description);
    return a;
}
