// The menu engine: moving the bar and the cursor, opening screens and coming back,
// and the two ways out, driven by queued keys.
#include <gtest/gtest.h>

#include "common/configload.h"
#include "kxcfg3/layout.h"
#include "editor.h"
#include "support/eventually.h"

#include <thread>

namespace {

struct MoveCase {
    int screen, item;
    KeyWord w;
    int expected;
};

TEST(MoveItem, WrapsAndPassesOverTheBlankEntries) {
    const std::vector<MoveCase> cases = {
        {mainMenu, 1, KeyWord::Down, 2},
        {mainMenu, 1, KeyWord::Up, 12},
        {mainMenu, 12, KeyWord::Tab, 1},
        {mainMenu, 7, KeyWord::Down, 10},
        {mainMenu, 10, KeyWord::Down, 11},
        {mainMenu, 11, KeyWord::Up, 10},
        {mainMenu, 10, KeyWord::STab, 7},
        {1, 4, KeyWord::Tab, 1},
        {1, 1, KeyWord::STab, 4},
        {2, 7, KeyWord::Tab, 1},
        {2, 1, KeyWord::Up, 7},
        {3, 32, KeyWord::Down, 1},
        {9, 1, KeyWord::Up, 38},
        {lastCallersMenu, 2, KeyWord::Down, 1},
        {4, 2, KeyWord::None, 2},
    };
    for (const MoveCase& c : cases)
        EXPECT_EQ(MoveItem(c.screen, c.item, c.w), c.expected)
            << "screen " << c.screen << " item " << c.item;
    setExpertMode(true);
    EXPECT_EQ(MoveItem(2, 7, KeyWord::Tab), 8);
    EXPECT_EQ(MoveItem(2, 1, KeyWord::STab), 8);
    setExpertMode(false);
}

TEST(MenuLoop, ExitWithoutSavingWritesNothing) {
    EditorTest t;
    editEntry(4, 3).text = "Changed";
    press(keyUp, 2);  // from the first entry over "Exit and save" to "Exit, don't save"
    press(keyEnter);
    SaveResult r = MenuLoop();
    EXPECT_FALSE(r.saved);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_FALSE(fileExists(t.dir / "kxcfg3.000"));
}

TEST(MenuLoop, EscInTheMainMenuMovesToExitAndSaveThenEnterSaves) {
    EditorTest t;
    press(keyEscape);
    press(keyEnter);
    SaveResult r = MenuLoop();
    EXPECT_TRUE(r.saved);
    EXPECT_TRUE(fileExists(t.dir / "kxcfg3.000"));
}

// A screen is opened, a field edited, Esc returns to the main menu with its entry
// highlighted, and the change lives on in the edit buffer until the save.
TEST(MenuLoop, EditsGoThroughScreensIntoTheSavedFile) {
    EditorTest t;
    editEntry(togglesScreen, robotModeItem).on = false;
    press(keyDown, 3);  // Node options
    press(keyEnter);
    press(keyTab, 2);  // the nick
    press(keyBackspace, 10);
    type("Robbie");
    press(keyEscape);
    // The bar is back on Node options; Last Callers, its Name definitions.
    press(keyDown, 3);
    press(keyEnter);
    press(keyDown);
    press(keyEnter);
    press(keyDown, 4);  // March, short (item 5)
    press(keyBackspace, 3);
    type("Mrz");
    press(keyEscape);  // back to the Last Callers menu
    press(keyEscape);  // and to the main menu
    press(keyEscape);  // bar to "Exit and save"
    press(keyEnter);
    SaveResult r = MenuLoop();
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(editEntry(4, 3).text, "Robbie");
    Config saved = cfg;
    SetConfigDefaults();
    LoadConfigForEditor();
    EXPECT_EQ(cfg.robotNick, "Robbie");
    EXPECT_EQ(cfg.dateNames[5], "Mrz");
    EXPECT_EQ(cfg.dateNames[6], "March");
}

// Esc in Name definitions goes back to the Last Callers menu with its entry
// still chosen: Enter there opens Name definitions again.
TEST(MenuLoop, EscFromALastCallersScreenReturnsToItsMenuEntry) {
    EditorTest t;
    press(keyDown, 6);  // Last Callers
    press(keyEnter);
    press(keyDown);
    press(keyEnter);  // Name definitions
    press(keyEscape);
    press(keyEnter);  // Name definitions again
    press(keyTab);    // January's long name
    type("X");
    press(keyEscape);
    press(keyEscape);  // the main menu, bar on Last Callers
    press(keyDown);    // SMS options
    press(keyDown);    // Exit, don't save
    press(keyEnter);
    SaveResult r = MenuLoop();
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(currentScreen(), mainMenu);
    EXPECT_EQ(currentItem(), 11);
    EXPECT_EQ(editEntry(9, 2).text, "JanuaryX");
    // The main menu was drawn again over the Last Callers menu.
    EXPECT_EQ(cellsUtf8(18, 26, 34), "║  Exit, don't save       ║" + std::string(7, ' '));
}

}  // namespace

// The work directory field takes back a directory of BBBS's, and the file saved
// keeps what was there; one of the robot's own is taken.
TEST(MenuLoop, AWorkDirectoryOfBbbssIsTakenBack) {
    for (const bool refused : {true, false}) {
        EditorTest t;
        ASSERT_EQ(mkdir((t.dir / "stat").c_str(), 0755), 0);
        bbbs.bbbsStatDir = t.dir / "stat/";
        const std::string before = editEntry(1, 2).text;
        const std::string work = refused ? t.dir / "stat/../stat" : t.dir / "kx/work";
        press(keyEnter);  // the general options
        press(keyDown);   // the work directory
        press(keyBackspace, 80);
        type(work);
        press(keyEnter);
        press(keyEscape);
        press(keyEscape);  // to "Exit and save"
        press(keyEnter);
        SaveResult r = MenuLoop();
        EXPECT_TRUE(r.saved);
        ASSERT_EQ(ReadConfigFile(), "");
        EXPECT_EQ(cfg.workDir, refused ? before : work + "/") << work;
    }
}

// On the screen too: a directory that cannot end in "/" within what the file keeps
// is taken back, the bottom row says why, and the file keeps the old one.
TEST(MenuLoop, ADirectoryWithoutRoomForItsSlashIsTakenBack) {
    for (const size_t length : {size_t(253), size_t(254), size_t(255)}) {
        EditorTest t;
        const std::string before = editEntry(1, 3).text;
        const std::string dir =
            t.dir.path() + "/" + std::string(length - t.dir.path().size() - 1, 'v');
        press(keyEnter);  // the general options
        press(keyDown);
        press(keyDown);  // the virus directory
        press(keyBackspace, 300);
        type(dir);
        press(keyEnter);
        SaveResult r;
        std::thread editor([&r] { r = MenuLoop(); });
        auto bottom = [] {
            ScreenLock lk(screenMutex());
            return rowUtf8(25);
        };
        const bool refused = length > 253;
        const bool said =
            refused && eventually([&] {
                return bottom().find("Not taken: a directory ends in \"/\"") != std::string::npos;
            });
        press(keyEscape);
        press(keyEscape);  // to "Exit and save"
        press(keyEnter);
        editor.join();
        EXPECT_EQ(said, refused) << length << ": " << bottom();
        ASSERT_TRUE(r.saved) << length;
        ASSERT_EQ(ReadConfigFile(), "");
        EXPECT_EQ(cfg.virusDir, length == 253 ? dir + "/" : before) << length;
    }
}

// A number typed beyond what the file stores for it is held at that limit, as the
// node field is held at BBBS's count, and never wraps (99999 as 34463).
TEST(MenuLoop, ANumberBeyondWhatTheFileStoresIsHeldAtItsLimit) {
    const struct {
        const char* what;
        std::vector<int> keys;  // from the main menu to the field
        int32_t Config::*field;
        const char* typed;
        int32_t saved;
    } cases[] = {
        {"speed", {keyDown, keyDown, keyDown, keyEnter}, &Config::robotSpeed, "99999", 65535},
        {"cost",
         {keyDown, keyDown, keyDown, keyDown, keyDown, keyDown, keyDown, keyEnter, keyDown,
          keyDown},
         &Config::smsCost,
         "99999",
         65535},
        {"show to node",
         {keyDown, keyDown, keyDown, keyDown, keyDown, keyDown, keyEnter, keyEnter, keyDown,
          keyDown},
         &Config::lcShowToNode,
         "0000070000",
         65535},
        {"cost in range",
         {keyDown, keyDown, keyDown, keyDown, keyDown, keyDown, keyDown, keyEnter, keyDown,
          keyDown},
         &Config::smsCost,
         "65535",
         65535},
        {"poll",
         {keyDown, keyDown, keyDown, keyDown, keyDown, keyEnter},
         &Config::kbdPollNormalMs,
         "99999",
         99999},
    };
    for (const auto& c : cases) {
        EditorTest t;
        for (int k : c.keys)
            press(k);
        press(keyBackspace, 12);
        type(c.typed);
        press(keyEscape);
        press(keyEscape);
        press(keyEscape);  // to "Exit and save", from a screen of the Last Callers menu too
        press(keyEscape);
        press(keyEnter);
        SaveResult r = MenuLoop();
        ASSERT_TRUE(r.saved) << c.what;
        ASSERT_EQ(ReadConfigFile(), "");
        EXPECT_EQ(cfg.*c.field, c.saved) << c.what;
    }
}
