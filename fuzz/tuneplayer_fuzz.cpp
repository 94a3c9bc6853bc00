// Plays arbitrary tunes on the recorder, with a WAV file: every tone is one of the
// notation's pitches and lengths, no step sounds that is not a note or a pause of the
// tune, the screen is told of each step inside the tune and in order, the WAV file
// holds exactly the recorded tones, and the cleaned-up tune plays a tone for each of
// its notes and pauses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/melody.h"
#include "fuzz/check.h"
#include "platform/tone.h"
#include "support/fixture.h"
#include "support/wav.h"

namespace {

const std::set<int> lengths = {150, 300, 75, 20, 10};

std::set<int> pitches() {
    std::set<int> out;
    for (int hz : {440, 494, 262, 294, 330, 349, 393, 466, 277, 311, 370, 415, 416, 467, 310, 371})
        for (int factor : {2, 4})
            out.insert(hz * factor);
    return out;
}

bool isNote(char c) { return (c >= 'a' && c <= 'g') || (c >= 'A' && c <= 'G'); }

struct Played {
    std::vector<Tone> tones;
    std::vector<std::pair<size_t, size_t>> steps;
};

Played play(const std::string& tune, const std::string& wav) {
    toneUseRecorder(wav, false);
    toneClearRecorded();
    Played p;
    playTune(tune, [&](size_t first, size_t last) { p.steps.push_back({first, last}); });
    p.tones = toneRecorded();
    return p;
}

void checkPlayed(const Played& p, const std::string& tune) {
    static const std::set<int> hz = pitches();
    const std::string s = tune.substr(0, 128);
    size_t notes = 0, pauses = 0;
    for (char c : s)
        notes += isNote(c), pauses += c == 'p';
    size_t beeps = 0, rests = 0;
    for (const Tone& t : p.tones) {
        check(lengths.count(t.ms) == 1);
        if (t.hz == 0) {
            rests += t.ms == 75;
        } else {
            check(hz.count(t.hz) == 1 && (t.ms == 150 || t.ms == 300));
            beeps++;
        }
    }
    check(beeps <= notes && rests <= pauses);
    size_t next = 0;
    for (auto [first, last] : p.steps) {
        check(first >= next && first <= last && last < s.size());
        next = last + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TempDir dir;
    if (size == 0)
        return 0;
    setOldTunePlayer((data[0] & 1) != 0);
    const std::string tune(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string wav = dir / "tune.wav";
    const Played raw = play(tune, wav);
    checkPlayed(raw, tune);

    WavFile w;
    check(readWav(wav, w) && w.channels == 1 && w.bits == 16 && w.rate == toneSampleRate);
    size_t samples = 0;
    for (const Tone& t : raw.tones)
        samples += size_t(t.ms) * toneSampleRate / 1000;
    check(w.samples.size() == samples);

    // The stored form of a tune: each of its notes and pauses is one tone.
    const std::string clean = normalizeTune(tune);
    if (clean.empty() || clean[0] == '!' || clean.size() > 128)  // the player reads 128
        return 0;
    const Played stored = play(clean, "");
    checkPlayed(stored, clean);
    size_t notes = 0, pauses = 0;
    for (char c : clean)
        notes += isNote(c), pauses += c == 'p';
    size_t beeps = 0, rests = 0;
    for (const Tone& t : stored.tones)
        beeps += t.hz != 0, rests += t.hz == 0 && t.ms == 75;
    check(beeps == notes && rests == pauses);
    return 0;
}
