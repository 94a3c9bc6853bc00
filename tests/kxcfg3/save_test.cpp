// Leaving with "Exit and save": directories made first, the fields stored cut to
// the widths the configuration keeps, and kxcfg3.000 read back by the robot.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "bbbs/tagged.h"
#include "kxcfg3/layout.h"
#include "kxcfg3/save.h"
#include "platform/replace.h"
#include "editor.h"

namespace {

// A path that does not exist gives false just as a plain file does, because stat has to succeed
// first.
bool isDir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The tags present in a saved file, in file order.
std::vector<int> savedTags(const std::string& path) {
    // Tags go in as they are read and repeats are kept, so a caller can count how often an item
    // was written.
    std::vector<int> tags;
    // A file cut short shows as tags missing, which the callers compare.
    (void)ReadTaggedItems(path, [&](int tag, const std::string&) { tags.push_back(tag); });
    return tags;
}

TEST(CreatePathDirectories, MakesEveryDirectoryOfAPath) {
    TempDir d;
    std::string message;
    // The slash at the end marks work as a directory. Without it the last part counts as a file
    // name and is not made, as the kx.log case below shows.
    ASSERT_TRUE(CreatePathDirectories(d / "kx/work/", message)) << message;
    EXPECT_TRUE(isDir(d / "kx"));
    EXPECT_TRUE(isDir(d / "kx/work"));
    // A file path: its directories only.
    ASSERT_TRUE(CreatePathDirectories(d / "logs/today/kx.log", message));
    EXPECT_TRUE(isDir(d / "logs/today"));
    EXPECT_FALSE(fileExists(d / "logs/today/kx.log"));
    // Existing directories, the root, and paths without a directory are fine.
    for (const std::string& p :
         {d / "kx/work/", std::string("/"), std::string("/tmp"), std::string("NUL"), std::string()})
        EXPECT_TRUE(CreatePathDirectories(p, message)) << p;
}

TEST(CreatePathDirectories, ARelativePathStartsWithADirectoryOfItsOwn) {
    TempDir d;
    // The working directory belongs to the whole process. It is set back to the root before the
    // checks, which then find rel under the temporary directory by its full path.
    ASSERT_EQ(chdir(d.path().c_str()), 0);
    std::string message;
    EXPECT_TRUE(CreatePathDirectories("rel/work/", message));
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_TRUE(isDir(d / "rel"));
    EXPECT_TRUE(isDir(d / "rel/work"));
}

TEST(CreatePathDirectories, AFileInTheWayIsReported) {
    TempDir d;
    writeBytes(d / "work", "not a directory");
    std::string message;
    EXPECT_FALSE(CreatePathDirectories(d / "work/inner/", message));
    // The message names the part that stands in the way, work, and not the longer path that was
    // asked for.
    EXPECT_EQ(message, "`7Can't create directory `f\"" + d / "work" + "\"`7.");
    EXPECT_FALSE(isDir(d / "work/inner"));
}

// The common start of the save tests: a BBBS directory whose configuration has 4 nodes. The base
// class is built first, so dir is ready when bbbsDir is formed from it. The directory must exist
// before the configuration is written into it, and testBbbsDirectory runs last because it reads
// that configuration. Tests that expect a node of 4 get the number from here.
struct SaveTest : EditorTest {
    std::string bbbsDir = dir / "bbbs/";
    SaveTest() {
        mkdir(bbbsDir.c_str(), 0755);
        writeBbbsConfig(bbbsDir, 4, bbbsDir + "text/");
        writeBytes(bbbsDir + "bbbscfg4.001", "");
        editEntry(1, 1).text = bbbsDir;
        testBbbsDirectory(bbbsDir);
    }
    // Reads the saved file with the reader both programs share.
    void loadAsTheRobot() {
        // The defaults go in first, so that values still in cfg from before the save cannot make a
        // check pass. What differs from a default afterwards came from the file.
        SetConfigDefaults();
        EXPECT_EQ(ReadConfigFile(), "");
        FinishConfigPaths();
    }
};

TEST(SaveAndExit, StoresEveryScreenAndTheRobotReadsItBack) {
    SaveTest t;
    editEntry(1, 2).text = t.dir / "kx/work/";
    editEntry(1, 3).text = t.dir / "kx/virus/";
    editEntry(1, 4).text = t.dir / "kx/logs/kx.log";
    // With robot mode on, the save would replace the node, nick and real name set below by its own
    // fixed values.
    editEntry(togglesScreen, robotModeItem).on = false;
    editEntry(2, 2).on = true;    // hide local users
    editEntry(3, 12).on = false;  // HELP
    editEntry(4, 1).text = "3";
    editEntry(4, 2).text = "1";
    editEntry(4, 3).text = "Robbie";
    editEntry(4, 4).text = "Robert the Robot";
    editEntry(5, 3).text = "Third ratio line";
    // Longer than the configuration keeps: 100 characters go in here and 80 come back. The yell
    // below goes from 128 to 120 in the same way.
    editEntry(5, 4).text = std::string(100, 'w');
    editEntry(6, 1).text = "25";
    editEntry(6, 4).text = std::string(128, 'c');
    editEntry(8, 1).text = t.dir / "kx/bull/lc.txt";
    editEntry(8, 2).text = t.dir / "kx/old/lc.old";
    editEntry(8, 3).text = "007";
    editEntry(8, 5).on = false;
    editEntry(9, 3).text = "Feb";
    editEntry(9, 26).text = "Sonntag";
    editEntry(10, 3).text = "5";
    editEntry(10, 4).text = "Kestrix";
    editEntry(10, 6).on = false;

    SaveResult r = SaveAndExit();
    ASSERT_TRUE(r.saved);
    EXPECT_TRUE(r.messages.empty());
    // Two of these come from directory fields. The other three come from file names, of which only
    // the directory part is made.
    for (const char* d : {"kx/work", "kx/virus", "kx/logs", "kx/bull", "kx/old"})
        EXPECT_TRUE(isDir(t.dir / d)) << d;

    t.loadAsTheRobot();
    EXPECT_EQ(cfg.bbbsDir, t.bbbsDir);
    EXPECT_EQ(cfg.workDir, t.dir / "kx/work/");
    EXPECT_EQ(cfg.logFile, t.dir / "kx/logs/kx.log");
    EXPECT_TRUE(cfg.hideLocalUsers);
    EXPECT_FALSE(cfg.robotMode);
    // Item 12 of the commands screen must land on index 12. The neighbour at 11 is checked too, so
    // that a shift by one shows.
    EXPECT_FALSE(cfg.commandEnabled[12]);
    EXPECT_TRUE(cfg.commandEnabled[11]);
    EXPECT_EQ(cfg.robotNode, 3);
    EXPECT_EQ(cfg.robotSpeed, 1);
    EXPECT_EQ(cfg.robotNick, "Robbie");
    EXPECT_EQ(cfg.robotRealName, "Robert the Robot");
    EXPECT_EQ(cfg.ratioText[3], "Third ratio line");
    EXPECT_EQ(cfg.welcomeText, std::string(80, 'w'));
    EXPECT_EQ(cfg.kbdPollNormalMs, 25);
    EXPECT_EQ(cfg.defaultYell, std::string(120, 'c'));
    EXPECT_EQ(cfg.lcBulletinFile, t.dir / "kx/bull/lc.txt");
    EXPECT_EQ(cfg.lcOldBulletinFile, t.dir / "kx/old/lc.old");
    // The typed "007" is read as a decimal number, so the leading zeros are gone.
    EXPECT_EQ(cfg.lcShowToNode, 7);
    EXPECT_FALSE(cfg.lcAutoReset);
    EXPECT_EQ(cfg.dateNames[3], "Feb");
    EXPECT_EQ(cfg.dateNames[26], "Sonntag");
    EXPECT_EQ(cfg.smsCost, 5);
    EXPECT_EQ(cfg.smsOrigin, "Kestrix");
    EXPECT_FALSE(cfg.smsAdjustClock);
}

// The typed node 2 gives way to BBBS's count of 4, and both typed names give way to the fixed nick
// and an empty real name. No field is left through afterItem here, so the save itself must apply
// the rule.
TEST(SaveAndExit, RobotModeSavesBbbsNodeCountAndTheFixedNick) {
    SaveTest t;
    editEntry(togglesScreen, robotModeItem).on = true;
    editEntry(4, 1).text = "2";
    editEntry(4, 3).text = "Other";
    editEntry(4, 4).text = "Real";
    ASSERT_TRUE(SaveAndExit().saved);
    t.loadAsTheRobot();
    EXPECT_EQ(cfg.robotNode, 4);
    EXPECT_EQ(cfg.robotNick, "Kestrix");
    EXPECT_EQ(cfg.robotRealName, "");
}

TEST(SaveAndExit, NodeRulesHoldForANodeNotEditedThisTime) {
    SaveTest t;
    editEntry(togglesScreen, robotModeItem).on = false;
    // With 4 nodes, 0 is raised to 1, 9 is lowered to 4, and 2 is within the range and stays.
    for (const auto& [stored, saved] :
         std::vector<std::pair<std::string, int>>{{"0", 1}, {"9", 4}, {"2", 2}}) {
        editEntry(4, 1).text = stored;
        ASSERT_TRUE(SaveAndExit().saved);
        t.loadAsTheRobot();
        EXPECT_EQ(cfg.robotNode, saved) << stored;
    }
}

TEST(SaveAndExit, AnEmptiedLogFileMeansNoLog) {
    SaveTest t;
    editEntry(1, 4).text = "";
    ASSERT_TRUE(SaveAndExit().saved);
    t.loadAsTheRobot();
    EXPECT_EQ(cfg.logFile, "NUL");
    // The way back: the stored "NUL" must appear in the field as empty again, not as a file name.
    LoadEditBuffer();
    EXPECT_EQ(editEntry(1, 4).text, "");
}

TEST(SaveAndExit, TheBuiltInTuneIsNotWritten) {
    SaveTest t;
    editEntry(6, 4).text = builtInTune;
    ASSERT_TRUE(SaveAndExit().saved);
    std::vector<int> tags = savedTags(t.dir / "kxcfg3.000");
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 9), 0);
    // Tag 8 shows that the file was written and could be read. Without this check, an empty list
    // of tags would also give a count of 0 for tag 9.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 8), 1);

    editEntry(6, 4).text = "!3";
    ASSERT_TRUE(SaveAndExit().saved);
    tags = savedTags(t.dir / "kxcfg3.000");
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 9), 1);
}

TEST(SaveAndExit, WithoutBbbsItWarnsAndSavesAllTheSame) {
    // The plain fixture is used because SaveTest would set up a BBBS directory. Robot mode then
    // has no node count to take, so the 5 in the field must survive.
    EditorTest t;
    editEntry(1, 1).text = t.dir / "nobbbs/";
    editEntry(togglesScreen, robotModeItem).on = true;
    editEntry(4, 1).text = "5";
    SaveResult r = SaveAndExit();
    EXPECT_TRUE(r.saved);
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0],
              "`4WARNING! `7Can't open \"" + t.dir / "nobbbs/" + "bbbcfg4.000\" for \"rb\".");
    EXPECT_EQ(r.messages[1], "`7Ambro's node stays 5: BBBS's node count is not known.");
    std::string bytes;
    ASSERT_TRUE(readWholeFile(t.dir / "kxcfg3.000", bytes));
    // Looks for the encoded number anywhere in the raw file, without loading it.
    EXPECT_NE(bytes.find(EncodeWord16(5)), std::string::npos);
}

TEST(SaveAndExit, ADirectoryThatCannotBeMadeLeavesTheFileUnwritten) {
    SaveTest t;
    writeBytes(t.dir / "kxcfg3.000", "old");
    writeBytes(t.dir / "blocked", "a file");
    editEntry(1, 2).text = t.dir / "blocked/work/";
    SaveResult r = SaveAndExit();
    EXPECT_FALSE(r.saved);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "`7Can't create directory `f\"" + t.dir / "blocked" + "\"`7.");
    // The directories are made before the file is replaced, so a failure there must leave the
    // earlier contents as they were.
    EXPECT_EQ(readBytes(t.dir / "kxcfg3.000"), "old");
}

TEST(SaveAndExit, AFullDiskLeavesTheOldFileAndSaysSo) {
    SaveTest t;
    writeBytes(t.dir / "kxcfg3.000", "old");
    replaceSetWriteFault(ENOSPC);
    SaveResult r = SaveAndExit();
    // The fault stays set until it is cleared. It is cleared before the first check because a
    // failing ASSERT leaves the test at once, and later writes would then fail as well.
    replaceSetWriteFault(0);
    EXPECT_FALSE(r.saved);
    ASSERT_EQ(r.messages.size(), 1u);
    // Only the start of the message is compared, since the text after the colon gives the cause.
    EXPECT_EQ(r.messages[0].rfind("`7Can't write `f\"kxcfg3.000\"`7: ", 0), 0u) << r.messages[0];
    EXPECT_EQ(readBytes(t.dir / "kxcfg3.000"), "old");
}

}  // namespace
