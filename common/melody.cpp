// Module YELL: the tune notation, its clean-up and the player.
//
// A tune is read in steps: optional prefixes ("+" octave up, "#" sharp, "@" flat),
// then a note letter (lower case short, upper case long) or "p" (a pause). The player
// takes the prefixes only in the order + # @; the clean-up accepts any order and
// writes that one. Both stop after 40 steps unless the old player's behaviour is
// emulated (setOldTunePlayer), which had no step limit and no gaps between notes.
#include "common/melody.h"

#include <atomic>
#include <mutex>
#include <random>

#include "common/console.h"
#include "common/convert.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/tone.h"
#include "platform/beforewait.h"

namespace {

// The old player's behaviour, from the configuration; set before any thread plays.
std::atomic<bool> oldTunePlayer{false};

constexpr size_t tuneChars = 128;
constexpr int stepLimit = 40;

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

bool isNoteLetter(char c) { return (c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G'); }
int letterIndex(char c) { return (c >= 'a' ? c - 'a' : c - 'A'); }
bool isUpperNote(char c) { return c >= 'A' && c <= 'G'; }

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

}  // namespace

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
    beforeWait();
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
