/*
 * Checks tunes on their way from text to sound and from file to title. normalizeTune reduces a
 * text to its notes, playTune turns a tune into tones that a recorder keeps in memory or in a WAV
 * file, readMelodyTune takes a tune and its title from melody.kx, and writeMelodyFile brings that
 * file into canonical form or adds a tune to it. The fixture gives a test its own start directory,
 * log and frozen clock. Player settings, fault hooks and the random source outlast a test, so
 * TearDown sets them back.
 */
#include "common/melody.h"
#include "common/melodyfile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/console.h"
#include "common/startdir.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/replace.h"
#include "platform/tone.h"
#include "support/fixture.h"
#include "support/wav.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// The writer puts a new tune above this line when the file has it, and at the end of the file
// otherwise.
const std::string marker = "; Have you added some tunes? Send this file to all of us!";

std::string crlf(std::initializer_list<std::string> lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

class MelodyTest : public testing::Test {
protected:
    void SetUp() override {
        // Has to be read before the next line replaces it, as TearDown puts this value back.
        oldStart = startDirectory();
        setStartDirectory(dir.path());
        setOldTunePlayer(false);
        // With false the tones are recorded without being waited for; the tests that measure time
        // switch to true.
        toneUseRecorder("", false);
        keyboardClear();
        // The log file appears with its first line, so a directory without test.log also shows
        // that nothing was logged.
        consoleSetLogFile(dir / "test.log");
    }
    void TearDown() override {
        // This runs before the members are destroyed, so the start directory and the log have left
        // the temporary directory by the time it goes away.
        setStartDirectory(oldStart);
        setOldTunePlayer(false);
        keyboardClear();
        consoleSetLogFile("NUL");
        filesSetFaultHook({});
        replaceSetWriteFault(0);
        melodySetRandomSource({});
        // Brings back the plain recorder after a test that wrote a WAV file, ran in real time or
        // chose a sound device.
        toneUseRecorder("", false);
    }
    std::string melody() const { return dir / "melody.kx"; }
    std::string logText() const { return readBytes(dir / "test.log"); }
    // What the writer may leave in the directory: the melody file and the test's log.
    std::set<std::string> dirEntries() const {
        // A set, because directory_iterator gives the names in no fixed order.
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.insert(e.path().filename().string());
        return names;
    }

    TempDir dir;
    // Log lines of these tests carry this time, as "240305 12:34".
    FrozenClock clock{makeTime(2024, 3, 5, 12, 34)};
    std::string oldStart;
};

// --- clean-up

struct Case {
    const char* in;
    const char* out;
};

TEST_F(MelodyTest, NormalizeExamplesAndPrefixOrders) {
    // "+" is written as soon as it is read, while an accidental waits for its note. So "#+c"
    // becomes "+#c", and in "+#bc" the "+" remains after the b is dropped and ends up in front of
    // the c. A text that starts with "!" is kept when digits follow and is emptied otherwise.
    const Case cases[] = {
        {"c #+d @@e xyz", "c+#d@e"},  // blanks and other letters dropped
        {"!12", "!12"},
        {"!x", ""},
        {"!", ""},
        {"!12a", ""},
        {"!1234567", "!1234567"},  // five characters after "!" are read, the rest kept
        {"+#bc", "+c"},            // "+" is written even though b cannot be sharp
        {"#+c", "+#c"},
        {"@+#a", "+#a"},
        {"#@a", "@a"},  // the last accidental wins
        {"@#@#g", "#g"},
        {"++a", "+a"},
        {"+@B", "+@B"},  // upper case keeps its length
        {"#b", ""},
        {"#e", ""},
        {"@c", ""},
        {"@f", ""},
        {"#a#c#d#f#g", "#a#c#d#f#g"},
        {"@a@b@d@e@g", "@a@b@d@e@g"},
        {"+p", "p"},
        {"#p", ""},
        {"P1 A", "A"},
        {"ab+#", "ab"},  // prefixes at the end add nothing
        {"hijk", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizeTune(c.in), c.out) << '"' << c.in << '"';
}

TEST_F(MelodyTest, NormalizeKeepsFortyStepsAndOtherCharactersUseSteps) {
    EXPECT_EQ(normalizeTune(std::string(60, 'c')), std::string(40, 'c'));
    // Each x uses up a step although it writes nothing: after 39 of them d is the 40th step and e
    // is cut.
    EXPECT_EQ(normalizeTune(std::string(39, 'x') + "de"), "d");
    std::string prefixed;
    // Forty steps of three characters are 120, below the 128 character limit, so it is the step
    // count that cuts this tune.
    for (int i = 0; i < 45; i++)
        prefixed += "+#c";
    std::string forty;
    for (int i = 0; i < 40; i++)
        forty += "+#c";
    EXPECT_EQ(normalizeTune(prefixed), forty);  // prefixes belong to their note's step
}

TEST_F(MelodyTest, NormalizeWithTheEmulatedBugHasNoStepLimitButStillOnly128Characters) {
    setOldTunePlayer(true);
    EXPECT_EQ(normalizeTune(std::string(60, 'c')), std::string(60, 'c'));
    EXPECT_EQ(normalizeTune(std::string(200, 'd')), std::string(128, 'd'));
}

// --- player

TEST_F(MelodyTest, PlayerTonesAndGaps) {
    struct PlayCase {
        const char* tune;
        // Pairs of frequency and milliseconds in the order played; frequency 0 is silence.
        std::vector<Tone> tones;
    };
    // A lower-case note sounds 150 ms with a gap of 20, an upper-case one 300 ms with a gap of 10,
    // and "+" doubles the frequency: a is 880, "+a" 1760. In "#+c" the "+" is used up by the
    // broken first step, so c sounds at 524 and not at 1048.
    const PlayCase cases[] = {
        {"a", {{880, 150}, {0, 20}}},
        {"A", {{880, 300}, {0, 10}}},
        {"+a", {{1760, 150}, {0, 20}}},
        {"#f", {{740, 150}, {0, 20}}},
        {"g", {{786, 150}, {0, 20}}},  // the table's g is 393
        {"@a", {{832, 150}, {0, 20}}},
        {"@b", {{934, 150}, {0, 20}}},
        {"+#@b", {{1868, 150}, {0, 20}}},  // "@" after "#" takes the flat table
        {"+#F", {{1480, 300}, {0, 10}}},
        {"p", {{0, 75}, {0, 20}}},
        {"P", {{0, 10}}},
        {"x", {{0, 10}}},
        {"#b", {{0, 20}}},                        // no such note: no tone, no wait, short gap
        {"#+c", {{0, 10}, {524, 150}, {0, 20}}},  // "+" after "#" is a step of its own
        {"@#a", {{0, 10}, {880, 150}, {0, 20}}},
        {"+", {{0, 10}}},
    };
    for (const PlayCase& c : cases) {
        // The recorder goes on adding from tune to tune, so it is emptied before each case.
        toneClearRecorded();
        playTune(c.tune);
        EXPECT_EQ(toneRecorded(), c.tones) << '"' << c.tune << '"';
    }
}

int soundCount(const std::vector<Tone>& tones) {
    int n = 0;
    // The comparison adds 1 for a sounding tone and 0 for a gap or a pause.
    for (const Tone& t : tones)
        n += t.hz > 0;
    return n;
}

// A screen following the tune is told each step's characters before it sounds.
TEST_F(MelodyTest, PlayerReportsEveryStepBeforeItSounds) {
    // The positions are those of a step's first and last character, both included: "+C" is 0 to 1
    // and p is 4 to 4.
    std::vector<std::pair<size_t, size_t>> steps;
    std::vector<size_t> tonesBefore;
    playTune("+C#dpa@x", [&](size_t first, size_t last) {
        steps.emplace_back(first, last);
        // The steps before the last add two entries each, a tone or pause and a gap, so a report
        // made in time sees 0, 2, 4, 6 and 8. A report made after the tone would see one more.
        tonesBefore.push_back(toneRecorded().size());
    });
    const std::vector<std::pair<size_t, size_t>> expected = {
        {0, 1}, {2, 3}, {4, 4}, {5, 5}, {6, 7}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(tonesBefore, (std::vector<size_t>{0, 2, 4, 6, 8}));
}

TEST_F(MelodyTest, PlayerStopsAfterFortySteps) {
    playTune(std::string(60, 'c'));
    auto rec = toneRecorded();
    EXPECT_EQ(soundCount(rec), 40);
    // 40 notes and 40 gaps.
    EXPECT_EQ(rec.size(), 80u);
}

TEST_F(MelodyTest, PlayerWithTheEmulatedBugPlaysAllNotesOfThe128WithoutGaps) {
    setOldTunePlayer(true);
    playTune(std::string(60, 'c'));
    auto rec = toneRecorded();
    // Without gaps a note is a single entry, so 60 notes give 60 and not 120.
    EXPECT_EQ(rec.size(), 60u);
    EXPECT_EQ(soundCount(rec), 60);
    toneClearRecorded();
    playTune(std::string(200, 'c'));
    // The step limit is off here, but the tune is still cut at 128 characters.
    EXPECT_EQ(toneRecorded().size(), 128u);
}

TEST_F(MelodyTest, AWaitingKeyStopsTheTuneAndStaysInTheQueue) {
    // The key is queued before the tune starts, so not even the first note may sound.
    keyboardPush('x');
    playTune("cdefgab");
    EXPECT_TRUE(toneRecorded().empty());
    // The player looks at the key without taking it; whoever reads the keyboard next still gets
    // it.
    EXPECT_EQ(keyboardGet(0), 'x');
}

TEST_F(MelodyTest, AKeyPressedDuringALongToneStopsItAtOnce) {
    toneUseRecorder("", true);
    auto t0 = SteadyClock::now();
    std::thread presser([] {
        // 100 ms falls inside the first C, which would sound for 300.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        keyboardPush(' ');
    });
    playTune("CCCCCCCC");  // 2.5 s when played to the end
    double took = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
    presser.join();
    // The press comes at 100 ms, which leaves the player less than 100 ms to notice it and return.
    EXPECT_LT(took, 200);
    int sounded = 0;
    for (const Tone& t : toneRecorded())
        sounded += t.hz > 0 ? t.ms : 0;
    // The recorder keeps the length that sounded, so the cut tone counts about 100 ms and not its
    // full 300.
    EXPECT_GE(sounded, 80);
    EXPECT_LT(sounded, 150);
    EXPECT_TRUE(keyboardPeek());
}

// The console thread takes every key within microseconds, so the queue is empty
// again long before the player looks; the press must stop the tune all the same.
TEST_F(MelodyTest, AKeyThatTheConsoleTakesAtOnceStillStopsTheTune) {
    toneUseRecorder("", true);
    std::atomic<bool> done{false};
    std::atomic<int> consoleGot{keyNone};
    std::thread console([&] {
        while (!done) {
            // The short wait lets the loop see `done` soon after it is set.
            int k = keyboardGet(30);
            if (k != keyNone)
                consoleGot = k;
        }
    });
    std::thread presser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        keyboardPush('x');
    });
    auto t0 = SteadyClock::now();
    playTune("CCCCCCCC");  // 2.5 s when played to the end
    double took = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
    presser.join();
    // Set only after the presser has ended, so the console is still reading when the key arrives.
    done = true;
    console.join();
    // Well below the 2.5 s of the whole tune, with more slack than the test above.
    EXPECT_LT(took, 600);
    // The console thread has been joined, so its last key is final.
    EXPECT_EQ(consoleGot, 'x');  // the key still reached the console
}

TEST_F(MelodyTest, TuneRenderedToWavMeasuresAsWritten) {
    const std::string wav = dir / "tune.wav";
    toneUseRecorder(wav, true);
    // Each sound with the silence that follows it, as the notation defines them.
    struct Sound {
        double hz, ms, gapMs;
    };
    // The p after "#f" makes no sound, so its 75 ms and its own gap of 20 join the gap before it
    // into one silence of 115 ms.
    const Sound expect[] = {
        {524, 150, 20}, {588, 150, 20},  {660, 150, 20},  {698, 150, 20},           {786, 150, 20},
        {880, 150, 20}, {988, 150, 20},  {1048, 300, 10}, {740, 150, 20 + 75 + 20}, {880, 300, 10},
        {934, 150, 20}, {1868, 150, 20}, {1244, 300, 10},
    };
    // The 13 sounds with their silences come to 2725 ms.
    double nominal = 0;
    for (const Sound& s : expect)
        nominal += s.ms + s.gapMs;
    auto t0 = SteadyClock::now();
    playTune("cdefgab+C#fpA@b+@b+#D");
    double took = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();

    WavFile w;
    ASSERT_TRUE(readWav(wav, w));
    std::vector<WavSegment> seg = wavSegments(w);
    // Sound and silence alternate and the last note has its gap too, so 13 sounds give 26
    // segments.
    ASSERT_EQ(seg.size(), 2 * std::size(expect));
    double total = 0;
    for (size_t i = 0; i < std::size(expect); i++) {
        SCOPED_TRACE(i);
        const WavSegment& tone = seg[2 * i];
        const WavSegment& gap = seg[2 * i + 1];
        ASSERT_TRUE(tone.sound);
        ASSERT_FALSE(gap.sound);
        EXPECT_NEAR(tone.hz, expect[i].hz, expect[i].hz * 0.01);
        EXPECT_NEAR(tone.ms, expect[i].ms, 5);
        EXPECT_NEAR(gap.ms, expect[i].gapMs, 5);
        total += tone.ms + gap.ms;
    }
    // Tighter than the single checks: 26 segments that were each 5 ms off would add up to 130 ms,
    // while 2 percent of 2725 is about 55. Small errors must not pile up in one direction.
    EXPECT_NEAR(total, nominal, nominal * 0.02);
    EXPECT_NEAR(took, nominal, nominal * 0.02);  // and it took that long to play
}

TEST_F(MelodyTest, MissingSoundDeviceIsLoggedOnceAndTheTuneStillTakesItsTime) {
    ASSERT_TRUE(toneSetMode("device:kx_no_such_pcm"));
    auto t0 = SteadyClock::now();
    playTune("c");
    playTune("c");
    double took = std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
    // Two notes of 170 ms make 340, less 1 ms for rounding.
    EXPECT_GE(took, 2 * (150 + 20) - 1);
    EXPECT_EQ(logText(), "240305 12:34 No sound device; yell tunes play silently.\r\n");
}

// --- reader

const std::string fixture = crlf({
    "; Kestrix tunes",
    ";  Alarm  ",
    "cde",
    "   CDE",  // directly under a tune: no title
    "",
    "+c+c",  // under an empty line: no title
    "  ;   Last one",
    "ggg",
    std::string(300, 'a'),
});

TEST_F(MelodyTest, ReaderCountsTunesAndTakesTitlesFromTheLineAbove) {
    writeBytes(melody(), fixture);
    // Title lines and the empty line do not count, which leaves cde, CDE, +c+c, ggg and the long
    // line.
    EXPECT_EQ(readMelody(0), "5");
    // Number 0 asks for the count, and a count has no title, not even the single blank that an
    // untitled tune gets.
    EXPECT_EQ(readMelodyTune(0).title, "");
    struct ReadCase {
        int n;
        std::string tune, title;
    };
    // A title loses its outer blanks and gets one blank in front, so ";  Alarm  " gives " Alarm"
    // and a tune without a title gives " ". A number past the last tune gives an empty tune.
    const ReadCase cases[] = {
        {1, "cde", " Alarm"},
        {2, "CDE", " "},
        {3, "+c+c", " "},
        {4, "ggg", " Last one"},
        {5, std::string(255, 'a'), " "},  // lines are read up to 255 characters
        {6, "", " "},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.n);
        MelodyTune t = readMelodyTune(c.n);
        EXPECT_EQ(t.tune, c.tune);
        EXPECT_EQ(t.title, c.title);
    }
}

TEST_F(MelodyTest, ReaderCreatesTheDefaultFileInTheStartDirectoryWhenMissing) {
    TempDir elsewhere;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // With the current directory moved away, a file made there instead of in the start directory
    // would be found below.
    ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
    // This first call creates the file; the next one reads it.
    std::string count = readMelody(0);
    MelodyTune first = readMelodyTune(1);
    std::string tune = first.tune;
    std::string title = first.title;
    // Goes back before the checks, as `elsewhere` is deleted at the end of the test.
    ASSERT_EQ(chdir(cwd), 0);

    EXPECT_FALSE(fileExists(elsewhere / "melody.kx"));
    EXPECT_EQ(count, "1");
    EXPECT_EQ(tune, melodyDefaultLine(5));
    EXPECT_EQ(title, " " + melodyDefaultLine(4).substr(2));
    std::string text = readBytes(melody());
    EXPECT_EQ(text.substr(0, 45), "; This file contains Kestrix''s yell tunes.\r\n");
    EXPECT_NE(text.find("\r\n;\r\n; =============================================="
                        "===============================\r\n;\r\n"),
              std::string::npos);
    // The 5 are the three characters of ";\r\n" and the two that end the marker line.
    EXPECT_EQ(text.substr(text.size() - marker.size() - 5), ";\r\n" + marker + "\r\n");
    int lines = 0;
    // Moving on by 2 passes the line end just found; without it the search would find the same one
    // forever.
    for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2)
        lines++;
    EXPECT_EQ(lines, 8);
    EXPECT_EQ(normalizeTune(tune), tune);  // the sample tune is already canonical
}

TEST_F(MelodyTest, ReaderReportsAFileThatCannotBeOpened) {
    writeBytes(melody(), fixture);
    // Only the melody file fails to open; other paths keep working, so the failure itself can be
    // logged.
    filesSetFaultHook([](const std::string& path, bool) {
        return path.ends_with("melody.kx") ? FileError::PathNotFound : FileError::None;
    });
    MelodyTune t = readMelodyTune(1);
    EXPECT_EQ(t.tune, "");
    EXPECT_EQ(t.title, "");
    EXPECT_NE(logText().find("12:34 Can't open \"melody.kx\" for \"rt\".\r\n"), std::string::npos);
}

// --- writer

TEST_F(MelodyTest, WriterRewritesTunesInCanonicalForm) {
    writeBytes(melody(), crlf({"  ; Mine", "  c #+d @@e xyz", "xyz", ";", "#b+#bc"}));
    writeMelodyFile("");
    // "xyz" has no notes and leaves an empty line in its place, so the lines below keep their
    // position.
    EXPECT_EQ(readBytes(melody()), crlf({"; Mine", "c+#d@e", "", ";", "+c"}));
    EXPECT_EQ(dirEntries(), (std::set<std::string>{"melody.kx"}));
    EXPECT_EQ(readMelody(0), "2");  // the line whose clean-up is empty no longer counts
}

// Every start runs the file through the writer: a file already in canonical form
// must keep its bytes, its inode and its time, and one that is not is rewritten.
TEST_F(MelodyTest, WriterRewritesTheFileOnlyWhenItsCleanedTextDiffers) {
    // A case gives the file's text, the tune to add if there is one, and the text expected
    // afterwards.
    struct WriteCase {
        const char* what;
        std::string before;
        std::string newTune;
        std::string after;  // empty: the file as it was
    };
    // Clean lines, CR LF everywhere and a marker at the end; several cases below spoil one of
    // these and expect this text back.
    const std::string canonical = crlf({"; Mine", "c+#d@e", ";", marker});
    std::string defaultText;
    for (int i = 0; i < melodyDefaultLineCount; i++)
        defaultText += melodyDefaultLine(i) + "\r\n";
    const WriteCase cases[] = {
        {"canonical", canonical, "", ""},
        {"the default file", defaultText, "", ""},
        {"empty", "", "", ""},
        {"a tune not in canonical form", crlf({"; Mine", "c #+d @@e xyz", ";", marker}), "",
         canonical},
        {"leading spaces", crlf({"  ; Mine", "c+#d@e", ";", marker}), "", canonical},
        {"lines ended by LF alone", "; Mine\nc+#d@e\n;\n" + std::string(marker) + "\n", "",
         canonical},
        {"no line end at the end", canonical.substr(0, canonical.size() - 2), "", canonical},
        {"a new tune", canonical, "EEE",
         crlf({"; Mine", "c+#d@e", ";", "; 2: saved melody", "EEE", ";", marker})},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(melody(), c.before);
        struct stat before {};
        ASSERT_EQ(stat(melody().c_str(), &before), 0);
        // A write that is tried fails loudly, so that an untouched file cannot hide one.
        const size_t logged = logText().size();
        // With this fault a write that is tried fails, and the failure adds a line to the log.
        replaceSetWriteFault(ENOSPC);
        writeMelodyFile(c.newTune);
        replaceSetWriteFault(0);
        // The log grows exactly in the cases that need a write.
        EXPECT_EQ(logText().size() != logged, !c.after.empty());
        if (!c.after.empty()) {
            // The failed try left the file alone, so the same call without the fault does the real
            // rewrite.
            writeMelodyFile(c.newTune);
            EXPECT_EQ(readBytes(melody()), c.after);
            continue;
        }
        struct stat after {};
        ASSERT_EQ(stat(melody().c_str(), &after), 0);
        EXPECT_EQ(readBytes(melody()), c.before);
        // A file put in place of the old one would have another inode even with equal bytes.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
}

TEST_F(MelodyTest, WriterInsertsANewTuneAboveTheMarkerLine) {
    // Two tunes are present, so the new one is titled 3. It is cleaned like the rest, "#+g e" to
    // "+#ge", and gets a \";\" line between it and the marker.
    writeBytes(melody(), crlf({"; A", "ccc", "; B", "ddd", ";", marker, "; after"}));
    writeMelodyFile("#+g e");
    EXPECT_EQ(readBytes(melody()), crlf({"; A", "ccc", "; B", "ddd", ";", "; 3: saved melody",
                                         "+#ge", ";", marker, "; after"}));
    // Reading it back shows that the number in the title is also the tune's number in the file.
    MelodyTune t = readMelodyTune(3);
    EXPECT_EQ(t.tune, "+#ge");
    EXPECT_EQ(t.title, " 3: saved melody");
}

TEST_F(MelodyTest, WriterAppendsANewTuneAtTheEndWithoutAMarkerLine) {
    writeBytes(melody(), crlf({"ccc", "; B", "ddd"}));
    writeMelodyFile("EEE");
    // Here the \";\" goes above the new title, to part it from the tune before.
    EXPECT_EQ(readBytes(melody()), crlf({"ccc", "; B", "ddd", ";", "; 3: saved melody", "EEE"}));
}

TEST_F(MelodyTest, WriterCreatesOnlyTheDefaultFileWhenMelodyFileIsMissing) {
    // The tune passed in is not stored: a missing file gives the default text and nothing else.
    writeMelodyFile("ccc");
    std::string expect;
    for (int i = 0; i < melodyDefaultLineCount; i++)
        expect += melodyDefaultLine(i) + "\r\n";
    EXPECT_EQ(readBytes(melody()), expect);
    EXPECT_EQ(readMelody(0), "1");
}

TEST_F(MelodyTest, AFullDiskLeavesTheMelodyFileAsItWasAndNoTemporaryFile) {
    // Not in canonical form, so that the writer has to try a write at all.
    const std::string before = crlf({"c #+d"});
    writeBytes(melody(), before);
    replaceSetWriteFault(ENOSPC);
    writeMelodyFile("ddd");
    replaceSetWriteFault(0);
    EXPECT_EQ(readBytes(melody()), before);
    // test.log is there because the failure was logged; a temporary file left behind would show as
    // a third name.
    EXPECT_EQ(dirEntries(), (std::set<std::string>{"melody.kx", "test.log"}));
    EXPECT_EQ(logText(), "240305 12:34 *** Can't write \"melody.kx\": disk full at "
                         "YELL://writemelody ***\r\n");
}

TEST_F(MelodyTest, WriterKeepsTheFileModeSoThatBbbsRunningAsAnotherUserStillReadsIt) {
    writeBytes(melody(), crlf({"c #+d"}));
    // Set by chmod after the file is made, so the umask has no part in the mode.
    ASSERT_EQ(chmod(melody().c_str(), 0664), 0);
    writeMelodyFile("");
    struct stat st {};
    ASSERT_EQ(stat(melody().c_str(), &st), 0);
    // The mask leaves the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0664u);
}

// Programs started side by side (the robot, the configuration program, bbsim loops)
// each rewrite the file whole; a reader must always find one whole file.
TEST_F(MelodyTest, ConcurrentWritersInSeveralProcessesNeverLeaveAnEmptyOrHalfFile) {
    // Long enough that a write is not one block: a torn file would show.
    std::vector<std::string> lines;
    for (int i = 0; i < 400; i++)
        lines.push_back(i % 2 ? "; tune " + std::to_string(i) : "cdefgab+c");
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    writeBytes(melody(), text);
    std::vector<pid_t> writers;
    for (int w = 0; w < 4; w++) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < 40; i++)
                writeMelodyFile("");
            // Ends the child at once, without the destructors and exit handlers it shares with the
            // parent; otherwise it could delete the test's directory.
            _exit(0);
        }
        writers.push_back(pid);
    }
    int bad = 0, looks = 0;
    for (bool running = true; running; looks++) {
        if (readBytes(melody()) != text)
            bad++;
        running = false;
        // waitpid gives 0 while a child still runs; for one that has ended it gives its pid, and
        // an error on later calls.
        for (pid_t pid : writers)
            running = running || waitpid(pid, nullptr, WNOHANG) == 0;
    }
    for (pid_t pid : writers)
        waitpid(pid, nullptr, 0);
    EXPECT_EQ(bad, 0) << "of " << looks << " looks";
    EXPECT_EQ(readBytes(melody()), text);
    EXPECT_EQ(dirEntries(), (std::set<std::string>{"melody.kx"}));
}

TEST_F(MelodyTest, WriterLeavesAnExistingFileItCannotReadInsteadOfWritingTheDefault) {
    const std::string before = crlf({"; precious", "c #+d"});
    writeBytes(melody(), before);
    filesSetFaultHook([](const std::string& path, bool create) {
        // Only opening for reading is denied. Creating would still work, so a writer that took the
        // failure for a missing file would replace the text with the default.
        return !create && path.ends_with("melody.kx") ? FileError::Denied : FileError::None;
    });
    writeMelodyFile("");
    filesSetFaultHook({});
    EXPECT_EQ(readBytes(melody()), before);
}

// --- melody title and random choice

TEST_F(MelodyTest, RandomTuneNumberNeverChoosesTheLastTwo) {
    // Below three tunes the answer is fixed, so a call to this source is itself a failure.
    melodySetRandomSource([](int) -> int {
        ADD_FAILURE() << "no random number is needed below three tunes";
        return 0;
    });
    EXPECT_EQ(randomTuneNumber(-1), 0);
    EXPECT_EQ(randomTuneNumber(0), 0);
    EXPECT_EQ(randomTuneNumber(1), 0);
    EXPECT_EQ(randomTuneNumber(2), 1);

    int seenBound = 0;
    melodySetRandomSource([&](int bound) {
        // For five tunes the bound is 5 - 2 = 3, and the number drawn, 0 to 2, is raised by 1. The
        // highest draw gives tune 3 and the lowest tune 1, so 4 and 5 are out of reach.
        seenBound = bound;
        return bound - 1;
    });
    EXPECT_EQ(randomTuneNumber(5), 3);
    EXPECT_EQ(seenBound, 3);
    melodySetRandomSource([](int) { return 0; });
    EXPECT_EQ(randomTuneNumber(5), 1);

    // An empty source brings back the built-in one.
    melodySetRandomSource({});
    std::set<int> seen;
    // With three possible results, 2000 draws miss one of them with practically no chance.
    for (int i = 0; i < 2000; i++)
        seen.insert(randomTuneNumber(5));
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
}

// Two threads' look-ups each get the title of their own tune, however they
// interleave: the title comes with the tune, not from a shared text.
TEST_F(MelodyTest, EachLookUpGetsItsOwnTitleOnAnyThread) {
    writeBytes(melody(), fixture);
    std::vector<MelodyTune> other;
    std::thread t([&] {
        for (int i = 0; i < 50; i++)
            other.push_back(readMelodyTune(4));
    });
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(readMelodyTune(1).title, " Alarm");
    // `other` is filled without a lock, so it may be read only after the thread has ended.
    t.join();
    for (const MelodyTune& m : other)
        EXPECT_EQ(m.title, " Last one");
}

}  // namespace
