#include "common/melodyfile.h"

#include <mutex>
#include <vector>

#include "common/console.h"
#include "common/datafile.h"
#include "common/melody.h"
#include "common/startdir.h"
#include "common/texts.h"
#include "platform/asciitext.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/lines.h"
#include "platform/replace.h"

const char* const melodyMarkerLine = "; Have you added some tunes? Send this file to all of us!";

namespace {

constexpr const char* melodyFile = "melody.kx";
constexpr size_t lineChars = 255;
constexpr int defaultTextBase = 40000;

// Two threads of one program must not both read the old file and replace it, or
// the tune that one of them adds would be lost; other programs are kept apart by the
// replacement itself, which never shows a half-written file.
std::mutex writeMtx;

std::string stripLeadingSpaces(const std::string& s) {
    size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}

// Reads the whole file into lines without their CR LF, each cut to 255 characters;
// `data` gets the file's bytes as they are. False on a read error.
bool readLines(FileHandle& h, std::vector<std::string>& lines, std::string& data) {
    if (!h.readToEnd(data))
        return false;
    for (std::string_view line : textLines(data, LineEnd::CrLf, lineChars))
        lines.emplace_back(line);
    return true;
}

std::string crlfLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\r\n";
    return out;
}

bool isCommentOrEmpty(const std::string& line) { return line.empty() || line[0] == ';'; }

std::string savedMelodyLine(int k) { return "; " + std::to_string(k) + ": saved melody"; }

// The lines of the rewritten file: every tune in canonical form, the new tune (if
// any) just above the marker line or, without one, at the end.
std::vector<std::string> rewrittenLines(const std::vector<std::string>& in, std::string tune) {
    std::vector<std::string> out;
    int k = 1;
    for (const std::string& raw : in) {
        std::string line = stripLeadingSpaces(raw);
        if (!isCommentOrEmpty(line)) {
            k++;
            out.push_back(normalizeTune(line));
            continue;
        }
        if (line == melodyMarkerLine && !tune.empty()) {
            out.push_back(savedMelodyLine(k));
            out.push_back(normalizeTune(tune));
            out.push_back(";");
            tune.clear();
        }
        out.push_back(line);
    }
    if (!tune.empty()) {
        out.push_back(";");
        out.push_back(savedMelodyLine(k));
        out.push_back(normalizeTune(tune));
    }
    return out;
}

std::vector<std::string> defaultLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < melodyDefaultLineCount; i++)
        lines.push_back(melodyDefaultLine(i));
    return lines;
}

void reportWriteError(FileError e) {
    logLineF(" `4*** `fCan't write \"" + std::string(melodyFile) + "\": " + fileErrorName(e) +
             " at YELL://writemelody `4***");
}

OpenMessages readerMessages() {
    OpenMessages m;
    m.cantOpen = "Can't open \"melody.kx\" for \"rt\".";
    m.sectorNotFound = "General failure while reading \"melody.kx\".";
    m.generalFailure = m.sectorNotFound;
    return m;
}

}  // namespace

MelodyTune readMelodyTune(int n) {
    const std::string path = resolveOwnFile(melodyFile);
    if (!fileExists(path)) {
        writeMelodyFile("");
        clockSleepMs(100);
    }
    FileHandle h = OpenDataFile(path, "rt", Flavour::GiveUp, false, readerMessages());
    if (!h)
        return {};
    std::vector<std::string> lines;
    std::string data;
    if (!readLines(h, lines, data)) {
        logLineF(" `7" + readerMessages().generalFailure);
        return {};
    }
    h.close();
    int count = 0;
    std::string lastComment, found;
    for (const std::string& raw : lines) {
        std::string line = stripLeadingSpaces(raw);
        if (isCommentOrEmpty(line)) {
            lastComment = line;
            continue;
        }
        if (++count == n) {
            found = line;
            break;
        }
        lastComment.clear();
    }
    if (n == 0)
        return {std::to_string(count), {}};
    return {found, " " + std::string(trimSpaces(lastComment.empty() ? lastComment
                                                                    : lastComment.substr(1)))};
}

std::string readMelody(int n) { return readMelodyTune(n).tune; }

void writeMelodyFile(const std::string& tune) {
    std::lock_guard<std::mutex> lk(writeMtx);
    const std::string path = resolveOwnFile(melodyFile);
    FileHandle in;
    FileError err = fileOpen(path, false, in);
    std::vector<std::string> lines;
    std::string onDisk;
    if (err == FileError::NotFound) {
        lines = defaultLines();
    } else if (err != FileError::None || !readLines(in, lines, onDisk)) {
        // An existing file that cannot be read is left alone: writing the default
        // over it would lose the SysOp's tunes.
        logLineF(" `7" + readerMessages().cantOpen);
        return;
    } else {
        lines = rewrittenLines(lines, tune);
    }
    in.close();
    // A file already in canonical form is left as it is: every start runs it through
    // here, and a rewrite of the same bytes would cost a temporary file, two syncs
    // and a new modification time for nothing.
    const std::string text = crlfLines(lines);
    if (err == FileError::None && text == onDisk)
        return;
    err = replaceFile(path, text);
    if (err != FileError::None)
        reportWriteError(err);
}

std::string melodyDefaultLine(int index) { return textGet(defaultTextBase + index); }
