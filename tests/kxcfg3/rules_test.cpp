// The rules that run after a field is left or when a screen is drawn: the BBBS
// directory test, the node clamp with its flashing title, robot mode, the speed's
// names, the bulletin file's default and the yell emulation for the preview.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/melody.h"
#include "kxcfg3/layout.h"
#include "editor.h"

namespace {

// Edits one item of a screen as the menu loop does, with the keys queued first.
void editItem(int screen, int item) {
    const FieldSpec& f = screenSpec(screen, true).fields.at(static_cast<size_t>(item - 1));
    EditEntry& e = editEntry(screen, item);
    e.text = EditText(f, e.text);
    afterItem(screen, item);
}

TEST(EditorRules, DirectoriesEndInASlashAndTheBbbsDirectoryIsTestedAtOnce) {
    EditorTest t;
    const std::string good = t.dir / "bbs";
    ASSERT_EQ(mkdir(good.c_str(), 0755), 0);
    writeBbbsConfig(good + "/", 8, "/bbs/text/");
    OpenScreen(1);

    // Entering the directory without its slash: slash added, BBBS read, title blue.
    editEntry(1, 1).text = "";
    type(good);
    press(keyTab);
    editItem(1, 1);
    EXPECT_EQ(editEntry(1, 1).text, good + "/");
    EXPECT_EQ(cellsUtf8(11, 34, 30).back(), ' ');
    EXPECT_TRUE(bbbsConfigFound());
    EXPECT_EQ(bbbs.bbbsNodeCount, 8);
    EXPECT_EQ(titleColour(), 1);
    EXPECT_EQ(attrAt(3, 1) >> 4, 1);

    // A directory without BBBS's configuration: red, and BBBS's values gone.
    press(keyBackspace, 4);
    press(keyTab);
    editItem(1, 1);
    EXPECT_EQ(editEntry(1, 1).text, t.dir.path());
    EXPECT_FALSE(bbbsConfigFound());
    EXPECT_EQ(bbbs.bbbsNodeCount, 0);
    EXPECT_EQ(bbbs.bbbsTextDir, "");
    EXPECT_EQ(titleColour(), 4);
    EXPECT_EQ(attrAt(3, 1) >> 4, 4);

    // The work directory gets its slash; an emptied one stays empty.
    editEntry(1, 2).text = "";
    type("C:\\BBS\\WORK");
    press(keyTab);
    editItem(1, 2);
    EXPECT_EQ(editEntry(1, 2).text, "C:/BBS/WORK/");
    press(keyBackspace, 20);
    press(keyTab);
    editItem(1, 2);
    EXPECT_EQ(editEntry(1, 2).text, "");
    // The log file is a file, not a directory.
    editEntry(1, 4).text = "";
    type("/bbs/kx.log");
    press(keyTab);
    editItem(1, 4);
    EXPECT_EQ(editEntry(1, 4).text, "/bbs/kx.log");
}

TEST(EditorRules, NodeAboveBbbsNodeCountIsClampedAndTheTitleFlashes) {
    EditorTest t;
    writeBbbsConfig(t.dir.path(), 8, "");
    editEntry(togglesScreen, robotModeItem).on = false;
    setTitleColour(4);
    testBbbsDirectory(t.dir.path());
    ASSERT_EQ(titleColour(), 1);
    OpenScreen(4);
    press(keyBackspace, 4);
    type("12");
    press(keyTab);
    const uint32_t before = clockMillis();
    editItem(4, 1);
    EXPECT_GE(clockMillis() - before, 450u);  // five pauses of 100 ms
    EXPECT_EQ(editEntry(4, 1).text, "8");
    EXPECT_EQ(cellsUtf8(12, 38, 4), "8   ");
    EXPECT_EQ(titleColour(), 1);

    press(keyBackspace, 4);
    type("0");
    press(keyTab);
    editItem(4, 1);
    EXPECT_EQ(editEntry(4, 1).text, "1");  // there is no node 0

    // Without BBBS's configuration nothing bounds the node from above.
    testBbbsDirectory(t.dir / "none/");
    press(keyBackspace, 4);
    type("0012");
    press(keyTab);
    editItem(4, 1);
    EXPECT_EQ(editEntry(4, 1).text, "12");
}

TEST(EditorRules, RobotModeFixesNodeNickAndRealNameAndHoldsTheCursorOnTheSpeed) {
    EditorTest t;
    writeBbbsConfig(t.dir.path(), 6, "");
    testBbbsDirectory(t.dir.path());
    editEntry(togglesScreen, robotModeItem).on = true;
    editEntry(4, 1).text = "2";
    editEntry(4, 3).text = "Robbie";
    editEntry(4, 4).text = "Robert";
    OpenScreen(4);
    int item = 1;
    screenDrawn(4, item);
    EXPECT_EQ(item, 2);
    EXPECT_EQ(editEntry(4, 1).text, "6");
    EXPECT_EQ(editEntry(4, 3).text, "Kestrix");
    EXPECT_EQ(editEntry(4, 4).text, "");
    EXPECT_EQ(cellsUtf8(12, 38, 4), "6   ");
    EXPECT_EQ(attrAt(38, 12), 0x78);
    EXPECT_EQ(cellsUtf8(14, 38, 10), "Kestrix   ");
    EXPECT_EQ(attrAt(47, 14), 0x78);
    EXPECT_EQ(attrAt(38, 15), 0x78);
    EXPECT_EQ(attrAt(38, 13), 0x70);

    for (int key : {keyTab, keyEnter, keyDown, keyShiftTab}) {
        press(key);
        editItem(4, 2);
        EXPECT_EQ(lastKeyWord(), KeyWord::None) << key;
    }
    press(keyEscape);
    editItem(4, 2);
    EXPECT_EQ(lastKeyWord(), KeyWord::Esc);
}

TEST(EditorRules, RobotModeWithoutBbbsKeepsTheStoredNode) {
    EditorTest t;
    editEntry(togglesScreen, robotModeItem).on = true;
    editEntry(4, 1).text = "3";
    applyRobotMode();
    EXPECT_EQ(editEntry(4, 1).text, "3");
    EXPECT_EQ(editEntry(4, 3).text, "Kestrix");
}

TEST(EditorRules, SpeedShowsLocalAndNetByName) {
    EditorTest t;
    editEntry(togglesScreen, robotModeItem).on = false;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0", "local "}, {"1", "net   "}, {"2", "2     "}, {"00", "local "}};
    OpenScreen(4);
    for (const auto& [typed, shown] : cases) {
        press(keyBackspace, 6);
        type(typed);
        press(keyTab);
        editItem(4, 2);
        EXPECT_EQ(cellsUtf8(13, 38, 6), shown) << typed;
        EXPECT_EQ(lastKeyWord(), KeyWord::Tab);
    }
    // Drawing the screen shows the name too.
    editEntry(4, 2).text = "1";
    OpenScreen(4);
    int item = 1;
    screenDrawn(4, item);
    EXPECT_EQ(cellsUtf8(13, 38, 6), "net   ");
    EXPECT_EQ(item, 1);
}

TEST(EditorRules, BulletinFileDefaultsToTheBbbsTextDirectory) {
    EditorTest t;
    bbbs.bbbsTextDir = "/srv/bbs/texts/";
    editEntry(8, 1).text = "";
    OpenScreen(8);
    int item = 1;
    screenDrawn(8, item);
    EXPECT_EQ(editEntry(8, 1).text, "/srv/bbs/texts/bull42");
    EXPECT_EQ(cellsUtf8(13, 25, 20), "\xE2\x97\x84"
                                     "v/bbs/texts/bull42 ");  // its end
    // A file already named stays.
    editEntry(8, 1).text = "/x/lc.txt";
    screenDrawn(8, item);
    EXPECT_EQ(editEntry(8, 1).text, "/x/lc.txt");
}

TEST(EditorRules, AdvancedScreenTakesTheYellEmulationFromTheToggles) {
    EditorTest t;
    cfg.emulateYellBug = false;
    editEntry(togglesScreen, yellBugItem).on = true;
    int item = 1;
    screenDrawn(advancedScreen, item);
    EXPECT_TRUE(cfg.emulateYellBug);
    // The player follows: more than 40 steps now sound.
    toneClearRecorded();
    playTune(std::string(45, 'c'));
    EXPECT_EQ(toneRecorded().size(), 45u);
    editEntry(togglesScreen, yellBugItem).on = false;
    screenDrawn(advancedScreen, item);
    toneClearRecorded();
    playTune(std::string(45, 'c'));
    EXPECT_EQ(toneRecorded().size(), 80u);  // 40 notes, each with its gap
}

}  // namespace
