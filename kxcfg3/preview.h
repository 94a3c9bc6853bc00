// Playing the default-yell field's tune, with the tune shown on rows 23 and 24 and
// the note being played marked in white.
#pragma once

#include <cstddef>
#include <string>

// The tune that a field's text stands for, and the line that says what plays:
// "!n" is melody n of the melody file, "!0" a random one; anything else is a tune.
struct PreviewTune {
    std::string heading;
    std::string tune;
};
PreviewTune previewTune(const std::string& text);

void PreviewMelody(const std::string& text);

// The player (and Config) take the yell emulation as the toggles screen has it
// now, so that the preview plays as the robot would.
void followYellEmulation();

// Marks the step of the tune line made of characters first..last (0-based) and
// sets the three characters before it back, as the tune plays.
void markTuneStep(size_t first, size_t last);
