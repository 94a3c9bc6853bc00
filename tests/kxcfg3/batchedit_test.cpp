// Changes from the command line: the screens' character sets, translations and
// rules, all or nothing; and the dump of every stored field.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "common/configitems.h"
#include "kxcfg3/batchedit.h"
#include "kxcfg3/cmdline.h"
#include "kxcfg3/textform.h"
#include "editor.h"

namespace {

// What one call of applyChanges gave back, gathered in one value so that a test can check the
// verdict, the refusal and the notes together.
struct Applied {
    bool ok = false;
    std::string error;
    // Remarks on values that were accepted but altered, such as one cut to its width, in the order
    // the changes were given.
    std::vector<std::string> notes;
};

// Works on the editor's shared buffer, so a second call in the same test builds on what the first
// one left there. A test sets up its EditorTest before calling this.
Applied apply(const std::vector<std::string>& changes, bool expert = false) {
    Applied a;
    a.ok = applyChanges(changes, expert, a.error, a.notes);
    return a;
}

// The value the buffer would save for a field, as the robot's record holds it.
Config stored() {
    // The buffer is stored into a copy, so the global cfg stays as it was and a test can look at
    // the result, apply more and look again.
    Config c = cfg;
    storeEditBuffer(c);
    return c;
}

TEST(BatchEdit, ValuesAreTranslatedAndCutAsTheScreensDo) {
    EditorTest t;
    // Robot mode sets robotNick itself and would refuse the change below. It has to be off before
    // LoadEditBuffer, since the buffer takes its values from cfg at that moment.
    cfg.robotMode = false;
    LoadEditBuffer();
    Applied a = apply({"workDir=" + t.dir.path() + "\\kx\\work", "robotNick=Bartholomew the Great",
                       "kbdPollIdleMs=", "robotNode=0007", "ratioText.3=" + std::string(90, 'r'),
                       "dateNames.may.long=Toukokuu", "commandEnabled.dd.mm=off",
                       "hideLocalUsers=yes", "defaultYell=+CpPD"});
    ASSERT_TRUE(a.ok) << a.error;
    const Config c = stored();
    EXPECT_EQ(c.workDir, t.dir.path() + "/kx/work/")
        << "backslashes become slashes, a slash ends it";
    // The 21 characters of "Bartholomew the Great" are cut after the tenth, inside the first word.
    EXPECT_EQ(c.robotNick, "Bartholome");
    EXPECT_EQ(c.kbdPollIdleMs, 2000) << "an emptied number takes its default";
    // "0007" uses all four digits the field allows and is stored as the number 7.
    EXPECT_EQ(c.robotNode, 7);
    EXPECT_EQ(c.ratioText[3], std::string(80, 'r')) << "cut to the width the record keeps";
    EXPECT_EQ(c.dateNames[10], "Toukokuu");
    // The neighbouring entry keeps its text, so the change reached the long name alone.
    EXPECT_EQ(c.dateNames[9], "May");
    // The command's own name, dd.mm, holds a dot, so what follows "commandEnabled." must be taken
    // whole. Entry 9 goes off and entry 10 stays on.
    EXPECT_FALSE(c.commandEnabled[9]);
    EXPECT_TRUE(c.commandEnabled[10]);
    EXPECT_TRUE(c.hideLocalUsers);
    EXPECT_EQ(c.defaultYell, "+CppD") << "a capital P is the pause";
    // Nine changes give four notes: the leading zeros dropped from robotNode and the P turned into
    // p in defaultYell pass without one.
    ASSERT_EQ(a.notes.size(), 4u);
    // The old value in the note already has forward slashes, so the note reports only the slash
    // added at the end, not the backslashes that were turned.
    EXPECT_EQ(a.notes[0],
              "workDir: \"" + t.dir.path() + "/kx/work\" became \"" + t.dir.path() + "/kx/work/\"");
    EXPECT_EQ(a.notes[1], "robotNick: cut to 10 characters");
    EXPECT_EQ(a.notes[2], "kbdPollIdleMs: empty, so not stored; its default comes back");
    EXPECT_EQ(a.notes[3], "ratioText.3: cut to 80 characters");
}

TEST(BatchEdit, RefusalsNameTheField) {
    struct Case {
        std::vector<std::string> changes;
        bool expert;
        std::string error;
    };
    // Each case gives a single change, so the error can only be about that one. The number limits
    // differ in kind: 70000 has an acceptable number of digits but exceeds 65535, while 12345 is
    // refused for its fifth digit. lcShortList is refused even with the expert toggle on, unlike
    // nonStdDescriptions, whose message names the toggle as the way in.
    const std::vector<Case> cases = {
        {{"robotSpeed=9600x"}, false, "robotSpeed: \"x\" is not allowed here (digits only)"},
        {{"robotSpeed=70000"}, false, "robotSpeed: at most 65535"},
        {{"robotNode=12345"}, false, "robotNode: at most 4 digits"},
        {{"workDir=/a b/"},
         false,
         "workDir: \" \" is not allowed here (letters, digits and & - . / : @ [ ] ^ _)"},
        // The refused character itself, in the editor's code page (one byte, printed once as
        // UTF-8).
        {{"workDir=/tmp/\xC3\xA2"},
         false,
         "workDir: \"\x83\" is not allowed here (letters, digits and & - . / : @ [ ] ^ _)"},
        {{"smsOrigin=it's"},
         false,
         "smsOrigin: \"'\" is not allowed here (letters, digits and some punctuation; no apostrophe or brackets)"},
        {{"defaultYell=!1x"},
         false,
         "defaultYell: \"x\" is not allowed here (a tune of notes, prefixes and pauses, or ! and a melody number)"},
        {{"robotRealName=Snow \xE2\x98\x83"},
         false,
         "robotRealName: the value has a character that code page 437 does not hold"},
        {{"useAnsi=maybe"}, false, "useAnsi: \"maybe\" is not on or off"},
        {{"fullmoonStatus=on"}, false, "fullmoonStatus: it can only be switched off"},
        {{"nonStdDescriptions=on"},
         false,
         "nonStdDescriptions: the editor does not change this field without pxtn!"},
        {{"lcShortList=off"}, true, "lcShortList: the editor does not change this field"},
        {{"robotNick=Ann"},
         false,
         "robotNick: robot mode sets it (add robotMode=off to choose it)"},
        {{"nosuch=1"}, false, "unknown field \"nosuch\" (kxcfg3 --dump lists them)"},
        {{"robotNick"}, false, "\"robotNick\" is not name=value"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps one case's buffer from reaching the next. It starts in
        // robot mode, which the robotNick case depends on.
        EditorTest t;
        Applied a = apply(c.changes, c.expert);
        EXPECT_FALSE(a.ok) << c.changes[0];
        EXPECT_EQ(a.error, c.error) << c.changes[0];
    }
}

// A directory always ends in "/": one that has no room for it within the 254
// characters the file keeps is refused, never saved without it.
TEST(BatchEdit, ADirectoryWithoutRoomForItsSlashIsRefused) {
    // What counts is the length once the slash is there: 253 without one grows to 254 and fits,
    // 254 with one fits as it is, and 254 without one would need 255 and is refused.
    const struct {
        size_t length;  // of the text given, "/" + letters [+ "/"]
        bool slash;
        bool taken;
    } cases[] = {{253, false, true},
                 {254, true, true},
                 {254, false, false},
                 {255, true, false},
                 {255, false, false}};
    for (const auto& c : cases) {
        EditorTest t;
        // The flag counts as 1 or 0 in the subtraction, so the whole text has exactly the wanted
        // length: for 254 with a slash, 1 + 252 letters + 1.
        const std::string dir =
            "/" + std::string(c.length - 1 - c.slash, 'a') + (c.slash ? "/" : "");
        const std::string before = editEntry(1, 3).text;
        Applied a = apply({"virusDir=" + dir});
        const std::string what = std::to_string(c.length) + (c.slash ? " with /" : " without /");
        EXPECT_EQ(a.ok, c.taken) << what;
        const Config s = stored();
        if (c.taken) {
            // A directory given with its slash must come back unchanged, not with a second one.
            EXPECT_EQ(s.virusDir, c.slash ? dir : dir + "/") << what;
            EXPECT_LE(s.virusDir.size(), maxItemValue) << what;  // the file keeps it whole
        } else {
            EXPECT_EQ(a.error,
                      "virusDir: a directory ends in \"/\", and this one has no room for it: 253 "
                      "characters and the \"/\" at most")
                << what;
        }
    }
}

TEST(BatchEdit, RobotModeMayBeSwitchedOffAfterTheNodeAndTheNodeIsClamped) {
    EditorTest t;
    ASSERT_EQ(mkdir((t.dir / "bbs").c_str(), 0777), 0);
    // The directory must hold a BBBS configuration before the changes are applied, because
    // accepting bbbsDir makes the editor read the node count, here 6, from it.
    writeBbbsConfig(t.dir / "bbs/", 6, "");
    // robotNick comes before robotMode=off in the list and is still accepted, so the switch counts
    // for the whole set of changes wherever it stands. bbbsDir is given without its final slash
    // and gains one.
    Applied a =
        apply({"robotNode=9", "robotNick=Ann", "bbbsDir=" + t.dir / "bbs", "robotMode=off"});
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(bbbs.bbbsNodeCount, 6) << "the new BBBS directory was read";
    const Config c = stored();
    EXPECT_EQ(c.bbbsDir, t.dir / "bbs/");
    EXPECT_EQ(c.robotNick, "Ann");
    // The node was set before BBBS's count was known; saving clamps it again.
    EXPECT_EQ(c.robotNode, 9);
    // Entering the same node again, now that the count of 6 is known, brings 9 down to 6 and
    // leaves a note. Robot mode is already off in the buffer from the first call.
    Applied again = apply({"robotNode=9"});
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(stored().robotNode, 6);
    EXPECT_EQ(again.notes, std::vector<std::string>{"robotNode: \"9\" became \"6\""});
}

TEST(BatchEdit, DumpShowsEveryStoredFieldOnceInFileOrder) {
    EditorTest t;
    // The record holds text in code page 437 while the dump is UTF-8, so the ë has to survive the
    // way there and back.
    cfg.robotRealName = utf8ToCp437("Zoë Kestrel");
    cfg.commandEnabled[26] = false;
    // Saving comes before the dump because the dump tells the fields the file holds from those it
    // leaves out, which it prints as lines beginning with "# ".
    ASSERT_TRUE(SaveConfig());
    const std::string dump = configurationText(heldTags());
    size_t saved = 0;
    for (const ConfigItem& item : configItems()) {
        // Items that are never saved have no line in the dump, and counting them would upset the
        // total below.
        if (item.save == ConfigSave::Never)
            continue;
        saved++;
        // The leading line break ties the match to the start of a line, so a name cannot be found
        // inside a longer one. The dump gets one in front as well, so that its first line could
        // match too.
        const std::string line = "\n" + item.name + " = ", comment = "\n# " + item.name + " = ";
        EXPECT_TRUE(("\n" + dump).find(line) != std::string::npos ||
                    ("\n" + dump).find(comment) != std::string::npos)
            << item.name;
    }
    // The loop shows that each saved field appears at least once. The exact line count then rules
    // out a field printed twice or a line that belongs to none.
    EXPECT_EQ(static_cast<size_t>(std::count(dump.begin(), dump.end(), '\n')), saved + 4)
        << "four lines of header";
    EXPECT_NE(dump.find("\n# bbbsDir = \"\"\n"), std::string::npos)
        << "an empty directory is not in the file";
    EXPECT_NE(dump.find("\nrobotRealName = Zoë Kestrel\n"), std::string::npos);
    EXPECT_NE(dump.find("\nrobotNode = 1\n"), std::string::npos);
    EXPECT_NE(dump.find("\nrobotMode = on\n"), std::string::npos);
    // This is entry 26, switched off above. The dump names fields in the form a change takes, so a
    // name printed here can be used with --set.
    EXPECT_NE(dump.find("\ncommandEnabled.stat = off\n"), std::string::npos);
    EXPECT_NE(dump.find("\ncommandEnabled.> = on\n"), std::string::npos);
    EXPECT_NE(dump.find("\ndateNames.sat.long = Saturday\n"), std::string::npos);
    EXPECT_NE(dump.find("\ndateNames.jan.short = Jan\n"), std::string::npos);
    EXPECT_NE(dump.find("\ncommandEnabled.33 = on\n"), std::string::npos);
}

TEST(EditorArgs, ModesOptionsAndMistakes) {
    struct Case {
        std::vector<std::string> args;
        EditorArgs::Mode mode;
        bool expert;
        size_t changes;
    };
    using M = EditorArgs::Mode;
    // The toggle is recognised in either case and, among the words after --set, is not counted as
    // a change. "--set=b=2" is split at its first "=", leaving b=2 as the change. --version wins
    // over a --dump that follows, while --dump together with --load is a mistake, and so is
    // --make-dirs without --load.
    const std::vector<Case> cases = {
        {{}, M::Editor, false, 0},
        {{"PXTN!"}, M::Editor, true, 0},
        {{"--dump"}, M::Dump, false, 0},
        {{"--set", "a=1", "b=2"}, M::Set, false, 2},
        {{"--set", "a=1", "pxtn!", "--set=b=2"}, M::Set, true, 2},
        {{"--version", "--dump"}, M::Version, false, 0},
        {{"--help"}, M::Help, false, 0},
        {{"--set"}, M::Bad, false, 0},
        {{"--set", "a=1", "--dump"}, M::Bad, false, 1},
        {{"--frobnicate"}, M::Bad, false, 0},
        {{"stray"}, M::Editor, false, 0},  // any other word: the editor, without the toggle
        {{"stray", "PXTN!"}, M::Editor, true, 0},
        {{"--lod"}, M::Bad, false, 0},  // a mistyped option never opens the editor
        {{"-x"}, M::Bad, false, 0},
        {{"--dump=yes"}, M::Bad, false, 0},
        {{"--", "--dump"}, M::Editor, false, 0},  // after "--" a word is no option
        {{"--set", "a=1", "--", "--b=2"}, M::Set, false, 2},
        {{"--load", "board.txt"}, M::Load, false, 0},
        {{"--load=-", "--make-dirs"}, M::Load, false, 0},
        {{"--load"}, M::Bad, false, 0},
        {{"--make-dirs"}, M::Bad, false, 0},
        {{"--dump", "--load", "board.txt"}, M::Bad, false, 0},
    };
    for (const Case& c : cases) {
        const EditorArgs a = parseEditorArgs(c.args);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(a.mode, c.mode) << what;
        // For a mistake only the presence of a message matters; the toggle and the number of
        // changes are compared just for usable command lines.
        if (c.mode != M::Bad) {
            EXPECT_EQ(a.expert, c.expert) << what;
            EXPECT_EQ(a.changes.size(), c.changes) << what;
        } else {
            EXPECT_FALSE(a.problem.empty()) << what;
        }
    }
    EXPECT_EQ(parseEditorArgs({"--frobnicate"}).problem, "unknown option --frobnicate");
    // --make-dirs stands before --load here and after it in the table, so the check that it has a
    // --load cannot depend on their order.
    const EditorArgs load = parseEditorArgs({"--make-dirs", "--load", "board.txt"});
    EXPECT_EQ(load.loadFile, "board.txt");
    EXPECT_TRUE(load.makeDirs);
    // A lone "-" is kept as the file's name and not taken for an option.
    EXPECT_EQ(parseEditorArgs({"--load=-"}).loadFile, "-");
    EXPECT_FALSE(parseEditorArgs({"--load=-"}).makeDirs);
}

}  // namespace
