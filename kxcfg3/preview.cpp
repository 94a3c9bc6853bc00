#include "kxcfg3/preview.h"

#include "common/config.h"
#include "common/convert.h"
#include "common/melody.h"
#include "common/melodyfile.h"
#include "kxcfg3/box.h"
#include "kxcfg3/editbuffer.h"
#include "platform/screen.h"
#include "platform/tone.h"

namespace {

constexpr int headingRow = 23, tuneRow = 24, firstCol = 2;

// Column of tune character i (0-based); false when it lies beyond the screen.
bool tuneColumn(size_t i, int& col) {
    col = firstCol + static_cast<int>(i);
    return col <= screenCols();
}

void blankPreviewRows() {
    const int width = screenCols() - firstCol + 1;
    putText(firstCol, headingRow, std::string(static_cast<size_t>(width), ' '), attrBackground);
    putText(firstCol, tuneRow, std::string(static_cast<size_t>(width), ' '), attrBackground);
}

}  // namespace

PreviewTune previewTune(const std::string& text) {
    PreviewTune p;
    if (!text.empty() && text[0] == '!') {
        const int32_t n = TextToInt(text.substr(1, 5));
        MelodyTune m;
        if (n == 0) {
            const int k = randomTuneNumber(TextToInt(readMelody(0)));
            if (k > 0)
                m = readMelodyTune(k);
        } else if (n != notANumber) {
            m = readMelodyTune(n);
        }
        p.tune = m.tune;
        p.heading = "Playing tune" + m.title + "...";
    } else {
        p.tune = text;
        p.heading = "Playing melody \"" + text + "\"...";
    }
    if (p.tune.empty()) {
        p.tune = builtInTune;
        p.heading = "Playing melody \"" + p.tune + "\"...";
    }
    return p;
}

void markTuneStep(size_t first, size_t last) {
    int col = 0;
    for (size_t back = first >= 3 ? first - 3 : 0; back < first; back++)
        if (tuneColumn(back, col))
            paintAttr(col, tuneRow, 1, attrPreview);
    for (size_t i = first; i <= last; i++)
        if (tuneColumn(i, col))
            paintAttr(col, tuneRow, 1, attrPreviewNote);
}

void followYellEmulation() {
    cfg.emulateYellBug = editEntry(togglesScreen, yellBugItem).on;
    setOldTunePlayer(cfg.emulateYellBug);
}

void PreviewMelody(const std::string& text) {
    bool cursorWas = true;
    {
        ScreenLock lk(screenMutex());
        cursorWas = screenCursorShown();
        screenShowCursor(false);
    }
    followYellEmulation();
    PreviewTune p = previewTune(text);
    putText(firstCol, headingRow, p.heading, attrPreview);
    putText(firstCol, tuneRow, p.tune, attrPreview);
    // This program has no log window for the player's note about a missing sound
    // device, so the backend is chosen and its note taken here: the tune then
    // plays silently instead of the note being written over the screen.
    toneBackend();
    (void)toneTakeFallbackNotice();
    playTune(p.tune, markTuneStep);
    blankPreviewRows();
    ScreenLock lk(screenMutex());
    screenShowCursor(cursorWas);
}
