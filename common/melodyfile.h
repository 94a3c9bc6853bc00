// The melody file melody.kx: a tune a line, ";" comment lines between them (the
// comment just above a tune is its title). Rewriting it puts every tune in its
// canonical form (common/melody) and adds a new tune above the marker line.
#pragma once

#include <string>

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
