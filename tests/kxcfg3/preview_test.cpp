// The default-yell field's preview: which tune a text stands for, the two lines
// it shows, the note marked as it plays, and F2 adding a tune to the melody file.
#include <gtest/gtest.h>

#include <thread>

#include "common/melody.h"
#include "common/melodyfile.h"
#include "kxcfg3/box.h"
#include "kxcfg3/fieldedit.h"
#include "kxcfg3/layout.h"
#include "kxcfg3/preview.h"
#include "editor.h"

namespace {

struct PreviewTest : EditorTest {
    PreviewTest() {
        writeBytes(dir / "melody.kx",
                   "; tunes\r\n;\r\n; Up the scale\r\ncdefg\r\n; Down again\r\ngfedc\r\n"
                   "; Long one\r\nCDE\r\n; Last\r\nab\r\n");
        melodySetRandomSource([](int) { return 1; });
    }
    ~PreviewTest() { melodySetRandomSource({}); }
};

TEST(PreviewTune, TextsStandForTunes) {
    PreviewTest t;
    struct Case {
        std::string text, heading, tune;
    };
    const std::string builtIn = builtInTune;
    const std::vector<Case> cases = {
        {"!2", "Playing tune Down again...", "gfedc"},
        {"!0", "Playing tune Down again...", "gfedc"},  // random k = 1: tune 2
        {"ceg", "Playing melody \"ceg\"...", "ceg"},
        {"", "Playing melody \"" + builtIn + "\"...", builtIn},
        {"!9", "Playing melody \"" + builtIn + "\"...", builtIn},  // no such tune
        {"!", "Playing melody \"" + builtIn + "\"...", builtIn},
    };
    for (const Case& c : cases) {
        PreviewTune p = previewTune(c.text);
        EXPECT_EQ(p.heading, c.heading) << c.text;
        EXPECT_EQ(p.tune, c.tune) << c.text;
    }
}

TEST(PreviewMelody, PlaysTheTuneAndBlanksItsLinesAfterwards) {
    PreviewTest t;
    OpenScreen(advancedScreen);
    ASSERT_TRUE(screenCursorShown());
    PreviewMelody("!1");
    EXPECT_EQ(toneRecorded().size(), 10u);  // five notes, each with its gap
    EXPECT_EQ(toneRecorded()[0].hz, 262 * 2);
    EXPECT_EQ(cellsUtf8(23, 1, 80), std::string(80, ' '));
    EXPECT_EQ(cellsUtf8(24, 1, 80), std::string(80, ' '));
    EXPECT_EQ(attrAt(2, 24), 0x37);
    EXPECT_TRUE(screenCursorShown());
}

TEST(PreviewMelody, TheNoteBeingPlayedIsMarkedInTheTuneLine) {
    PreviewTest t;
    putText(2, 24, "+C#dep", attrPreview);
    markTuneStep(0, 1);  // "+C"
    EXPECT_EQ(attrAt(2, 24), 0x3F);
    EXPECT_EQ(attrAt(3, 24), 0x3F);
    EXPECT_EQ(attrAt(4, 24), 0x30);
    markTuneStep(2, 3);  // "#d": the three before it back to black
    EXPECT_EQ(attrAt(2, 24), 0x30);
    EXPECT_EQ(attrAt(3, 24), 0x30);
    EXPECT_EQ(attrAt(4, 24), 0x3F);
    EXPECT_EQ(attrAt(5, 24), 0x3F);
    markTuneStep(4, 4);
    EXPECT_EQ(attrAt(4, 24), 0x30);
    EXPECT_EQ(attrAt(5, 24), 0x30);
    EXPECT_EQ(attrAt(6, 24), 0x3F);
}

TEST(PreviewMelody, EnterInTheYellFieldPlaysAndStaysAndF2SavesATune) {
    PreviewTest t;
    const FieldSpec& yell = screenSpec(advancedScreen, false).fields.at(3);
    OpenScreen(advancedScreen);
    press(keyEnter);
    // A key waiting would stop the tune, so the next keys come once it has played.
    std::thread later([] {
        for (int i = 0; i < 500 && toneRecorded().size() < 6; i++)
            clockSleepMs(2);
        press(keyF2);
        press(keyTab);
    });
    EXPECT_EQ(EditText(yell, "ceg"), "ceg");
    later.join();
    EXPECT_EQ(lastKeyWord(), KeyWord::Tab);
    EXPECT_EQ(toneRecorded().size(), 6u);
    std::string file = readBytes(t.dir / "melody.kx");
    EXPECT_NE(file.find("\r\nceg\r\n"), std::string::npos) << file;
    EXPECT_EQ(readMelody(0), "5");

    // F2 on a melody number adds nothing.
    press(keyF2);
    press(keyTab);
    EditText(yell, "!3");
    EXPECT_EQ(readMelody(0), "5");
}

}  // namespace
