// kxcfg3.000 as text: the value forms both ways, what a load refuses, the save's
// rules it applies, and the help box F1 shows over a field.
#include <gtest/gtest.h>

#include <thread>

#include "common/configitems.h"
#include "kxcfg3/fieldedit.h"
#include "kxcfg3/fieldhelp.h"
#include "kxcfg3/textform.h"
#include "editor.h"
#include "support/eventually.h"

namespace {

TEST(TextForm, ValuesGoToTextAndBackByteForByte) {
    // The bytes are in code page 437, as the configuration file holds them, and the text is UTF-8,
    // as a person edits it.
    struct Case {
        std::string bytes, text;
    };
    // Quotes appear only where the plain form would lose something: blanks at the ends, an empty
    // value, a quote at the start, or bytes that do not print. A quote in the middle needs none.
    // The literal with \x01 is split because C++ would otherwise read the b after it as another
    // hex digit.
    const std::vector<Case> cases = {
        {"Kestrix", "Kestrix"},
        {"Zo\x89 \x84", "Zoë ä"},
        {"  spaced  ", "\"  spaced  \""},
        {"", "\"\""},
        {"a\x01"
         "b\x7F",
         "\"a\\x01b\\x7f\""},
        {"\"quoted\" \\ back", "\"\\\"quoted\\\" \\\\ back\""},
        {"in \"the\" middle", "in \"the\" middle"},
        {"nbsp\xFF", "\"nbsp\\xff\""},
        {std::string("nul\0", 4), "\"nul\\x00\""},
        {"# not a comment", "# not a comment"},
    };
    // All 256 byte values in one string, the zero byte included, so its length must not depend on
    // a terminator.
    std::string every;
    for (int b = 0; b < 256; b++)
        every += static_cast<char>(b);
    std::string back, why;
    ASSERT_TRUE(parseTextValue(formatTextValue(every), back, why)) << why;
    EXPECT_EQ(back, every) << "every byte of code page 437 comes back";
    for (const Case& c : cases) {
        EXPECT_EQ(formatTextValue(c.bytes), c.text) << c.text;
        std::string back, why;
        // The blanks put around the text must be dropped, while those inside the quotes belong to
        // the value.
        ASSERT_TRUE(parseTextValue(" " + formatTextValue(c.bytes) + " ", back, why))
            << c.text << ": " << why;
        EXPECT_EQ(back, c.bytes) << c.text;
    }
}

TEST(TextForm, ValuesThatCannotBeReadAreRefusedWithTheReason) {
    // \x takes exactly two hex digits, so \x4 is refused like an unknown escape. The lone byte
    // \xC3 is an unfinished UTF-8 sequence and gets the same reason as a character outside the
    // code page.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Snow \xE2\x98\x83", "a character that code page 437 does not hold"},
        {"tab\there", "a control character (write it quoted, as \\x09)"},
        {"\"open", "the quote is not closed"},
        {"\"a\" b", "text after the closing quote"},
        {"\"\\n\"", "\\n is not one of \\\" \\\\ \\xHH"},
        {"\"\\x4\"", "\\x is not one of \\\" \\\\ \\xHH"},
        {"bad \xC3", "a character that code page 437 does not hold"},
    };
    for (const auto& [text, why] : cases) {
        std::string bytes, got;
        EXPECT_FALSE(parseTextValue(text, bytes, got)) << text;
        EXPECT_EQ(got, why) << text;
    }
}

TEST(TextForm, ALoadRefusesWhatTheFileCannotHoldNamingTheLineAndField) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"robotMode = off\nrobotNick = Bartholomew",
         "line 2: robotNick: at most 10 characters (this has 11)"},
        {"robotSpeed = 65536", "line 1: robotSpeed: at most 65535"},
        {"nodemsgPollMs = 16777216", "line 1: nodemsgPollMs: at most 16777215"},
        {"robotNode = -3", "line 1: robotNode: \"-3\" is not a number of digits"},
        {"# fine\n\nuseAnsi = maybe", "line 3: useAnsi: \"maybe\" is not on or off"},
        {"useAnsi =", "line 1: useAnsi: \"\" is not on or off"},
        {"nosuch = 1", "line 1: unknown field \"nosuch\" (kxcfg3 --dump lists them)"},
        {"commandEnabled.34 = off",
         "line 1: unknown field \"commandEnabled.34\" (kxcfg3 --dump lists them)"},
        {"robotNick Ann", "line 1: \"robotNick Ann\" is not name = value"},
        {"smsCost = 1\r\nsmsCost = 2\r\n", "line 2: smsCost: given twice (first on line 1)"},
        {"workDir = " + std::string(255, 'w'),
         "line 1: workDir: at most 254 characters (this has 255)"},
    };
    for (const auto& [text, error] : cases) {
        // A new fixture in each round keeps one text's load from affecting the next.
        EditorTest t;
        const TextLoad r = loadConfigurationText(text);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_EQ(r.error, error) << text;
    }
}

// What the text names is stored, whatever the screens let a person type; what it
// does not name is left out of the file, as it was; robot mode's values come in.
TEST(TextForm, ALoadStoresWhatTheTextNamesAndRobotModesValues) {
    EditorTest t;
    ASSERT_EQ(mkdir((t.dir / "bbs").c_str(), 0777), 0);
    writeBbbsConfig(t.dir / "bbs/", 6, "");
    // The text does not name robotMode, so the default, on, applies. It replaces the nick and
    // brings in node 6 from BBBS's configuration, which the text does not name either.
    const TextLoad r =
        loadConfigurationText("bbbsDir = " + t.dir / "bbs/" +
                              "\nrobotNick = Ann\nlcShortList = off\n"
                              "nonStdDescriptions = on\nwelcomeText = \"  hi \\x01 \"\n"
                              "# robotRealName = Someone\nsmsOrigin = it's [ok]\n");
    ASSERT_TRUE(r.ok) << r.error;
    // The changed nick gives the only note. The node was not in the text, so nothing the person
    // wrote was altered.
    EXPECT_EQ(r.notes, std::vector<std::string>{
                           "robotNick: robot mode sets it: \"Ann\" became \"Kestrix\""});
    std::string expected;
    // The comparison is byte for byte, so the order of the items counts as well as their values.
    // It does not follow the tag numbers: 472 comes before 470. The commented robotRealName must
    // leave no item.
    WriteConfigItem(expected, 0, t.dir / "bbs/");
    WriteConfigItem(expected, 3, "Kestrix");
    WriteConfigItem(expected, 8, "  hi \x01 ");
    WriteConfigItem(expected, 10, EncodeWord16(6));
    WriteConfigItem(expected, 22, EncodeFlag(true));
    WriteConfigItem(expected, 472, EncodeFlag(false));
    WriteConfigItem(expected, 470, "it's [ok]");
    EXPECT_EQ(r.bytes, expected);
}

TEST(TextForm, WithoutRobotModeTheNodeIsKeptWithinBbbssCountAndEmptyValuesAreLeftOut) {
    // The text starts with the byte-order mark some editors write.
    EditorTest t;
    writeBbbsConfig(t.dir.path(), 3, "");
    // The mark has to be skipped, or it would become part of the first name and bbbsDir would be
    // unknown.
    const TextLoad r = loadConfigurationText(
        "\xEF\xBB\xBF"
        "bbbsDir = " +
        t.dir.path() + "\nrobotMode = off\nrobotNode = 9\nwelcomeText =\nrobotSpeed =\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.notes, std::vector<std::string>{"robotNode: BBBS has 3 nodes: 9 became 3"});
    // Only three items remain. The empty welcomeText and robotSpeed are accepted but not stored,
    // while an empty on/off field is an error, as the useAnsi case above shows.
    std::string expected;
    WriteConfigItem(expected, 0, t.dir.path());
    WriteConfigItem(expected, 10, EncodeWord16(3));
    WriteConfigItem(expected, 19, EncodeFlag(false));
    EXPECT_EQ(r.bytes, expected);
}

TEST(TextForm, ALoadListsTheDirectoriesThatDoNotExistAndMakesNone) {
    EditorTest t;
    const TextLoad r =
        loadConfigurationText("bbbsDir = " + t.dir.path() + "\nworkDir = " + t.dir / "a/b/" +
                              "\nlogFile = " + t.dir / "a/log/kx.log\n");
    ASSERT_TRUE(r.ok) << r.error;
    // A parent comes before its child, and "a" is listed once although two paths need it. The log
    // file adds only its directory, and virus is there from the default, since the text does not
    // name it.
    EXPECT_EQ(r.missingDirs, (std::vector<std::string>{t.dir / "a", t.dir / "a/b", t.dir / "a/log",
                                                       t.dir / "virus"}));
    EXPECT_FALSE(isDirectory(t.dir / "a"));
    EXPECT_EQ(r.notes.size(), 1u) << "the warning that BBBS's configuration is not there";
}

TEST(TextForm, AWorkDirectoryAmongTheBoardsFilesIsRefused) {
    EditorTest t;
    const TextLoad r = loadConfigurationText("workDir = /\n");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("is the root directory"), std::string::npos) << r.error;
}

TEST(FieldHelp, SaysWhatTheSettingDoesItsDefaultAndItsCharacters) {
    EditorTest t;
    // The fields count from 0, so index 2 is item 3 of the screen, the nick.
    const FieldSpec& nick = screenSpec(4, false).fields.at(2);
    const std::vector<std::string> lines = fieldHelpLines(nick, false);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("The robot's user name", 0), 0u) << lines[0];
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Default: \"Kestrix\""), lines.end());
    std::string all;
    // The sentence looked for below may be broken over two lines of the box, so the lines are
    // joined with blanks first.
    for (const std::string& l : lines)
        all += l + " ";
    EXPECT_NE(all.find("Takes: printable characters; at most 10 characters."), std::string::npos)
        << all;
    const FieldSpec& work = screenSpec(1, false).fields.at(1);
    const std::vector<std::string> w = fieldHelpLines(work, false);
    // This default is not a fixed text: it contains the test's own directory.
    EXPECT_NE(std::find(w.begin(), w.end(), "Default: \"" + t.dir / "work/\""), w.end());
    const FieldSpec& moon = screenSpec(2, false).fields.at(0);
    const std::vector<std::string> m = fieldHelpLines(moon, true);
    EXPECT_NE(std::find(m.begin(), m.end(), "Space switches it off (never on)."), m.end());
}

// F1 in a field opens the box over the screen; keys other than Esc do nothing
// while it is open; Esc puts back what was under it and the editor goes on.
TEST(FieldHelp, F1ShowsTheBoxAndEscPutsTheScreenBack) {
    EditorTest t;
    OpenScreen(4);
    const FieldSpec& nick = screenSpec(4, false).fields.at(2);
    // Taken before the editor starts, so it shows the screen that Esc must bring back.
    std::vector<std::string> before;
    for (int row = 1; row <= 25; row++)
        before.push_back(screenRowText(row));
    // The key is queued before the thread starts, so it is the first one the editor reads.
    press(keyF1);
    std::string edited;
    // EditText returns only when the field is left, so it runs in its own thread while the test
    // watches the screen and sends keys.
    std::thread editor([&] { edited = EditText(nick, "Kes"); });
    // Over the screen, with the field in view.
    auto boxTop = [] {
        // Gives the row of the box's top line, or 0 when no box is open, which no row can be since
        // they start at 1.
        for (int row = 1; row <= 25; row++)
            if (rowUtf8(row).find("╔═[ robotNick ]═") != std::string::npos)
                return row;
        return 0;
    };
    // The box is drawn by the other thread at a time the test cannot know, so its appearance is
    // waited for.
    EXPECT_TRUE(eventually([&] { return boxTop() > 0; }));
    const int top = boxTop();
    EXPECT_NE(rowUtf8(top + 1).find("║ The robot's user name"), std::string::npos)
        << rowUtf8(top + 1);
    // The help box must leave the row of the field it explains uncovered.
    EXPECT_NE(rowUtf8(nick.row).find("Ambro's nick: Kes "), std::string::npos) << rowUtf8(nick.row);
    type("x");
    press(keyEscape);
    // The y is typed only once the box is gone, so it goes to the field and makes "Kes" into
    // "Kesy".
    EXPECT_TRUE(eventually([&] { return boxTop() == 0; }));
    type("y");
    press(keyTab);
    // The other thread writes edited, so it must have ended before the value is read.
    editor.join();
    EXPECT_EQ(edited, "Kesy") << "the x went to the help box";
    for (int row = 1; row <= 25; row++) {
        // The edited row is left out because its text has changed. The other 24 rows must match
        // the copy.
        if (row != nick.row) {
            EXPECT_EQ(screenRowText(row), before[static_cast<size_t>(row - 1)]) << "row " << row;
        }
    }
}

}  // namespace
