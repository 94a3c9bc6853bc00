// Tunes in the one-line melody notation, the player, and the melody file melody.kx.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The old player's behaviour (no step limit, no gaps between notes) for both the
// clean-up and the player; off until the configuration turns it on.
void setOldTunePlayer(bool on);

// The canonical form of a tune (at most 40 steps, prefixes in the order + # @).
std::string normalizeTune(std::string_view tune);
// Told, before a step sounds, which characters of the tune make it (its prefixes
// and its note or pause letter, first..last), so that a screen can follow the tune.
using TuneProgress = std::function<void(size_t first, size_t last)>;
// Plays a tune on the tone layer; returns early when a key waits on the keyboard or
// is pressed while it plays (even when another thread takes that key at once).
void playTune(std::string_view tune, const TuneProgress& progress = {});
// A tune of melody.kx with its title: the comment line above it, after a blank
// (" Alarm"), or " " when the line above is no comment.
struct MelodyTune {
    std::string tune;
    std::string title;
};
// n >= 1: the n-th tune and its title; the tune is empty when there is no such tune
// (the title is then that of the file's end), both are empty when the file cannot
// be read. n = 0: the number of tunes as text in `tune`, no title.
MelodyTune readMelodyTune(int n);
// The tune part of readMelodyTune: the n-th tune, or the count for n = 0.
std::string readMelody(int n);
// Rewrites melody.kx in canonical form, adding `tune` when it is not empty;
// creates the default file when melody.kx is missing.
void writeMelodyFile(const std::string& tune);

// The comment line above which new tunes are inserted.
extern const char* const melodyMarkerLine;
// The lines of the default melody file, written when melody.kx is missing.
std::string melodyDefaultLine(int index);  // index 0..7
constexpr int melodyDefaultLineCount = 8;
// A random tune number for a melody file of `count` tunes: k + 1 for a uniform
// 0 <= k < count - 2 (the last two tunes are never chosen); 1 when count is 2;
// 0 (no tune) when count < 2.
int randomTuneNumber(int count);
// Tests: a source of whole numbers 0 <= r < bound in place of the clock-seeded
// generator; an empty function restores it.
void melodySetRandomSource(std::function<int(int bound)> source);
