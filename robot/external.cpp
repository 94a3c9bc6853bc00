#include "robot/external.h"

#include <algorithm>
#include <mutex>

#include "bbbs/textlines.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/startdir.h"
#include "common/texts.h"
#include "platform/asciitext.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/replace.h"

namespace {

// The first blank-ended word and the rest after its blanks.
std::pair<std::string_view, std::string_view> splitWord(std::string_view s) {
    size_t blank = s.find(' ');
    if (blank == std::string_view::npos)
        return {s, std::string_view()};
    return {s.substr(0, blank), trimControls(s.substr(blank + 1))};
}

// Why a line of a section whose lines have a form does not have it; empty when it
// has (or the section's lines have no form to check).
std::string lineProblem(const std::string& section, std::string_view text) {
    auto [first, rest] = splitWord(text);
    if (section == "[upscan.err]") {
        if (TextToInt(first) == notANumber || TextToInt(splitWord(rest).first) == notANumber)
            return "not an error level, an action and a text";
    } else if (section == "[limits]") {
        const std::string word = lowerAscii(first);
        if ((word != "unpack" && word != "scan" && word != "event" && word != "workdir") ||
            TextToInt(rest) == notANumber || TextToInt(rest) <= 0)
            return "not a known limit and a number above 0";
    } else if (section == "[yell]") {
        const std::string word = lowerAscii(first);
        const std::string value = lowerAscii(rest);
        const int32_t v = TextToInt(rest);
        const bool fits =
            word == "notify"        ? !rest.empty()
            : word == "notify-away" ? value == "yes" || value == "no" || value == "on" ||
                                          value == "off" || value == "1" || value == "0"
            : word == "cooldown"                                ? v != notANumber && v >= 0
            : word == "notify-rate" || word == "notify-seconds" ? v != notANumber && v > 0
                                                                : false;
        if (!fits)
            return "not a yell setting and its value";
    }
    return std::string();
}

// Every line that is skipped as invalid, with its number, once for each version of
// the file: the file is read with every upload, the SysOp is told only once.
void reportInvalidLines(const std::string& content) {
    static std::mutex mtx;
    static std::string reported;
    std::lock_guard<std::mutex> lk(mtx);
    if (content == reported)
        return;
    reported = content;
    std::string section;
    size_t pos = 0;
    for (int number = 1; pos < content.size(); number++) {
        size_t lf = content.find('\n', pos);
        if (lf == std::string::npos)
            lf = content.size();
        std::string_view line =
            std::string_view(content).substr(pos, std::min(lf - pos, externalLineMax));
        pos = lf + 1;
        line = trimControls(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            section = lowerAscii(line);
            continue;
        }
        if (std::string why = lineProblem(section, line); !why.empty())
            logLineF(" `4*** `fexternal.kx line " + IntToText(number) + " skipped: " + why +
                     " `4***");
    }
}

}  // namespace

std::string blanksForTabs(std::string text) {
    for (char& c : text)
        if (c == '\t')
            c = ' ';
    return text;
}

std::string externalConfigPath() { return resolveOwnFile("external.kx"); }

std::string defaultExternalConfig() {
    std::string out;
    for (int n = 0; n < externalTextCount; n++)
        out += textGet(externalFirstText + n) + "\r\n";
    return out;
}

ExternalWrite WriteDefaultExternalConfig() {
    // In one step: a robot stopped in the middle must not leave an empty file, which
    // every later start would take for the SysOp's own, with no scanner and no events.
    FileError err = createWholeFile(externalConfigPath(), defaultExternalConfig());
    if (err == FileError::Other)
        return ExternalWrite::Exists;
    return err == FileError::None ? ExternalWrite::Written : ExternalWrite::Failed;
}

bool readExternalConfig(std::string& content) {
    const std::string path = externalConfigPath();
    FileHandle h = OpenDataFile(path, "rt", Flavour::GiveUp);
    if (!h)
        return false;
    content.clear();
    if (h.readToEnd(content)) {
        // An editor's tab between the fields is a blank like any other.
        content = blanksForTabs(std::move(content));
        reportInvalidLines(content);
        return true;
    }
    logLineF(" `4*** `fCan't read \"" + logSafe(path) + "\" `4***");
    return false;
}

std::string scannerCommandIn(std::string_view content) {
    for (const TextLine& l : sectionLines(content, externalLineMax))
        if (l.section == "[upscan.cmd]")
            return l.text;
    return std::string();
}

std::string scanResultEntryIn(std::string_view content, int level) {
    if (level < 0)
        return std::string();
    for (const TextLine& l : sectionLines(content, externalLineMax)) {
        if (l.section != "[upscan.err]" || l.text.find(' ') == std::string::npos)
            continue;
        if (TextToInt(splitWord(l.text).first) == level)
            return l.text;
    }
    return std::string();
}

std::string ScannerCommand() {
    std::string content;
    return readExternalConfig(content) ? scannerCommandIn(content) : std::string();
}

std::string ScanResultEntry(int level) {
    std::string content;
    if (!readExternalConfig(content))
        return std::string();
    // The entry's text goes to the uploader; the scanner's command line is used as
    // it stands, whatever the file's encoding.
    return externalTextToCp437(content, scanResultEntryIn(content, level));
}

std::string externalTextToCp437(std::string_view content, std::string text) {
    return sysopTextIsUtf8(content) ? sysopUtf8ToCp437(text) : text;
}

ScanAction scanEntryFields(std::string_view entry) {
    auto [err, rest] = splitWord(trimControls(entry));
    (void)err;
    auto [action, description] = splitWord(rest);
    ScanAction a;
    int32_t v = TextToInt(action);
    // "1 2 Virus found" gives action 2 and "Virus found"; "1 x Virus found" gives 255.
    a.action = v == notANumber ? 255 : static_cast<int>(v);
    a.description = std::string(description);
    return a;
}
