// The PC speaker: tones of a frequency and a length that block their caller while
// they sound, and silences of exact lengths.
//
// Invariants:
//  1. Every call blocks for its duration (the recorder can be told not to, for tests);
//     a stop check, when given, is asked every few milliseconds and ends the call early.
//  2. One tone plays at a time in the process: calls from several threads, and whole
//     tunes inside a ToneTune, are serialised by one lock.
//  3. The backend is chosen once, at the first sound, from KX_SOUND or from the last
//     toneSetMode; "auto" never fails, it falls back to silence and says so once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ToneBackend {
    Silent,    // only waits
    Console,   // the tone ioctl of the Linux virtual console on fd 0
    Alsa,      // a square wave on the sound device
    Recorder,  // a list of tones in memory and, when a path is set, a WAV file
};

// A played tone, or a silence as hz 0.
struct Tone {
    int hz = 0;
    int ms = 0;
    bool operator==(const Tone&) const = default;
};

// Asked while a tone sounds; true ends it at once.
using ToneStop = bool (*)();

// Sounds hz for ms milliseconds; hz <= 0 is a silence. False when `stop` ended it early.
bool toneBeep(int hz, int ms, ToneStop stop = nullptr);
bool toneSilence(int ms, ToneStop stop = nullptr);

// Keeps the sound device open from its construction to its end, so that the notes of
// one tune follow each other without the device's opening time between them.
struct ToneTune {
    ToneTune();
    ~ToneTune();
    ToneTune(const ToneTune&) = delete;
    ToneTune& operator=(const ToneTune&) = delete;
};

// "auto", "device", "device:PCM" (an ALSA device name), "wav:PATH" or "off", as in
// KX_SOUND. False for any other text, which leaves the setting unchanged. The
// backend is chosen again at the next sound.
[[nodiscard]] bool toneSetMode(std::string_view mode);
// The backend that plays now (choosing it if that has not happened yet).
ToneBackend toneBackend();
// True once after the backend fell back to silence because no sound device could be
// used; the caller logs it, since this layer has no log of its own.
bool toneTakeFallbackNotice();

// Selects the recorder: tones go to the in-memory list and, when wavPath is not
// empty, to that WAV file (created anew now). Without realTime a call returns at once.
void toneUseRecorder(const std::string& wavPath, bool realTime);
std::vector<Tone> toneRecorded();
void toneClearRecorded();

// The WAV files the recorder writes: mono, 16-bit, this many samples a second; a
// tone is a square wave that starts on its high half, a silence is zero samples.
constexpr int toneSampleRate = 44100;
constexpr int toneAmplitude = 8000;

// The system's error alarm: the terminal bell through the screen and a short tone.
void alarmSound();
