/*
 * Pages the SysOp on a small board and compares three results: the tones played, the texts sent to
 * a node and the lines added to the log. The fixture gives the tests five tunes in melody.kx, an
 * empty title, no cooldown, and a random source that records each bound and answers with a number
 * the test picked. A test sets cfg, sysopAvailable or external.kx first, then pages through yell
 * itself or, where the typed command matters, through the dispatcher with local and from. Expected
 * tones come from playing the same tune with playTune, or from a list written by hand for "ccc".
 */
#include "robot/yell.h"

#include <sys/stat.h>

#include <filesystem>

#include "common/melody.h"
#include "platform/keyboard.h"
#include "robot/reportboard.h"
#include "robot/yellnotify.h"
#include "support/eventually.h"

// Tones shown as "hz/ms" in failure messages.
[[maybe_unused]] static void PrintTo(const Tone& t, std::ostream* os) {
    *os << t.hz << "/" << t.ms;
}

namespace {

using Lines = std::vector<std::string>;
using Tones = std::vector<Tone>;

// Five tunes. Titles: " Alarm", " Wake up", " " (right under a tune), " Fanfare"
// (blanks trimmed), " " (an empty comment).
const std::string fiveTunes = "; The test's tunes\r\n"
                              ";\r\n"
                              "; Alarm\r\n"
                              "cde\r\n"
                              "; Wake up\r\n"
                              "CDE\r\n"
                              "ggg\r\n"
                              ";   Fanfare  \r\n"
                              "+c+e+g\r\n"
                              ";\r\n"
                              "aaa\r\n";

// tonesOf takes its answer from playTune, so a change in playTune could alter both sides of such a
// comparison and go unnoticed; these numbers would show it. Each c is 150 ms at 524 Hz followed by
// 20 ms of silence.
const Tones threeShortCs = {{524, 150}, {0, 20}, {524, 150}, {0, 20}, {524, 150}, {0, 20}};

// The start directory, random source, title, cooldowns and notifier belong to the whole process,
// not to the fixture. SetUp therefore puts each in a known state, and TearDown leaves nothing
// behind that points to this test's object or directory.
class Yell : public ReportBoard {
protected:
    std::string savedStart;
    std::vector<int> bounds;  // every bound the random source was asked for
    // Given as the answer to every bound, so a test keeps it below the bound it expects.
    int randomValue = 0;

    void SetUp() override {
        ReportBoard::SetUp();
        savedStart = startDirectory();
        setStartDirectory(dir.path());
        keyboardClear();
        // The lambda holds `this`, so TearDown has to take it out again before the fixture is
        // destroyed.
        melodySetRandomSource([this](int bound) {
            bounds.push_back(bound);
            return randomValue;
        });
        setYellTitle("");
        writeBytes(dir / "melody.kx", fiveTunes);
        yellForgetCooldowns();
        yellNotifyForget();
    }

    void TearDown() override {
        // Comes first, so that no notify program still runs while the state and the directory it
        // was started with are taken away.
        yellNotifyEnd();
        yellForgetCooldowns();
        melodySetRandomSource({});
        setYellTitle("");
        setStartDirectory(savedStart);
        ReportBoard::TearDown();
    }

    // What playTune makes of a tune, to compare a yell's sounds with.
    static Tones tonesOf(const std::string& tune) {
        // Cleared before, so that only this tune is recorded, and again after, so that the
        // expected tones cannot pass for those of a yell. A test that reads toneRecorded itself
        // must call tonesOf before its yell.
        toneClearRecorded();
        playTune(tune);
        Tones t = toneRecorded();
        toneClearRecorded();
        return t;
    }

    // Runs one yell and gives back what it played.
    Tones yellAndRecord(const std::string& args, int node) {
        // Both helpers clear the record first and return their own copy, so in
        // EXPECT_EQ(yellAndRecord(...), tonesOf(...)) it does not matter which one is evaluated
        // first. `sent` keeps this yell's replies until the next one.
        toneClearRecorded();
        sent.clear();
        yell(args, node);
        return toneRecorded();
    }

    static std::string melodyReply(const std::string& tune) {
        return "Paging SysOp with melody \"" + tune + "\"...";
    }
};

// --- the choice table

struct ChoiceCase {
    const char* name;
    std::string args;
    std::string defaultYell;
    std::string titleBefore;  // the melody title left by an earlier read
    int random;               // what the random source answers
    std::vector<int> bounds;  // the bounds it must be asked for (empty: not asked)
    std::string tune;         // the tune that must play
    std::string reply;
};

// The reply names the title if there is one and the notes otherwise. A title of one blank counts:
// tune 3 gives "with tune ...", an empty title gives "with melody". In the first row five tunes
// lead to the bound 3, the answer 1 picks the second tune, CDE, and its title replaces " Old". A
// default of "5" asks for the same bound, " 2" plays the first tune without asking, and "1" ends
// at the built-in tune.
const ChoiceCase choiceCases[] = {
    {"empty, random default", "", "!0", " Old", 1, {3}, "CDE", "Paging SysOp with tune Wake up..."},
    {"empty, own default keeps the title",
     "",
     "+c+c",
     " Old",
     0,
     {},
     "+c+c",
     "Paging SysOp with tune Old..."},
    {"empty, own default without a title",
     "",
     "+c+c",
     "",
     0,
     {},
     "+c+c",
     "Paging SysOp with melody \"+c+c\"..."},
    {"number", "4", "!0", " Old", 0, {}, "+c+e+g", "Paging SysOp with tune Fanfare..."},
    {"number of an untitled tune", "3", "!0", " Old", 0, {}, "ggg", "Paging SysOp with tune ..."},
    {"zero", "0", "+c+c", " Old", 2, {3}, "ggg", "Paging SysOp with tune ..."},
    {"number above the count",
     "7",
     "!0",
     " Old",
     0,
     {},
     builtInTune,
     "Paging SysOp with melody \"" + std::string(builtInTune) + "\"..."},
    {"negative number",
     "-2",
     "!0",
     " Old",
     0,
     {},
     builtInTune,
     "Paging SysOp with melody \"" + std::string(builtInTune) + "\"..."},
    {"own notes clear the title",
     "!ccc",
     "!0",
     " Old",
     0,
     {},
     "ccc",
     "Paging SysOp with melody \"ccc\"..."},
    {"own notes are cleaned up",
     "!c x#bd",
     "!0",
     "",
     0,
     {},
     "cd",
     "Paging SysOp with melody \"cd\"..."},
    {"anything else plays the built-in tune, title unchanged",
     "LIST 2",
     "!0",
     " Old",
     0,
     {},
     builtInTune,
     "Paging SysOp with tune Old..."},
    {"text after digits is not a number",
     "12abc",
     "!0",
     "",
     0,
     {},
     builtInTune,
     "Paging SysOp with melody \"" + std::string(builtInTune) + "\"..."},
    {"anything else, numeric default is a count",
     "hello",
     "5",
     "",
     0,
     {3},
     "cde",
     "Paging SysOp with tune Alarm..."},
    {"numeric default with leading blanks",
     "hello",
     " 2",
     " Old",
     0,
     {},
     "cde",
     "Paging SysOp with tune Alarm..."},
    {"numeric default too small for a choice",
     "hello",
     "1",
     " Old",
     0,
     {},
     builtInTune,
     "Paging SysOp with melody \"" + std::string(builtInTune) + "\"..."},
};

TEST_F(Yell, ChoiceTable) {
    for (const ChoiceCase& c : choiceCases) {
        SCOPED_TRACE(c.name);
        cfg.defaultYell = c.defaultYell;
        // Set in each round, because the round before may have left another title and some rows
        // expect the old one to be kept.
        setYellTitle(c.titleBefore);
        randomValue = c.random;
        bounds.clear();
        const Tones want = tonesOf(c.tune);
        // A tune without tones would equal a yell that stayed silent, and the row would pass
        // without proving anything.
        ASSERT_FALSE(want.empty());
        Tones played = yellAndRecord(c.args, cfg.robotNode);
        EXPECT_EQ(played, want);
        EXPECT_EQ(bounds, c.bounds);
        EXPECT_EQ(textsTo(cfg.robotNode), Lines{c.reply});
        // textsTo looks at one node; the total shows that no other node was sent anything.
        EXPECT_EQ(sent.size(), 1u);
    }
}

TEST_F(Yell, ZeroPicksOneOfTheFirstThreeOfFiveTunes) {
    // With the bound 3 the answers can be 0, 1 and 2, so the fourth and fifth tunes, "+c+e+g" and
    // "aaa", are out of reach of the draw.
    const std::string firstThree[] = {"cde", "CDE", "ggg"};
    for (int r = 0; r < 3; r++) {
        randomValue = r;
        bounds.clear();
        EXPECT_EQ(yellAndRecord("0", cfg.robotNode), tonesOf(firstThree[r])) << r;
        EXPECT_EQ(bounds, std::vector<int>{3});
    }
}

TEST_F(Yell, ZeroWithTwoTunesPlaysTheFirstAndWithOneTheBuiltInTune) {
    writeBytes(dir / "melody.kx", "; First\r\nab\r\n; Second\r\nAB\r\n");
    EXPECT_EQ(yellAndRecord("0", cfg.robotNode), tonesOf("ab"));
    EXPECT_EQ(textsTo(cfg.robotNode), Lines{"Paging SysOp with tune First..."});

    writeBytes(dir / "melody.kx", "; Only\r\nab\r\n");
    EXPECT_EQ(yellAndRecord("0", cfg.robotNode), tonesOf(builtInTune));
    EXPECT_EQ(textsTo(cfg.robotNode), Lines{melodyReply(builtInTune)});
    // Not cleared between the two yells, so it covers both: with two tunes as with one, the choice
    // is settled without a draw.
    EXPECT_TRUE(bounds.empty());
}

TEST_F(Yell, UnreadableMelodyFileFallsBackToTheBuiltInTune) {
    // The file has to go first, as mkdir fails on a name that is taken. Both steps are ASSERTs
    // because with the readable file still in place the yell would pick a tune from it.
    ASSERT_EQ(unlink((dir / "melody.kx").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "melody.kx").c_str(), 0755), 0);  // opens, but does not read
    cfg.defaultYell = "!0";
    EXPECT_EQ(yellAndRecord("", cfg.robotNode), tonesOf(builtInTune));
    EXPECT_EQ(textsTo(cfg.robotNode), Lines{melodyReply(builtInTune)});
    EXPECT_TRUE(bounds.empty());
}

TEST_F(Yell, ShowYellTuneOffNamesNoTune) {
    cfg.showYellTune = false;
    // One argument for each way to a tune: the default, a number in the file, the caller's own
    // notes and a number above the count.
    for (const std::string args : {"", "2", "!ccc", "7"}) {
        yellAndRecord(args, cfg.robotNode);
        EXPECT_EQ(textsTo(cfg.robotNode), Lines{"Paging SysOp..."}) << args;
    }
}

TEST_F(Yell, OwnNotesPlayThreeShortCs) {
    EXPECT_EQ(yellAndRecord("!ccc", cfg.robotNode), threeShortCs);
    EXPECT_EQ(textsTo(cfg.robotNode), Lines{"Paging SysOp with melody \"ccc\"..."});
}

// --- who may page

TEST_F(Yell, RemoteWhileNotAvailableGetsOnlyTheRefusal) {
    sysopAvailable = false;
    // Counting from here leaves out lines that are already in the log, so the page must add
    // exactly two: the one with the time and its continuation.
    const size_t before = logLines().size();
    EXPECT_TRUE(yellAndRecord("!ccc", 3).empty());
    EXPECT_EQ(textsTo(3), Lines{"SysOp not available."});
    EXPECT_EQ(sent.size(), 1u);
    Lines log = logLines();
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_EQ(log[before], "10:30 Paged by Ann Lee/3");
    EXPECT_EQ(log[before + 1], "      SysOp not available.");
}

// A cooldown in external.kx: the caller's second yell within it gets the answer and
// no tune; another caller, and the SysOp himself, yell as ever.
TEST_F(Yell, SecondYellWithinTheCooldownGetsTheAnswerAndNoTune) {
    writeBytes(dir / "external.kx", "[yell]\r\ncooldown 60\r\n");
    sysopAvailable = true;
    // Plays and starts the 60 seconds that the next page runs into.
    EXPECT_EQ(yellAndRecord("!ccc", 3), threeShortCs);
    const size_t before = logLines().size();
    EXPECT_TRUE(yellAndRecord("!ccc", 3).empty());
    EXPECT_EQ(textsTo(3),
              Lines{"You paged the SysOp a moment ago; you may yell again in 60 seconds."});
    Lines log = logLines();
    ASSERT_EQ(log.size(), before + 2);
    EXPECT_EQ(log[before + 1], "      Yelled again too soon: 60 s of the cooldown left.");
    EXPECT_EQ(yellAndRecord("!ccc", 2), threeShortCs);
    // Done twice in a row, since a single yell would play even if the SysOp's own yells started a
    // cooldown.
    EXPECT_EQ(yellAndRecord("!ccc", cfg.robotNode), threeShortCs);
    EXPECT_EQ(yellAndRecord("!ccc", cfg.robotNode), threeShortCs);
}

// A refusal while the SysOp is away starts no cooldown: once he is back, the
// caller's yell plays.
TEST_F(Yell, RefusalWhileAwayStartsNoCooldown) {
    writeBytes(dir / "external.kx", "[yell]\r\ncooldown 60\r\n");
    sysopAvailable = false;
    // If this refused page started the 60 seconds, the next yell would get the answer about
    // waiting and play nothing.
    EXPECT_TRUE(yellAndRecord("!ccc", 3).empty());
    sysopAvailable = true;
    EXPECT_EQ(yellAndRecord("!ccc", 3), threeShortCs);
}

// The notify program runs for a caller's page; while the SysOp is away only when
// the section asks for it, and then the caller still hears he is not available.
TEST_F(Yell, NotifyProgramRunsForCallersAndWhileAwayOnlyWhenAsked) {
    const std::string script = dir / "notify.sh";
    // The script appends with >>, so the file collects the runs one after another and a run too
    // many shows as extra lines. Every argument gets its own line, the "--" included.
    writeBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string section = "[yell]\r\nnotify " + script + " -- %n %N %a\r\n";
    writeBytes(dir / "external.kx", section);
    sysopAvailable = false;
    yellAndRecord("!ccc", 3);  // away, not asked for
    // Lets a program that was started come to its end before the file is looked for. Otherwise a
    // wrong start could go unseen just because the script had not written yet.
    yellNotifyEnd();
    sysopAvailable = true;
    yellAndRecord("!ccc", cfg.robotNode);  // the SysOp's own
    yellNotifyEnd();
    EXPECT_FALSE(std::filesystem::exists(script + ".args"));
    EXPECT_EQ(yellAndRecord("!ccc", 3), threeShortCs);
    yellNotifyEnd();
    EXPECT_EQ(readBytes(script + ".args"), "--\nAnn Lee\n3\navailable\n");
    writeBytes(dir / "external.kx", section + "notify-away yes\r\n");
    sysopAvailable = false;
    EXPECT_TRUE(yellAndRecord("!ccc", 2).empty());
    yellNotifyEnd();
    EXPECT_EQ(textsTo(2), Lines{"SysOp not available."});
    // The first four lines are from Ann's page and the last four from Bob's, whose page ran the
    // program with "away" although he himself was refused.
    EXPECT_EQ(readBytes(script + ".args"), "--\nAnn Lee\n3\navailable\n--\nBob\n2\naway\n");
}

TEST_F(Yell, RefusalCarriesTheReplyPrefixInAnsiMode) {
    useAnsi(true);
    sysopAvailable = false;
    yellAndRecord("", 3);
    EXPECT_EQ(textsTo(3), Lines{ansiPrefix + "SysOp not available."});
}

TEST_F(Yell, RemoteWhileAvailablePlays) {
    sysopAvailable = true;
    EXPECT_EQ(yellAndRecord("!ccc", 3), threeShortCs);
    EXPECT_EQ(textsTo(3), Lines{"Paging SysOp with melody \"ccc\"..."});
    EXPECT_TRUE(logHas("10:30 Paged by Ann Lee/3"));
    EXPECT_FALSE(logHas("      SysOp not available."));
}

TEST_F(Yell, LocalAlwaysPlaysThroughTheDispatcher) {
    sysopAvailable = false;
    // This page does not go through yellAndRecord, so the tones are cleared by hand.
    toneClearRecorded();
    local("yell !ccc");
    EXPECT_EQ(toneRecorded(), threeShortCs);
    EXPECT_EQ(textsTo(cfg.robotNode), Lines{"Paging SysOp with melody \"ccc\"..."});
    EXPECT_TRUE(logHas("10:30 Paged by local"));
    EXPECT_FALSE(logHas("      SysOp not available."));
}

// --- the list

const Lines fiveTunesList = {
    "Available yell tunes:", "  Alarm", "  Wake up", "  ", "  Fanfare", "  ", "Total 5 tunes"};

// In the expected list a title keeps its leading blank and gets one more: " Alarm" becomes "
// Alarm", and the two untitled tunes, whose title is a single blank, become lines of two blanks.
// These two still count towards the total of 5.
TEST_F(Yell, ListRequestsInAnyCaseListThroughTheDispatcher) {
    for (const std::string text : {"yell list", "YELL LIST", "Yell List", "yell  list "}) {
        SCOPED_TRACE(text);
        sent.clear();
        toneClearRecorded();
        from(3, text);
        EXPECT_EQ(textsTo(3), fiveTunesList);
        EXPECT_TRUE(toneRecorded().empty());
    }
    EXPECT_TRUE(logHas("10:30 Yell tune list sent to node 3"));
}

TEST_F(Yell, ListWithAnArgumentAfterItPagesInstead) {
    sysopAvailable = true;
    // Worked out before the page, because tonesOf clears the recorded tones that are read directly
    // below.
    const Tones want = tonesOf(builtInTune);
    // "LIST 2" is not the list request, not a number and not notes after "!", so it ends at the
    // built-in tune, as in the choice table.
    from(3, "YELL LIST 2");
    EXPECT_EQ(toneRecorded(), want);
    EXPECT_EQ(textsTo(3), Lines{melodyReply(builtInTune)});
}

TEST_F(Yell, LocalListIsLoggedAsSentToLocal) {
    yell("list", cfg.robotNode);
    EXPECT_EQ(textsTo(cfg.robotNode), fiveTunesList);
    EXPECT_TRUE(logHas("10:30 Yell tune list sent to local"));
}

TEST_F(Yell, ListTitleLinesHaveNoReplyPrefixInAnsiMode) {
    useAnsi(true);
    writeBytes(dir / "melody.kx", "; Alarm\r\ncde\r\n");
    yell("LIST", 3);
    EXPECT_EQ(textsTo(3), (Lines{ansiPrefix + "Available yell tunes:", "  Alarm",
                                 ansiPrefix + "Total 1 tunes"}));
}

TEST_F(Yell, ListOfAFileWithoutTunesOrUnreadableSaysNotFoundAndLogsNothing) {
    writeBytes(dir / "melody.kx", "; only comments\r\n;\r\n\r\n");
    yell("LIST", 3);
    EXPECT_EQ(textsTo(3), Lines{"Yell tunes not found."});

    sent.clear();
    ASSERT_EQ(unlink((dir / "melody.kx").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "melody.kx").c_str(), 0755), 0);
    yell("LIST", 3);
    EXPECT_EQ(textsTo(3), Lines{"Yell tunes not found."});
    // Looks through the whole log after both attempts, so neither the file of comments nor the
    // directory in its place may have left a line.
    for (const std::string& l : logLines())
        EXPECT_EQ(l.find("Yell tune list"), std::string::npos) << l;
}

}  // namespace
