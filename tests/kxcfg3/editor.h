// The configuration editor's tests: a fresh editor in a temporary start directory,
// keys queued as the SysOp would type them, and the headless screen.
#pragma once

#include <string>
#include <string_view>

#include "common/config.h"
#include "bbbs/tagged.h"
#include "common/startdir.h"
#include "kxcfg3/editbuffer.h"
#include "kxcfg3/menu.h"
#include "kxcfg3/rules.h"
#include "kxcfg3/titlebar.h"
#include "kxcfg3/waitkey.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/tone.h"
#include "support/fixture.h"

// Defaults loaded into the edit buffer, the start directory a fresh temporary one,
// no BBBS found, keys polled every millisecond, tones recorded and not waited for.
struct EditorTest {
    TempDir dir;
    FrozenClock clock{makeTime(2026, 12, 24, 10, 15, 0)};

    EditorTest() {
        screenInit(80, 25);
        setStartDirectory(dir.path());
        SetConfigDefaults();
        bbbs = BbbsValues{};
        setExpertMode(false);
        setBackgroundNote("");
        setTitleColour(4);
        rulesStart("", false);
        LoadEditBuffer();
        keyboardClear();
        keyWaitReset();
        keyWaitState().pollMs = 1;
        toneUseRecorder("", false);
        toneClearRecorded();
    }
    ~EditorTest() { keyboardClear(); }
};

// A BBBS configuration of `nodes` nodes with its text directory, in dir.
inline void writeBbbsConfig(const std::string& dir, int nodes, const std::string& textDir) {
    std::string bytes;
    WriteConfigItem(bytes, 36, EncodeWord16(nodes));
    WriteConfigItem(bytes, 278, textDir);
    writeBytes(dir + "bbbscfg4.000", bytes);
}

// Queues keys: named keys and the bytes of a UTF-8 text as code page 437.
inline void type(std::string_view utf8) {
    for (char c : utf8ToCp437(utf8))
        keyboardPush(static_cast<unsigned char>(c));
}
inline void press(int key, int times = 1) {
    for (int i = 0; i < times; i++)
        keyboardPush(key);
}

// A row of the headless screen as UTF-8, trailing blanks kept.
inline std::string rowUtf8(int row) { return cp437ToUtf8(screenRowText(row)); }
// width cells of a row from column col, as UTF-8.
inline std::string cellsUtf8(int row, int col, int width) {
    return cp437ToUtf8(
        screenRowText(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(width)));
}
inline uint8_t attrAt(int col, int row) { return screenCell(col, row).attr; }
