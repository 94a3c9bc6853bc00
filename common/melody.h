// Tunes in the one-line melody notation, their clean-up, the player and the random
// choice of a tune; the melody file melody.kx is read and written in common/melodyfile.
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
// A random tune number for a melody file of `count` tunes: k + 1 for a uniform
// 0 <= k < count - 2 (the last two tunes are never chosen); 1 when count is 2;
// 0 (no tune) when count < 2.
int randomTuneNumber(int count);
// Tests: a source of whole numbers 0 <= r < bound in place of the clock-seeded
// generator; an empty function restores it.
void melodySetRandomSource(std::function<int(int bound)> source);
