// Module YELL: the tune notation, the player and the melody file.
//
// A tune is read in steps: optional prefixes ("+" octave up, "#" sharp, "@" flat),
// then a note letter (lower case short, upper case long) or "p" (a pause). The player
// takes the prefixes only in the order + # @; the clean-up accepts any order and
// writes that one. Both stop after 40 steps unless the old player's behaviour is
// emulated (setOldTunePlayer), which had no step limit and no gaps between notes.
#include "common/melody.h"

#include <cerrno>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <random>

#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/startdir.h"
#include "common/texts.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/replace.h"
#include "platform/tone.h"

const char* const melodyMarkerLine = "; Have you added some tunes? Send this file to all of us!";

namespace {

// The old player's behaviour, from the configuration; set before any thread plays.
std::atomic<bool> oldTunePlayer{false};

constexpr const char* melodyFile = "melody.kx";
constexpr size_t tuneChars = 128;
constexpr int stepLimit = 40;
constexpr size_t lineChars = 255;
constexpr int defaultTextBase = 40000;

constexpr int shortNoteMs = 150;
constexpr int longNoteMs = 300;
constexpr int pauseMs = 75;
constexpr int gapAfterShortMs = 20;
constexpr int gapAfterOtherMs = 10;

// Hz for the octave factor 1, letters a..g; 0 where the accidental does not exist.
constexpr int naturalTable[7] = {440, 494, 262, 294, 330, 349, 393};
constexpr int sharpTable[7] = {466, 0, 277, 311, 0, 370, 415};
constexpr int flatTable[7] = {416, 467, 0, 277, 310, 0, 371};

std::mutex randomMtx;
std::function<int(int)> randomSource;

// Two threads of one program must not both read the old file and replace it, or
// the tune that one of them adds would be lost; other programs are kept apart by the
// replacement itself, which never shows a half-written file.
std::mutex writeMtx;

bool isNoteLetter(char c) { return (c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G'); }
int letterIndex(char c) { return (c >= 'a' ? c - 'a' : c - 'A'); }
bool isUpperNote(char c) { return c >= 'A' && c <= 'G'; }

std::string stripLeadingSpaces(const std::string& s) {
    size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}

std::string trimSpaces(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// --- player

// The key count when this thread's tune began. The console thread takes a key within
// microseconds of its arrival, long before the player's next look at the queue, so a
// press shows in the count even when the queue is empty again. (The tone layer's stop
// check is a plain function, hence the thread-local.)
thread_local unsigned tuneStartPresses = 0;

bool keyStopsTune() { return keyboardPeek() || keyboardPresses() != tuneStartPresses; }

// Sounds one step's note or pause; false when a key ended it.
bool playStep(std::string_view s, size_t& i, bool& shortStep, const TuneProgress& progress) {
    const size_t first = i;
    int factor = 2;
    const int* table = naturalTable;
    if (i < s.size() && s[i] == '+')
        factor = 4, i++;
    if (i < s.size() && s[i] == '#')
        table = sharpTable, i++;
    if (i < s.size() && s[i] == '@')
        table = flatTable, i++;
    shortStep = false;
    if (i >= s.size())
        return true;
    if (progress)
        progress(first, i);
    char ch = s[i];
    if (isNoteLetter(ch)) {
        shortStep = !isUpperNote(ch);
        int hz = table[letterIndex(ch)] * factor;
        if (hz == 0)
            return true;
        return toneBeep(hz, isUpperNote(ch) ? longNoteMs : shortNoteMs, keyStopsTune);
    }
    if (ch == 'p') {
        shortStep = true;
        return toneSilence(pauseMs, keyStopsTune);
    }
    return true;
}

// --- file lines

// Reads the whole file into lines without their CR LF, each cut to 255 characters.
// False on a read error.
bool readLines(FileHandle& h, std::vector<std::string>& lines) {
    std::string data;
    if (!h.readToEnd(data))
        return false;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        size_t next = end == std::string::npos ? data.size() : end + 1;
        if (end == std::string::npos)
            end = data.size();
        std::string line = data.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > lineChars)
            line.resize(lineChars);
        lines.push_back(std::move(line));
        pos = next;
    }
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

int randomBelow(int bound) {
    std::lock_guard<std::mutex> lk(randomMtx);
    if (randomSource)
        return randomSource(bound);
    static std::mt19937 gen = [] {
        LocalTime t = clockNow();
        std::seed_seq seq{static_cast<unsigned>(clockMillis()),
                          static_cast<unsigned>(t.second * 1000 + t.millis),
                          static_cast<unsigned>(t.hour * 60 + t.minute)};
        return std::mt19937(seq);
    }();
    return std::uniform_int_distribution<int>(0, bound - 1)(gen);
}

} // namespace

std::string normalizeTune(std::string_view tune) {
    std::string_view s = tune.substr(0, std::min(tune.size(), tuneChars));
    if (!s.empty() && s[0] == '!')
        return ScanDecimal(s.substr(1, 5)).ok ? std::string(s) : std::string();
    const bool emulate = oldTunePlayer;
    std::string out;
    int steps = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (!emulate && ++steps > stepLimit)
            break;
        bool high = false;
        const int* table = naturalTable;
        for (; i < s.size() && (s[i] == '+' || s[i] == '#' || s[i] == '@'); i++) {
            if (s[i] == '+')
                high = true;
            else
                table = s[i] == '#' ? sharpTable : flatTable;
        }
        if (i >= s.size())
            break;
        char ch = s[i];
        bool note = isNoteLetter(ch);
        if (note && high)
            out += '+';
        if (table != naturalTable) {
            if (note && table[letterIndex(ch)] != 0) {
                out += table == sharpTable ? '#' : '@';
                out += ch;
            }
        } else if (note || ch == 'p') {
            out += ch;
        }
    }
    return out;
}

void playTune(std::string_view tune, const TuneProgress& progress) {
    if (toneTakeFallbackNotice())
        logLineF(" `7No sound device; yell tunes play silently.");
    std::string_view s = tune.substr(0, std::min(tune.size(), tuneChars));
    const bool emulate = oldTunePlayer;
    tuneStartPresses = keyboardPresses();
    ToneTune session;
    int steps = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (!emulate)
            steps++;
        if (keyStopsTune() || steps > stepLimit)
            return;
        bool shortStep = false;
        if (!playStep(s, i, shortStep, progress))
            return;
        if (!emulate && !toneSilence(shortStep ? gapAfterShortMs : gapAfterOtherMs, keyStopsTune))
            return;
    }
}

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
    if (!readLines(h, lines)) {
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
    return {found, " " + trimSpaces(lastComment.empty() ? lastComment : lastComment.substr(1))};
}

std::string readMelody(int n) { return readMelodyTune(n).tune; }

void writeMelodyFile(const std::string& tune) {
    std::lock_guard<std::mutex> lk(writeMtx);
    const std::string path = resolveOwnFile(melodyFile);
    FileHandle in;
    FileError err = fileOpen(path, false, in);
    std::vector<std::string> lines;
    if (err == FileError::NotFound) {
        lines = defaultLines();
    } else if (err != FileError::None || !readLines(in, lines)) {
        // An existing file that cannot be read is left alone: writing the default
        // over it would lose the SysOp's tunes.
        logLineF(" `7" + readerMessages().cantOpen);
        return;
    } else {
        lines = rewrittenLines(lines, tune);
    }
    in.close();
    err = replaceFile(path, crlfLines(lines));
    if (err != FileError::None)
        reportWriteError(err);
}

std::string melodyDefaultLine(int index) { return textGet(defaultTextBase + index); }

int randomTuneNumber(int count) {
    if (count < 2)
        return 0;
    if (count == 2)
        return 1;
    return randomBelow(count - 2) + 1;
}

void melodySetRandomSource(std::function<int(int)> source) {
    std::lock_guard<std::mutex> lk(randomMtx);
    randomSource = std::move(source);
}

void setOldTunePlayer(bool on) { oldTunePlayer = on; }
