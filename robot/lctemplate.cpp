/*
 * Turns the template text into the four line lists that composeBulletin expands. readLcTemplate
 * first writes the default lines if the file is missing, then reads, converts and cuts the text;
 * parseLcTemplate sorts the resulting lines by the tag they follow. The message helpers at the end
 * also serve the data file in lastcallers.cpp, so both files report faults in the same words.
 */
#include "robot/lctemplate.h"

#include <cerrno>

#include "common/convert.h"
#include "common/startdir.h"
#include "common/texts.h"
#include "platform/asciitext.h"
#include "platform/cp437.h"
#include "platform/lines.h"
#include "platform/replace.h"
#include "robot/template.h"

namespace {

constexpr const char* templateName = "ambrolc.frm";
constexpr int defaultTemplateFirst = 60000, defaultTemplateLast = 60008;
constexpr size_t sectionLinesMax = 10;

enum Section { None = 0, Header = 1, Online = 2, Offline = 3, Footer = 4 };

// The tag must be the line's whole content, in any case; None marks an ordinary line. [header_end]
// opens the footer as well as ending the header.
Section sectionTag(const std::string& line) {
    const std::string tag = lowerAscii(trimSpaces(line));
    if (tag == "[header_begin]")
        return Header;
    if (tag == "[user_on]")
        return Online;
    if (tag == "[user_off]")
        return Offline;
    if (tag == "[header_end]")
        return Footer;
    return None;
}

// The lines of one section that are written.
std::vector<std::string> sectionLines(const std::vector<std::string>& lines, Section wanted) {
    std::vector<std::string> out;
    Section section = None;
    for (const std::string& line : lines) {
        // A tag switches the section until the next one, so tags may come in any order and a
        // repeated tag adds to the same list.
        if (Section tag = sectionTag(line); tag != None) {
            section = tag;
            continue;
        }
        if (section != wanted || line.empty())
            continue;
        // The limit counts lines kept across repeated tags: of twelve non-empty [user_on] lines
        // the first ten stay.
        if ((wanted == Online || wanted == Offline) && out.size() >= sectionLinesMax)
            continue;
        out.push_back(line);
    }
    return out;
}

}  // namespace

std::string lcTemplatePath() { return resolveOwnFile(templateName); }

std::vector<std::string> defaultLcTemplate() {
    std::vector<std::string> lines;
    for (int n = defaultTemplateFirst; n <= defaultTemplateLast; n++)
        lines.push_back(textGet(n));
    return lines;
}

std::vector<std::string> lcTemplateLines(const std::string& text) {
    std::vector<std::string> out;
    for (std::string_view line : textLines(text, LineEnd::CrLf, templateLineMax))
        out.emplace_back(line);
    return out;
}

// Conversion comes before cutting, so templateLineMax applies to CP437 text, where a character
// takes one byte, not to longer UTF-8 sequences.
bool readLcTemplate(std::vector<std::string>& lines) {
    const std::string path = lcTemplatePath();
    if (!fileExists(path)) {
        std::string text;
        for (const std::string& line : defaultLcTemplate())
            text += line + "\r\n";
        if (replaceFile(path, text) != FileError::None) {
            lcTransferFault(templateName, false, errno);
            return false;
        }
    }
    FileHandle h =
        OpenDataFile(path, "rb", Flavour::Fatal, false, lcFileMessages(templateName, "rb"));
    if (!h)
        return false;
    std::string text;
    if (!h.readToEnd(text)) {
        lcTransferFault(templateName, true, errno);
        return false;
    }
    // A template saved by a Linux editor is UTF-8; the bulletin is the board's CP437.
    lines = lcTemplateLines(sysopTextToCp437(text));
    return true;
}

LcTemplate parseLcTemplate(const std::vector<std::string>& lines) {
    // The order must match LcTemplate's fields: all four have the same type, so a swap would still
    // compile.
    return {sectionLines(lines, Header), sectionLines(lines, Online), sectionLines(lines, Offline),
            sectionLines(lines, Footer)};
}

OpenMessages lcFileMessages(const char* name, const char* mode) {
    const bool reading = mode[0] == 'r';
    OpenMessages m;
    m.cantOpen = std::string("Can't open \"") + name + "\" for \"" + mode + "\".";
    m.sectorNotFound = std::string("Sector not found while ") + (reading ? "reading" : "writing") +
                       " \"" + name + "\".";
    m.generalFailure = std::string("General failure while ") + (reading ? "reading" : "writing") +
                       " \"" + name + "\".";
    return m;
}

// Callers pass errno as it stood at the failure, saved before any cleanup call can change it,
// because only ENOSPC is reported as a full disk.
void lcTransferFault(const char* name, bool reading, int err) {
    const char* mode = reading ? "rb" : "wb";
    OpenMessages m;
    m.cantOpen = lcFileMessages(name, mode).generalFailure;
    reportOpenError(err == ENOSPC ? FileError::DiskFull : FileError::IoError, name, mode,
                    Flavour::Fatal, m);
}
