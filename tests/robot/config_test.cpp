/*
 * Checks how the global record cfg gets its defaults, is read from tagged items in kxcfg3.000 and
 * is written back, using real files in a temporary board directory. The fixture writes BBBS's two
 * configuration files, a test adds kxcfg3.000 through writeConfig, and a load then fills cfg and
 * the values derived from it, such as bbbs, nodeCfgSuffix and enabledCommands. That state belongs
 * to the process and outlives a test, so tests set what they depend on before checking it. Whole
 * records are compared as the bytes SaveConfigTo produces. The death tests let a load end a child
 * process and match the screen text it dumps to stderr.
 */
#include "common/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "common/configload.h"
#include "bbbs/tagged.h"
#include "common/console.h"
#include "common/programexit.h"
#include "common/convert.h"
#include "common/melodyfile.h"
#include "common/startdir.h"
#include "platform/files.h"
#include "robot/commandset.h"
#include "robot/configload.h"
#include "robot/layout.h"
#include "robot/state.h"
#include "support/fixture.h"
#include "support/records.h"
#include "support/services.h"

using namespace std::string_literals;

namespace {

// An item whose value is empty: length byte 1 and the trailing 0x00.
std::string emptyItem(int tag) { return item(tag, ""); }

// Returns the tags in file order with repeats kept, so a test can check both which items were
// written and their sequence. Bytes that do not parse to the end fail the calling test through the
// EXPECT.
std::vector<int> tagsOf(const std::string& bytes) {
    std::vector<int> tags;
    TaggedResult r =
        ParseTaggedItems(bytes, [&](int tag, const std::string&) { tags.push_back(tag); });
    EXPECT_TRUE(r.ok);
    return tags;
}

// A board in a temporary directory: the start directory holds kxcfg3.000, and
// bbbs/ holds BBBS's main and first node configuration.
class ConfigTest : public testing::Test {
protected:
    // dir has to stay declared before bbbsDir, whose initializer uses it; members are initialized
    // in declaration order.
    TempDir dir;
    std::string savedStart;
    std::string bbbsDir = dir / "bbbs/";
    std::string textDir = "/board/text/";

    void SetUp() override {
        savedStart = startDirectory();
        setStartDirectory(dir.path());
        ASSERT_TRUE(makeDirectories(bbbsDir));
        // Item 36 is a little-endian 16-bit node count, here 4, and item 278 is the text directory
        // from which the default bulletin path is built. The s suffix keeps the zero byte in the
        // literal; a plain C string would end before it.
        writeBytes(bbbsDir + "bbbscfg4.000", item(278, textDir) + item(36, "\x04\x00"s));
        writeBytes(bbbsDir + "bbbscfg4.001", item(8, "/board/node1.log"));
        // The death tests match a message as one bracketed screen row, so a row has to hold a full
        // temporary path plus the text around it.
        screenInit(160, 25);
        consoleSetLayout(startLayout(160, 25));
        consoleSetLogFile("NUL");
    }
    void TearDown() override {
        // The start directory and the date names are process-wide, and a robot load may have
        // replaced the names. Without this reset the next test would begin with them.
        setStartDirectory(savedStart);
        setDateNames(defaultDateNames());
    }

    // kxcfg3.000 pointing at the board, followed by the given items.
    void writeConfig(const std::string& items) {
        writeBytes(dir / "kxcfg3.000", item(0, bbbsDir) + items);
    }
    // Saves cfg under another name, so kxcfg3.000 stays as the test wrote it. Comparing two
    // results covers only what is saved: a field cut on writing or left out of the file cannot
    // show a difference.
    std::string savedBytes() {
        std::string path = dir / "saved.000";
        EXPECT_TRUE(SaveConfigTo(path));
        return readBytes(path);
    }
};

TEST_F(ConfigTest, DefaultPathsKeepTheCaseOfTheStartDirectory) {
    struct Case {
        const char* start;
        const char* prefix;
    };
    const Case cases[] = {
        {"/Home/SysOp/Kestrix/", "/Home/SysOp/Kestrix"},
        {"/", "/"},  // a root keeps its slash, so the paths get a double one
        {"C:\\BBS\\KX", "C:/BBS/KX"},
    };
    // Backslashes become slashes and one trailing slash goes before the default names are
    // appended, while letter case stays. "C:\BBS\KX" thus gives "C:/BBS/KX/work/", and the root
    // "/" gives "//work/".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        setStartDirectory(c.start);
        SetConfigDefaults();
        EXPECT_EQ(cfg.workDir, std::string(c.prefix) + "/work/");
        EXPECT_EQ(cfg.logFile, std::string(c.prefix) + "/kx.log");
        EXPECT_EQ(cfg.virusDir, std::string(c.prefix) + "/virus/");
    }
}

TEST_F(ConfigTest, DefaultsOfTheRecord) {
    // Two fields are changed first, so the checks show that SetConfigDefaults overwrites old
    // values and does not rely on a fresh record.
    cfg.robotNick = "changed";
    cfg.commandEnabled[7] = false;
    SetConfigDefaults();
    EXPECT_EQ(cfg.bbbsDir, "");
    EXPECT_EQ(cfg.robotNick, "Kestrix");
    EXPECT_EQ(cfg.ratioText[1], "This system requires @file fileratio and");
    EXPECT_EQ(cfg.ratioText[2], "@byte byteratio to allow you to download files.");
    EXPECT_EQ(cfg.ratioText[3], "");
    EXPECT_EQ(cfg.welcomeText, "Hello @nick! I'll serve you on node @ambronode.");
    EXPECT_EQ(cfg.defaultYell, "!0");
    EXPECT_EQ(cfg.smsOrigin, " Kestrix SMS");
    EXPECT_EQ(cfg.dateNames[1], "Jan");
    EXPECT_EQ(cfg.dateNames[24], "December");
    EXPECT_EQ(cfg.dateNames[25], "Sun");
    EXPECT_EQ(cfg.dateNames[38], "Saturday");
    // The flags count from 1, so entry 0 is left out and 400 enabled entries remain.
    EXPECT_EQ(std::count(cfg.commandEnabled.begin() + 1, cfg.commandEnabled.end(), true), 400);
    EXPECT_EQ(cfg.nodemsgPollMs, 1000);
    EXPECT_TRUE(cfg.lcShortList);
    EXPECT_FALSE(cfg.useAnsi);
}

TEST_F(ConfigTest, PartialFileLeavesEveryOtherFieldAtItsDefault) {
    writeConfig(item(3, "Robo"));
    EXPECT_FALSE(LoadConfig());
    // The loaded record is set aside while the expected one is built by hand in the same global,
    // then put back to be saved and compared. A successful LoadConfig yields false, which is why
    // the tests expect that.
    Config loaded = cfg;

    SetConfigDefaults();
    cfg.bbbsDir = bbbsDir;
    cfg.robotNick = "Robo";
    cfg.lcBulletinFile = textDir + "bull42";
    std::string want = savedBytes();
    cfg = loaded;
    EXPECT_EQ(savedBytes(), want);
    // Flags this high are not saved, so the byte comparison above cannot cover them.
    EXPECT_TRUE(cfg.commandEnabled[400]);
    EXPECT_EQ(bbbs.bbbsNodeCount, 4);
    EXPECT_EQ(nodeCfgSuffix, "001");
}

// An item that is present but empty differs from one that is absent: absent leaves the default,
// while empty clears an ordinary string. Tags 32 to 69 hold dateNames[1] to [38], so the first two
// items here are the first and last name.
TEST_F(ConfigTest, EmptyStringValues) {
    writeConfig(emptyItem(32) + emptyItem(69) + emptyItem(8) + emptyItem(2) + emptyItem(3));
    EXPECT_FALSE(LoadConfig());
    EXPECT_EQ(cfg.dateNames[1], "Jan");  // a name keeps its default
    EXPECT_EQ(cfg.dateNames[38], "Saturday");
    EXPECT_EQ(cfg.welcomeText, "");  // other strings are cleared
    EXPECT_EQ(cfg.robotNick, "");
    EXPECT_EQ(cfg.logFile, "NUL");  // no log
}

TEST_F(ConfigTest, ItemValuesAreDecodedCutAndTheLastOneWins) {
    // Unknown tag 999 is skipped and the second item 3 replaces the first, cut to 10 characters.
    // Numbers are little-endian and may be shorter than their field: one byte 07 gives 7, and 10
    // 27 00 is 0x2710, or 10000. A flag is true for a nonzero byte such as 5. Command flags start
    // at tag 70 for entry 1, so tag 74 is entry 5.
    writeConfig(item(3, "FirstNick") + item(999, "skipped") + item(3, "A-very-long-nick") +
                item(10, "\x07"s) +          // 16-bit item of one byte
                item(12, "\x10\x27\x00"s) +  // 10000 ms
                item(19, "\x00"s) + item(18, "\x05"s) + item(74, "\x00"s) +
                item(33, "Januarius-the-long-month") + item(4, std::string(40, 'r')));
    EXPECT_FALSE(LoadConfig());
    EXPECT_EQ(cfg.robotNick, "A-very-lon");
    EXPECT_EQ(cfg.robotNode, 7);
    EXPECT_EQ(cfg.nodemsgPollMs, 10000);
    EXPECT_FALSE(cfg.robotMode);
    EXPECT_TRUE(cfg.useAnsi);
    EXPECT_FALSE(cfg.commandEnabled[5]);
    EXPECT_EQ(cfg.dateNames[2], "Januarius-the-l");
    EXPECT_EQ(cfg.robotRealName, std::string(29, 'r'));
}

TEST_F(ConfigTest, DefaultYellExpansion) {
    struct Case {
        std::string stored;
        std::string want;
    };
    writeMelodyFile("");  // the default melody file, so that tune 1 exists
    // An expanded melody is cut to 120 characters, so the expected value is cut the same way.
    const std::string tune1 = readMelody(1).substr(0, 120);
    ASSERT_FALSE(tune1.empty());
    const Case cases[] = {
        {"!0", "!0"},                                     // a random tune at yell time
        {"!1", tune1},          {"!abc", builtInTune},    // not a number
        {"!1xyz", builtInTune}, {"!99999", builtInTune},  // no such melody
        {"+C+D+E", "+C+D+E"},                             // a tune of its own
        {"", builtInTune},
    };
    // Expansion takes both calls: LoadConfig stores the text as it is, and LoadConfigMelodies then
    // replaces "!n" by melody n. Text after "!" that is not entirely a number, a missing melody
    // and an empty value all give builtInTune.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeConfig(item(9, c.stored));
        EXPECT_FALSE(LoadConfig());
        LoadConfigMelodies();
        EXPECT_EQ(cfg.defaultYell, c.want);
    }
}

// The robot loads its configuration before the log is open: the melody steps, which
// may log an error, wait for LoadConfigMelodies.
TEST_F(ConfigTest, MelodyStepsWaitForTheirOwnCall) {
    writeConfig(item(9, "!1"));
    EXPECT_FALSE(LoadConfig());
    EXPECT_FALSE(fileExists(dir / "melody.kx"));
    EXPECT_EQ(cfg.defaultYell, "!1");

    // The log is open only around the melody step, so whatever kx.log holds afterwards came from
    // that call. It stays empty here because creating and reading the melody file succeeded.
    consoleSetLogFile(dir / "kx.log");
    LoadConfigMelodies();
    consoleSetLogFile("NUL");
    EXPECT_TRUE(fileExists(dir / "melody.kx"));
    EXPECT_EQ(cfg.defaultYell, readMelody(1).substr(0, 120));
    EXPECT_EQ(readBytes(dir / "kx.log"), "");

    // A melody file that cannot be read: the error reaches the log.
    std::remove((dir / "melody.kx").c_str());
    // A directory now takes the place of the melody file, so reading it fails even for root, whom
    // file permissions would not stop.
    ASSERT_TRUE(makeDirectories(dir / "melody.kx"));
    writeConfig(item(9, ""));
    EXPECT_FALSE(LoadConfig());
    consoleSetLogFile(dir / "kx.log");
    LoadConfigMelodies();
    consoleSetLogFile("NUL");
    EXPECT_NE(readBytes(dir / "kx.log").find("Can't open \"melody.kx\" for \"rt\"."),
              std::string::npos)
        << readBytes(dir / "kx.log");
    EXPECT_EQ(cfg.defaultYell, builtInTune);
}

TEST_F(ConfigTest, EnabledCommandsAreSortedWithDisabledWordsFirst) {
    writeConfig(item(70, "\x00"s) + item(81, "\x00"s));  // ">" and "HELP" off
    EXPECT_FALSE(LoadConfig());
    // This has to be an ASSERT, since the lines below index the list. Disabling a command does not
    // shorten it: the word becomes an empty string, which sorts before the rest, so two disabled
    // commands fill entries 0 and 1.
    ASSERT_EQ(enabledCommands.size(), 32u);
    EXPECT_EQ(enabledCommands[0], "");
    EXPECT_EQ(enabledCommands[1], "");
    EXPECT_EQ(enabledCommands[2], ">>");
    EXPECT_EQ(enabledCommands[3], "?");
    EXPECT_EQ(enabledCommands[31], "YELL");
    EXPECT_TRUE(std::is_sorted(enabledCommands.begin(), enabledCommands.end()));
    EXPECT_EQ(std::count(enabledCommands.begin(), enabledCommands.end(), "HELP"), 0);
    EXPECT_EQ(std::count(enabledCommands.begin(), enabledCommands.end(), "DD.MM"), 1);

    std::string allOff;
    // Tags 70 to 101 are the flags of the 32 command words, entries 1 to 32.
    for (int tag = 70; tag <= 101; tag++)
        allOff += item(tag, "\x00"s);
    writeConfig(allOff);
    EXPECT_FALSE(LoadConfig());
    EXPECT_EQ(std::count(enabledCommands.begin(), enabledCommands.end(), ""), 32);

    LoadConfigForEditor();
    buildEnabledCommands(true);  // the editor lists every word whatever its flag
    EXPECT_EQ(std::count(enabledCommands.begin(), enabledCommands.end(), ""), 0);
    EXPECT_FALSE(cfg.commandEnabled[1]);
}

TEST_F(ConfigTest, NodeConfigSuffixPadsToThreeDigits) {
    // Without the 001 file the loads can succeed only by opening the node file that item 471
    // selects. An empty file is enough, as it need only exist and parse. The bytes d2 04 are
    // 0x04d2, or 1234, which is longer than three digits and is not cut.
    std::remove((bbbsDir + "bbbscfg4.001").c_str());
    writeBytes(bbbsDir + "bbbscfg4.007", "");
    writeBytes(bbbsDir + "bbbscfg4.1234", "");
    writeConfig(item(471, "\x07\x00"s));
    EXPECT_FALSE(LoadConfig());
    EXPECT_EQ(nodeCfgSuffix, "007");
    writeConfig(item(471, "\xd2\x04"s));
    EXPECT_FALSE(LoadConfig());
    EXPECT_EQ(nodeCfgSuffix, "1234");
}

TEST_F(ConfigTest, RobotLoadInstallsDateNamesAndDerivedValues) {
    // Tag 32 is the short January and 33 the long one. The formatter cuts the short name to three
    // letters, while cfg keeps the whole text for saving.
    writeConfig(item(32, "Janvier") + item(33, "Janvier") + item(29, "/my/bulletin"));
    EXPECT_FALSE(LoadConfig());
    EXPECT_EQ(monthName(1, false), "Jan");
    EXPECT_EQ(monthName(1, true), "Janvier");
    EXPECT_EQ(cfg.dateNames[1], "Janvier");  // the record keeps what the file holds
    EXPECT_EQ(cfg.lcBulletinFile, "/my/bulletin");

    // Puts the default names back into the formatter, so that a change made by the editor's load
    // would be visible.
    setDateNames(defaultDateNames());
    LoadConfigForEditor();  // the editor leaves the formatter alone
    EXPECT_EQ(monthName(1, true), "January");
    EXPECT_EQ(cfg.dateNames[1], "Janvier");
}

TEST_F(ConfigTest, SaveWritesItemsInTheirOrderAndSkipsEmptyValues) {
    SetConfigDefaults();
    cfg.robotNode = 70000;
    const std::string bytes = savedBytes();

    // Empty by default, so absent: 0, 4, 7, 24, 25, 29, 473.
    std::vector<int> want = {1,  2,  3,  5,  6,  8,  9,  10, 11, 12, 13, 14, 15,
                             16, 17, 18, 19, 20, 21, 22, 23, 28, 30, 31, 472};
    for (int tag = 32; tag <= 102; tag++)
        want.push_back(tag);
    for (int tag : {470, 26, 471, 27, 474})
        want.push_back(tag);
    EXPECT_EQ(tagsOf(bytes), want);
    // Tag 10, length 3, then the low 16 bits of the number and the closing zero, which the length
    // includes. 70000 - 65536 = 4464, or 0x1170, stored as 70 11.
    EXPECT_NE(bytes.find("\x0a\x00\x03\x70\x11\x00"s), std::string::npos);  // 70000 as 4464

    // A yell equal to the built-in tune is left out of the file, just like an empty string.
    cfg.defaultYell = builtInTune;
    std::vector<int> tags = tagsOf(savedBytes());
    EXPECT_EQ(std::count(tags.begin(), tags.end(), 9), 0);
}

TEST_F(ConfigTest, SavedRecordLoadsBackTheSame) {
    SetConfigDefaults();
    cfg.bbbsDir = bbbsDir;
    cfg.robotNick = "Ambro";
    cfg.robotRealName = "Ambrosius";
    cfg.ratioText[3] = "third line";
    cfg.welcomeText = "Hi @nick";
    cfg.defaultYell = "!3";
    cfg.robotNode = 70000;
    cfg.robotSpeed = 28800;
    // The field is saved in three bytes, so 2^24 = 16777216 drops out and 250 is loaded back.
    cfg.nodemsgPollMs = 16777216 + 250;
    cfg.kbdPollIdleMs = 5000;
    cfg.lcShowToNode = 25;
    cfg.useAnsi = true;
    cfg.showYellTune = false;
    cfg.lcShortList = false;
    cfg.lcOldBulletinFile = "/old/bull";
    cfg.lcBulletinFile = "/new/bull";
    cfg.dateNames[3] = "Feb.";
    cfg.commandEnabled[33] = false;
    cfg.commandEnabled[34] = false;  // not kept: only the first 33 flags are written
    cfg.smsCentre = "+358401234";
    cfg.smsCost = 3;
    cfg.bbbsNodeCfg = 1;
    cfg.smsAdjustClock = false;
    // The first save becomes the file to load; the second, of the same unchanged record, is the
    // reference for the bytes saved after loading.
    writeBytes(dir / "kxcfg3.000", savedBytes());
    const std::string first = savedBytes();

    EXPECT_EQ(LoadConfigForEditor().problem, "");
    EXPECT_EQ(cfg.robotNode, 4464);
    EXPECT_EQ(cfg.nodemsgPollMs, 250);
    EXPECT_EQ(cfg.defaultYell, "!3");  // the editor does not expand it
    EXPECT_EQ(cfg.dateNames[3], "Feb.");
    EXPECT_FALSE(cfg.commandEnabled[33]);
    EXPECT_TRUE(cfg.commandEnabled[34]);
    EXPECT_FALSE(cfg.smsAdjustClock);
    cfg.robotNode = 70000;
    cfg.nodemsgPollMs = 16777216 + 250;
    EXPECT_EQ(savedBytes(), first);
}

// Saving skips empty values and the built-in tune, so those items are absent and the next load
// gives their defaults. A cleared field therefore does not survive a save and load, unlike an
// empty item already in the file.
TEST_F(ConfigTest, ClearedFieldsComeBackAsDefaults) {
    SetConfigDefaults();
    cfg.bbbsDir = bbbsDir;
    cfg.welcomeText = "";
    cfg.logFile = "";
    cfg.defaultYell = builtInTune;
    writeBytes(dir / "kxcfg3.000", savedBytes());
    EXPECT_FALSE(LoadConfig());
    EXPECT_EQ(cfg.welcomeText, "Hello @nick! I'll serve you on node @ambronode.");
    EXPECT_EQ(cfg.logFile, dir.path() + "kx.log");
    EXPECT_EQ(cfg.defaultYell, "!0");
}

TEST_F(ConfigTest, EditorKeepsWhatCameBeforeDamage) {
    const std::string good = item(0, bbbsDir) + item(3, "Robo");
    // The last item is cut to 6 of its 13 bytes: its length byte promises 10 and only 3 follow.
    // The reported offset is where that item starts, not where the data runs out.
    writeBytes(dir / "kxcfg3.000", good + item(8, "cut short").substr(0, 6));
    const ConfigLoadResult loaded = LoadConfigForEditor();
    EXPECT_EQ(cfg.robotNick, "Robo");
    EXPECT_EQ(cfg.welcomeText, "Hello @nick! I'll serve you on node @ambronode.");
    EXPECT_EQ(loaded.problem, "Configuration file \"" + dir.path() +
                                  "kxcfg3.000\" is damaged at byte " + std::to_string(good.size()) +
                                  ".");
    // Item 0 was read before the damage, so BBBS's own configuration could still be found and
    // loaded.
    EXPECT_EQ(bbbs.bbbsNodeCount, 4);
}

// Restores PATH at the end of a test that sets it.
struct PathGuard {
    std::string saved = GetEnvironment("PATH");
    ~PathGuard() { setenv("PATH", saved.c_str(), 1); }
};

TEST_F(ConfigTest, EditorFindsBbbsThroughPath) {
    PathGuard guard;
    const std::string empty = dir / "empty", withDir = dir / "withdir", linux = dir / "linux",
                      os2 = dir / "os2";
    for (const std::string& d : {empty, withDir, linux, os2})
        ASSERT_TRUE(makeDirectories(d));
    ASSERT_TRUE(makeDirectories(withDir + "/bbbs"));  // a directory of that name is not the program
    writeBytes(linux + "/bbbs", "");
    writeBytes(linux + "/bbbscfg4.000", item(36, "\x09\x00"s));
    writeBytes(os2 + "/bbbs.exe", "");

    // No kxcfg3.000 exists here, so the directory has to come from PATH. The search passes a
    // directory without the program, one where bbbs is itself a directory, and an empty entry,
    // then stops at the linux entry, whose trailing slash is not doubled.
    setenv("PATH", (empty + ":" + withDir + "::" + linux + "/:" + os2).c_str(), 1);
    LoadConfigForEditor();
    EXPECT_EQ(cfg.bbbsDir, linux + "/");
    EXPECT_EQ(bbbs.bbbsNodeCount, 9);

    // The first match in PATH order wins, and bbbs.exe counts as well as bbbs. With no
    // bbbscfg4.000 beside it the node count is 0, not the 9 of the previous load.
    setenv("PATH", (os2 + ":" + linux).c_str(), 1);
    LoadConfigForEditor();
    EXPECT_EQ(cfg.bbbsDir, os2 + "/");
    EXPECT_EQ(bbbs.bbbsNodeCount, 0);

    setenv("PATH", empty.c_str(), 1);
    const ConfigLoadResult loaded = LoadConfigForEditor();
    EXPECT_EQ(cfg.bbbsDir, "");
    EXPECT_EQ(loaded.problem, "");
}

// The child of a death test runs the whole test again with a temporary directory of
// its own; the exit hook shows the screen on stderr and removes that directory.
std::string childDir;

// Rows count from 1 and empty ones are skipped, so messages on separate rows come out as adjacent
// lines, which the patterns rely on. The error_code form of remove_all reports failure without
// throwing inside the exit hook.
void dumpScreenToStderr() {
    for (int r = 1; r <= screenRows(); r++) {
        std::string line = screenLine(r);
        if (!line.empty())
            std::fprintf(stderr, "[%s]\n", line.c_str());
    }
    std::fprintf(stderr, "quit=%d\n", quitFlag.load() ? 1 : 0);
    std::error_code ignored;
    std::filesystem::remove_all(childDir, ignored);
}

// WIFEXITED rules out a child killed by a signal, so a crash or abort does not pass as an orderly
// stop.
bool exitedNonZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

class ConfigDeathTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        childDir = dir.path();
    }
};

TEST_F(ConfigDeathTest, MissingConfigurationFileStops) {
    // The fixture never writes kxcfg3.000 itself, so it is missing unless a test creates it.
    EXPECT_EXIT(
        {
            setTestExitStep(dumpScreenToStderr);
            LoadConfigOrStop();
        },
        exitedNonZero,
        "\\[Configuration file \"kxcfg3\\.000\" not found\\.\\]\n"
        "\\[Please configure Kestrix with command \"KXCFG3\"\\.\\]\n");
}

TEST_F(ConfigDeathTest, MissingBbbsMainConfigurationStops) {
    std::remove((bbbsDir + "bbbscfg4.000").c_str());
    writeConfig("");
    EXPECT_EXIT(
        {
            setTestExitStep(dumpScreenToStderr);
            LoadConfigOrStop();
        },
        exitedNonZero,
        "\\[Can't open \"/tmp/kxtest\\.[^/]+/bbbs/bbbscfg4\\.000\" for \"rb\"\\.\\]\n"
        "\\[Kestrix/2: abnormal termination\\.\\]\nquit=1");
}

TEST_F(ConfigDeathTest, MissingRobotNodeConfigurationStops) {
    // Item 471 holds 5, which becomes the suffix 005, and the fixture provides only 001.
    writeConfig(item(471, "\x05\x00"s));
    EXPECT_EXIT(
        {
            setTestExitStep(dumpScreenToStderr);
            LoadConfigOrStop();
        },
        exitedNonZero,
        "\\[Can't open \"/tmp/kxtest\\.[^/]+/bbbs/bbbscfg4\\.005\" for \"rb\"\\.\\]\n"
        "\\[Kestrix/2: abnormal termination\\.\\]\nquit=1");
}

TEST_F(ConfigDeathTest, DamagedConfigurationFileStopsNamingTheOffset) {
    // Item 3 takes 2 tag bytes, 1 length byte, 4 characters and a zero, 8 in all, so the damaged
    // item starts at byte 8. Its length byte 0x30 promises 48 bytes and 5 follow.
    writeBytes(dir / "kxcfg3.000", item(3, "Robo") + "\x08\x00\x30Hello"s);
    EXPECT_EXIT(
        {
            setTestExitStep(dumpScreenToStderr);
            LoadConfigOrStop();
        },
        exitedNonZero,
        "\\[Configuration file \"/tmp/kxtest\\.[^/]+/kxcfg3\\.000\" is damaged at byte 8\\.\\]\n"
        "\\[Kestrix/2: abnormal termination\\.\\]\nquit=1");
}

TEST_F(ConfigDeathTest, DamagedBbbsConfigurationStopsNamingTheOffset) {
    // The intact item takes 2 + 1 + 2 + 1 = 6 bytes, hence the offset 6; the next promises 32
    // bytes and has 2. kxcfg3.000 itself is intact, so the message has to name the BBBS file.
    writeBytes(bbbsDir + "bbbscfg4.000", item(36, "\x04\x00"s) + "\x0e\x00\x20/x"s);
    writeConfig("");
    EXPECT_EXIT(
        {
            setTestExitStep(dumpScreenToStderr);
            LoadConfigOrStop();
        },
        exitedNonZero,
        "\\[File \"/tmp/kxtest\\.[^/]+/bbbs/bbbscfg4\\.000\" is damaged at byte 6\\.\\]\n"
        "\\[Kestrix/2: abnormal termination\\.\\]\nquit=1");
}

}  // namespace
