// The editor's load with and without a configuration file, and the keyboard
// wait's idle mode.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "common/convert.h"
#include "common/configload.h"
#include "editor.h"
#include "support/eventually.h"

#include <atomic>
#include <thread>

namespace {

TEST(LoadConfigForEditor, WithoutAFileItStartsFromDefaultsAndReadsTheFoundBbbs) {
    EditorTest t;
    mkdir((t.dir / "bbs").c_str(), 0755);
    writeProgram(t.dir / "bbs/bbbs");
    writeBbbsConfig(t.dir / "bbs/", 7, "/t/");
    const std::string oldPath = GetEnvironment("PATH");
    setenv("PATH", (t.dir / "bbs").c_str(), 1);
    LoadConfigForEditor();
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(cfg.bbbsDir, t.dir / "bbs/");
    EXPECT_EQ(bbbs.bbbsNodeCount, 7);
    EXPECT_EQ(cfg.workDir, t.dir / "work/");
    EXPECT_FALSE(fileExists(t.dir / "kxcfg3.000"));
}

TEST(LoadConfigForEditor, AFileIsLoadedWithItsMelodiesAndBulletin) {
    EditorTest t;
    cfg.bbbsDir = t.dir.path();
    cfg.logFile = "";
    cfg.defaultYell = "";
    cfg.lcBulletinFile = "";
    writeBbbsConfig(t.dir.path(), 3, "/txt/");
    ASSERT_TRUE(SaveConfigTo(t.dir / "kxcfg3.000"));
    LoadConfigForEditor();
    EXPECT_EQ(cfg.bbbsDir, t.dir.path());
    EXPECT_EQ(cfg.defaultYell, "!0");  // an empty yell was not stored
    EXPECT_EQ(cfg.lcBulletinFile, "/txt/bull42");
    EXPECT_TRUE(fileExists(t.dir / "melody.kx"));  // rewritten (created) at load
    LoadEditBuffer();
    EXPECT_EQ(editEntry(1, 1).text, t.dir.path());
    EXPECT_EQ(editEntry(4, 1).text, "1");
    EXPECT_TRUE(editEntry(2, 5).on);
}

TEST(LoadConfigForEditor, ADamagedFileIsShownAtTheBottomOfTheMainMenu) {
    EditorTest t;
    std::string bytes;
    WriteConfigItem(bytes, 3, "Robbie");
    writeBytes(t.dir / "kxcfg3.000", bytes + std::string("\x04\x00\x50"
                                                         "ab",
                                                         5));
    const ConfigLoadResult loaded = LoadConfigForEditor();
    EXPECT_EQ(cfg.robotNick, "Robbie");  // what came before the damage
    setBackgroundNote(loaded.problem);
    OpenScreen(mainMenu);
    EXPECT_EQ(screenLine(25),
              " Configuration file \"" + t.dir / "kxcfg3.000" + "\" is damaged at byte 10.");
    EXPECT_EQ(attrAt(2, 25), 0x30);
}

TEST(KeyWait, TwoMinutesWithoutAKeySlowThePollingUntilTheNextKey) {
    EditorTest t;
    cfg.kbdPollNormalMs = 40;
    cfg.kbdPollIdleMs = 1500;
    KeyWait w;
    w.lastKey = 1000;
    keyWaitIdleCheck(w, 1120);
    EXPECT_FALSE(w.idle);
    EXPECT_EQ(w.pollMs, 30);
    keyWaitIdleCheck(w, 1121);
    EXPECT_TRUE(w.idle);
    EXPECT_EQ(w.pollMs, 1500);
    keyWaitKeyCame(w, 1200);
    EXPECT_FALSE(w.idle);
    EXPECT_EQ(w.pollMs, 40);
    EXPECT_EQ(w.lastKey, 1200);
    // A key while not idle leaves the interval alone.
    keyWaitKeyCame(w, 1300);
    EXPECT_EQ(w.pollMs, 40);
}

TEST(KeyWait, WaitForKeyTakesTheWaitingKey) {
    EditorTest t;
    press('q');
    EXPECT_EQ(WaitForKey(), 'q');
    EXPECT_FALSE(keyboardPeek());
}

// While the terminal is too small to show the screen, a key waits in the queue:
// the wait goes on looking (its hold asked again and again with the key there)
// and takes the key once the screen can be shown.
std::atomic<bool> holding{true};
std::atomic<int> holdAsked{0};
bool testHold() {
    holdAsked++;
    return holding.load();
}

TEST(KeyWait, KeysWaitWhileTheScreenCannotBeShown) {
    EditorTest t;
    holding = true;
    holdAsked = 0;
    keyWaitSetHold(testHold);
    press('q');
    std::atomic<int> got{-1};
    std::thread waiter([&got] { got = WaitForKey(); });
    EXPECT_TRUE(eventually([] { return holdAsked.load() >= 5; }));
    EXPECT_EQ(got.load(), -1) << "a key was taken while the screen could not be shown";
    EXPECT_TRUE(keyboardPeek());
    holding = false;
    waiter.join();
    keyWaitSetHold(nullptr);
    EXPECT_EQ(got.load(), 'q');
}

}  // namespace
