// The configuration editor on a pseudo-terminal, driven with the keys a SysOp
// presses, against a board made by bbsim; the saved file is read back with the
// robot's own loader.
#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/startdir.h"
#include "platform/files.h"
#include "robot/configload.h"
#include "support/e2e.h"

namespace {

// Starts the editor with sound off and a set clock, and waits for the main menu. On a terminal
// below 80 x 25 it returns true without waiting, because the editor refuses to run there and no
// menu will come; the caller then checks the exit itself.
bool startEditor(PtyProgram& p, const std::string& dir, std::vector<std::string> args = {},
                 int cols = 80, int rows = 25,
                 std::vector<std::pair<std::string, std::string>> env = {}) {
    PtyOptions o;
    o.argv = {testBinary("kxcfg3")};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.workDir = dir;
    o.cols = cols, o.rows = rows;
    o.env = {{"KX_SOUND", "off"}, {"KX_CLOCK", "2026-12-24 10:15:00"}};
    o.env.insert(o.env.end(), env.begin(), env.end());
    std::string error;
    if (!p.start(o, &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return cols < 80 || rows < 25 || p.waitForText("Main Menu", 5000);
}

// One key, then time for the editor to take it: an Esc followed at once by more
// bytes would read as an Alt key.
void key(PtyProgram& p, PtyKey k, int times = 1) {
    for (int i = 0; i < times; i++) {
        p.sendKey(k);
        p.pump(k == PtyKey::Escape ? 120 : 40);
    }
}

// Types the text in one go, then gives the editor time to take it before the next key.
void text(PtyProgram& p, const std::string& utf8) {
    p.sendKeys(utf8);
    p.pump(80);
}

// Sends 80 DEL bytes, the code of the Backspace key. They delete backwards, so this counts on the
// cursor standing at the end of the text, where it is when a field is entered.
void clearField(PtyProgram& p) {
    p.sendKeys(std::string(80, '\x7f'));
    p.pump(150);
}

// Returns a copy of the global `cfg`, which the next load overwrites; that is how a test can hold
// the settings from before and after a save side by side. The start directory is put back for the
// tests that follow.
Config loadAsTheRobot(const std::string& dir) {
    const std::string saved = startDirectory();
    setStartDirectory(dir);
    std::optional<ConfigRefusal> refused = LoadConfig();
    EXPECT_FALSE(refused) << refused->text;
    setStartDirectory(saved);
    return cfg;
}

TEST(Kxcfg3E2E, ThroughEveryScreenThenExitAndSave) {
    Board board;
    const std::string before = readBytes(board.path("kxcfg3.000"));
    // Must be loaded before the editor saves: the fields left alone are compared with this copy at
    // the end.
    const Config old = loadAsTheRobot(board.dir.path());
    PtyProgram p;
    ASSERT_TRUE(startEditor(p, board.dir.path()));
    EXPECT_EQ(p.rowText(1).substr(0, 8), " KXCFG3 ");
    EXPECT_EQ(p.cellBg(1, 2), 4) << "the title is blue: BBBS's configuration is found";
    EXPECT_TRUE(p.waitFor([&] { return p.cellBg(9, 28) == 0; }, 2000))
        << "the bar on General options";

    // General options: a new work directory, without its slash.
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("General  Options", 2000)) << p.screenText();
    // Passes over the BBBS directory, which has to come out of the save unchanged.
    key(p, PtyKey::Tab);
    clearField(p);
    // Typed with a backslash and no final slash; the saved value is expected to end in kx/work2/.
    text(p, board.path("kx\\work2"));
    key(p, PtyKey::Tab);
    key(p, PtyKey::Escape);

    // General toggles: hide local users on, robot mode off.
    key(p, PtyKey::Down);
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("General Toggles", 2000)) << p.screenText();
    key(p, PtyKey::Tab);
    // Space flips a toggle, it does not set it. The results expected at the end therefore rest on
    // the board starting with hideLocalUsers off and robotMode on.
    text(p, " ");
    key(p, PtyKey::Tab, 3);
    text(p, " ");
    key(p, PtyKey::Escape);

    // Commands: ">>" off.
    key(p, PtyKey::Down);
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("[ Commands ]", 2000)) << p.screenText();
    // One Tab goes from the first command to the second, which is commandEnabled[2]: the first is
    // number 1, and it must stay on.
    key(p, PtyKey::Tab);
    text(p, " ");
    key(p, PtyKey::Escape);

    // Node options: node 9 on a board of 4 nodes becomes 4; speed 1 shows "net".
    key(p, PtyKey::Down);
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("Node Options", 2000)) << p.screenText();
    clearField(p);
    text(p, "9");
    // Leaving the field is what checks the number, so the correction can be read only after this
    // Tab.
    key(p, PtyKey::Tab);
    p.pump(800);  // the title flashes
    EXPECT_NE(p.rowText(12).find("Ambro's node: 4 "), std::string::npos) << p.screenText();
    clearField(p);
    text(p, "1");
    key(p, PtyKey::Tab);
    // "net" is only how the speed is shown; the value saved is still 1.
    EXPECT_NE(p.rowText(13).find("Ambro's speed: net"), std::string::npos) << p.screenText();
    clearField(p);
    text(p, "Robbie");
    key(p, PtyKey::Tab);
    clearField(p);
    text(p, "Robert the Robot");
    key(p, PtyKey::Escape);

    // Nodemessage options: the welcome text gets more words at its end.
    key(p, PtyKey::Down);
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("Nodemessage Options", 2000)) << p.screenText();
    key(p, PtyKey::Tab, 3);
    // No clearField here: the cursor enters at the end of the old text, so the typed words are
    // appended.
    text(p, " Enjoy!");
    key(p, PtyKey::Escape);

    // Advanced options: "0040" ms is 40; a tune for the default yell.
    key(p, PtyKey::Down);
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("Advanced Options", 2000)) << p.screenText();
    clearField(p);
    text(p, "0040");
    key(p, PtyKey::Tab);
    EXPECT_NE(p.rowText(12).find("normal mode: 40 "), std::string::npos) << p.screenText();
    key(p, PtyKey::Tab, 2);
    clearField(p);
    // The capital P is expected back in lower case, as "+Cpce".
    text(p, "+CPce");
    key(p, PtyKey::Escape);

    // Last Callers: show 7 to the node; February's short name.
    key(p, PtyKey::Down);
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("Name definitions", 2000)) << p.screenText();
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("Last Callers: General options", 2000)) << p.screenText();
    key(p, PtyKey::Tab, 2);
    clearField(p);
    text(p, "7");
    // Goes back to the Last Callers submenu, not to the main menu, so the next Down moves within
    // the submenu.
    key(p, PtyKey::Escape);
    key(p, PtyKey::Down);
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("Last Callers: Name definitions", 2000)) << p.screenText();
    // Each month has its short name followed by its long one. Two Tabs pass January's pair and
    // land on dateNames[3], February's short name; dateNames[4] must remain "February".
    key(p, PtyKey::Tab, 2);
    clearField(p);
    text(p, "Fbr");
    // This Escape closes the name screen and the next one the submenu; with only one, the Down for
    // the SMS options would move the wrong bar.
    key(p, PtyKey::Escape);
    key(p, PtyKey::Escape);

    // SMS options: the apostrophe is refused in the origin.
    key(p, PtyKey::Down);
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("SMS options ]", 2000)) << p.screenText();
    key(p, PtyKey::Tab, 3);
    clearField(p);
    // Only the apostrophe is dropped and typing goes on after it, so "Kxs SMS" is saved.
    text(p, "Kx's SMS");
    key(p, PtyKey::Escape);

    // Esc moves the bar to "Exit and save"; Enter saves.
    key(p, PtyKey::Escape);
    key(p, PtyKey::Enter);
    ASSERT_EQ(p.waitExit(5000), 0) << p.screenText();
    ASSERT_NE(readBytes(board.path("kxcfg3.000")), before);

    const Config now = loadAsTheRobot(board.dir.path());
    EXPECT_EQ(now.bbbsDir, old.bbbsDir);
    EXPECT_EQ(now.workDir, board.path("kx/work2/"));
    // The directory did not have to exist beforehand: saving creates it.
    EXPECT_TRUE(isDirectory(board.path("kx/work2")));
    EXPECT_EQ(now.logFile, old.logFile);
    EXPECT_TRUE(now.hideLocalUsers);
    EXPECT_FALSE(now.robotMode);
    EXPECT_FALSE(now.commandEnabled[2]);
    EXPECT_TRUE(now.commandEnabled[1]);
    EXPECT_EQ(now.robotNode, 4);
    EXPECT_EQ(now.robotSpeed, 1);
    EXPECT_EQ(now.robotNick, "Robbie");
    EXPECT_EQ(now.robotRealName, "Robert the Robot");
    EXPECT_EQ(now.welcomeText, old.welcomeText + " Enjoy!");
    EXPECT_EQ(now.kbdPollNormalMs, 40);
    EXPECT_EQ(now.kbdPollIdleMs, old.kbdPollIdleMs);
    EXPECT_EQ(now.defaultYell, "+Cpce");
    EXPECT_EQ(now.lcShowToNode, 7);
    EXPECT_EQ(now.dateNames[3], "Fbr");
    EXPECT_EQ(now.dateNames[4], "February");
    EXPECT_EQ(now.smsOrigin, "Kxs SMS");
    EXPECT_EQ(now.ratioText[1], old.ratioText[1]);
    EXPECT_EQ(now.virusDir, old.virusDir);
}

TEST(Kxcfg3E2E, ExitWithoutSavingLeavesTheFileAsItWas) {
    Board board;
    const std::string before = readBytes(board.path("kxcfg3.000"));
    PtyProgram p;
    ASSERT_TRUE(startEditor(p, board.dir.path()));
    key(p, PtyKey::Down, 3);
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("Node Options", 2000)) << p.screenText();
    text(p, "x");
    // The first Escape closes the screen, the second moves the bar to "Exit and save", and Up then
    // takes it one entry higher.
    key(p, PtyKey::Escape);
    key(p, PtyKey::Escape);
    key(p, PtyKey::Up);
    // The bar on "Exit, don't save".
    ASSERT_TRUE(p.waitFor([&] { return p.cellBg(18, 29) == 0; }, 2000)) << p.screenText();
    key(p, PtyKey::Enter);
    ASSERT_EQ(p.waitExit(5000), 0) << p.screenText();
    EXPECT_EQ(readBytes(board.path("kxcfg3.000")), before);
}

TEST(Kxcfg3E2E, TheExpertArgumentShowsTheEighthToggle) {
    // Any other word is refused before the screen opens (the command-line tests).
    for (const std::string arg : {"PXTN!", ""}) {
        Board board;
        PtyProgram p;
        ASSERT_TRUE(
            startEditor(p, board.dir.path(),
                        arg.empty() ? std::vector<std::string>{} : std::vector<std::string>{arg}));
        key(p, PtyKey::Down);
        key(p, PtyKey::Enter);
        ASSERT_TRUE(p.waitForText("General Toggles", 2000)) << p.screenText();
        EXPECT_EQ(p.screenContains("Non-standard descriptions"), arg == "PXTN!") << p.screenText();
        key(p, PtyKey::Escape);
        key(p, PtyKey::Escape);
        key(p, PtyKey::Up);
        key(p, PtyKey::Enter);
        EXPECT_EQ(p.waitExit(5000), 0);
    }
}

TEST(Kxcfg3E2E, SavingWithoutBbbsWarnsAfterTheScreenIsGivenBack) {
    Board board;
    // Points the settings at a directory that is not there, so BBBS's configuration cannot be
    // opened.
    Board::configure(board.dir.path(), [&](Config& c) { c.bbbsDir = board.path("gone/"); });
    PtyProgram p;
    ASSERT_TRUE(startEditor(p, board.dir.path()));
    EXPECT_EQ(p.cellBg(1, 2), 1) << "red: no BBBS configuration";
    key(p, PtyKey::Escape);
    key(p, PtyKey::Enter);
    // The missing BBBS is only a warning: the save still counts as a success.
    EXPECT_EQ(p.waitExit(5000), 0);
    // Checked after the exit, because a warning printed earlier would vanish with the editor's
    // screen.
    EXPECT_TRUE(p.screenContains("WARNING! Can't open \"" + board.path("gone/") +
                                 "bbbcfg4.000\" for \"rb\"."))
        << p.screenText();
    EXPECT_TRUE(fileExists(board.path("kxcfg3.000")));
}

// A first start without kxcfg3.000: BBBS is found through PATH, the title is blue
// and its clock runs; the saved file names BBBS's directory.
TEST(Kxcfg3E2E, AFirstStartFindsBbbsThroughPath) {
    Board board;
    unlink(board.path("kxcfg3.000").c_str());
    writeProgram(board.path("bbbs/bbbs"));
    PtyProgram p;
    ASSERT_TRUE(startEditor(p, board.dir.path(), {}, 80, 25,
                            {{"PATH", "/nonexistent:" + board.path("bbbs") + ":/usr/bin:/bin"}}));
    EXPECT_EQ(p.cellBg(1, 2), 4) << p.screenText();
    const std::string clock = p.rowText(1).substr(p.rowText(1).size() - 8);
    EXPECT_TRUE(
        p.waitFor([&] { return p.rowText(1).substr(p.rowText(1).size() - 8) != clock; }, 3000));
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("BBBS directory: " + board.path("bbbs/"), 2000)) << p.screenText();
    key(p, PtyKey::Escape);
    key(p, PtyKey::Escape);
    key(p, PtyKey::Enter);
    ASSERT_EQ(p.waitExit(5000), 0) << p.screenText();
    EXPECT_EQ(loadAsTheRobot(board.dir.path()).bbbsDir, board.path("bbbs/"));
}

// What the load could not do is shown under the main menu, which is drawn after it.
TEST(Kxcfg3E2E, AMelodyFileThatCannotBeRewrittenIsShownUnderTheMenu) {
    Board board;
    unlink(board.path("melody.kx").c_str());
    ASSERT_EQ(mkdir(board.path("melody.kx").c_str(), 0755), 0);
    PtyProgram p;
    ASSERT_TRUE(startEditor(p, board.dir.path()));
    EXPECT_TRUE(p.waitFor(
        [&] { return endsWith(p.rowText(25), "Can't open \"melody.kx\" for \"rt\"."); }, 2000))
        << p.screenText();
    key(p, PtyKey::Up, 2);
    key(p, PtyKey::Enter);
    EXPECT_EQ(p.waitExit(5000), 0);
}

// A resize redraws the screen as the SysOp left it, at the new size: the main menu
// under the open screen, the field being edited with what is typed so far, the note
// on the new last row. Below 80 x 25 one line says the terminal is too small.
TEST(Kxcfg3E2E, AResizeDrawsTheScreenAgainAtTheNewSize) {
    constexpr int cyan = 6;
    Board board;
    unlink(board.path("melody.kx").c_str());
    ASSERT_EQ(mkdir(board.path("melody.kx").c_str(), 0755), 0);  // a note under the menu
    PtyProgram p;
    ASSERT_TRUE(startEditor(p, board.dir.path()));
    key(p, PtyKey::Enter);
    ASSERT_TRUE(p.waitForText("General  Options", 2000)) << p.screenText();
    text(p, "xyz");
    const std::string field = "BBBS directory: " + board.path("bbbs/xyz");
    ASSERT_NE(p.rowText(11).find(field), std::string::npos) << p.screenText();

    p.resize(100, 32);
    const int fieldCol = static_cast<int>(p.rowText(11).find("/")) + 1;
    // Drawn in steps (the background, the menu, the open screen, the field): the
    // last of them ends the wait.
    EXPECT_TRUE(p.waitFor(
        [&] {
        return endsWith(p.rowText(32), "Can't open \"melody.kx\" for \"rt\".") &&
               p.rowText(11).find(field) != std::string::npos && p.cellBg(11, fieldCol) == cyan;
        },
        3000))
        << p.screenText();
    EXPECT_EQ(p.cellBg(31, 100), cyan) << "the background fills the new size";
    EXPECT_NE(p.rowText(7).find("Main Menu"), std::string::npos) << p.screenText();
    EXPECT_NE(p.rowText(9).find("General  Options"), std::string::npos) << p.screenText();

    p.resize(70, 20);
    EXPECT_TRUE(p.waitForText("Terminal too small: 80 x 25 needed, this one is 70 x 20.", 3000))
        << p.screenText();
    p.resize(80, 25);
    EXPECT_TRUE(
        p.waitFor([&] { return p.rowText(9).find("General  Options") != std::string::npos; }, 3000))
        << p.screenText();
    text(p, "q");
    EXPECT_TRUE(
        p.waitFor([&] { return p.rowText(11).find(field + "q") != std::string::npos; }, 2000))
        << "the edit goes on where it was\n"
        << p.screenText();
    key(p, PtyKey::Escape);
    key(p, PtyKey::Up, 2);
    key(p, PtyKey::Enter);
    EXPECT_EQ(p.waitExit(5000), 0);
}

TEST(Kxcfg3E2E, ATerminalSmallerThan80x25IsRefused) {
    Board board;
    PtyProgram p;
    ASSERT_TRUE(startEditor(p, board.dir.path(), {}, 80, 24));
    EXPECT_EQ(p.waitExit(5000), 1);
    EXPECT_TRUE(
        p.screenContains("kxcfg3 needs a terminal of at least 80 x 25; this one is 80 x 24."))
        << p.screenText();
}

}  // namespace

// The fields' cursor is an underline where the terminal's terminfo can set one
// (Ss), and the terminal gets its own shape back (Se) when the editor ends; a
// terminal without them gets neither.
TEST(Kxcfg3E2E, TheCursorIsAnUnderlineWhereTheTerminalCanSetOne) {
    const struct {
        const char* term;
        bool canSet;
    } cases[] = {{"xterm-256color", true}, {"vt100", false}};
    for (const auto& c : cases) {
        Board board;
        PtyProgram p;
        ASSERT_TRUE(startEditor(p, board.dir.path(), {}, 80, 25, {{"TERM", c.term}})) << c.term;
        EXPECT_EQ(p.output().find("\x1b[3 q") != std::string::npos, c.canSet) << c.term;
        key(p, PtyKey::Escape);  // the bar to "Exit and save"
        key(p, PtyKey::Up);      // "Exit, don't save"
        key(p, PtyKey::Enter);
        EXPECT_EQ(p.waitExit(5000), 0) << c.term;
        const std::string& out = p.output();
        const size_t set = out.rfind("\x1b[3 q");
        EXPECT_EQ(set != std::string::npos && out.find("\x1b[2 q", set) != std::string::npos,
                  c.canSet)
            << c.term;
        if (!c.canSet) {
            EXPECT_FALSE(std::regex_search(out, std::regex("\x1b\\[[0-9] q")))
                << "a cursor style for " << c.term;
        }
    }
}
