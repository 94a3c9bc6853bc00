/*
 * Checks how files held by an earlier virus scan are scanned again and released to the upload
 * directory. The fixture plants a virus directory with its descript.ion and a script as scanner,
 * sends commands through dispatchMessage, and judges them by the console, the log and the files
 * left behind. The script's exit code becomes a verdict through the table in external.kx: 0 is
 * clean, 1 is infected, and a code without an entry is no verdict. Nothing but a clean verdict
 * lets a file go, and its descript.ion line supplies the upload name and the former description.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "bbbs/descript.h"
#include "platform/dirtree.h"
#include "robot/dispatcher.h"
#include "robot/quarantine.h"
#include "robot/scanboard.h"

namespace {

// The rule between the quarantine notice and the former description; its length has to match the
// one that the console shows.
const std::string dashes(42, '-');

// What the console showed (and the log, which the echo carries too).
class ConsoleEcho {
public:
    ConsoleEcho() : f_(std::tmpfile()) { consoleSetEcho(f_); }
    // The echo is switched off before the file is closed, or the console would go on writing to a
    // closed stream.
    ~ConsoleEcho() {
        consoleSetEcho(nullptr);
        std::fclose(f_);
    }
    // Reads the stream from its start. The flush comes first because C wants one, or a change of
    // position, between writing and reading the same stream. Reading up to the end leaves the
    // position where further output can follow.
    std::string text() const {
        std::fflush(f_);
        std::string out;
        std::rewind(f_);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f_)) > 0;)
            out.append(buf, n);
        return out;
    }

private:
    FILE* f_;
};

}  // namespace

// A virus directory with two files that an earlier scan held: one the scanner now
// finds clean, one it still finds infected. The scanner is a script that finds
// "INFECTED" in any file of its directory and says where it ran.
class Quarantine : public ScanBoard {
protected:
    void SetUp() override {
        ScanBoard::SetUp();
        // The order inside the script matters. It first notes its directory and what lies in it,
        // in files outside that directory so that the listing stays undisturbed. Then scan.wipe
        // makes it delete everything and report 0, INFECTED gives 1, and after that the number in
        // scan.rc is used, or 0 without that file. An infected file therefore gives 1 whatever
        // scan.rc says.
        writeScript(dir / "fakescan", "pwd >> \"" + dir / "scan.where" +
                                          "\"\n"
                                          "ls -A >> \"" +
                                          dir / "scan.seen" +
                                          "\"\n"
                                          "[ -f \"" +
                                          dir / "scan.wipe" +
                                          "\" ] && rm -f ./* && exit 0\n"
                                          "grep -rq INFECTED . && exit 1\n"
                                          "exit $(cat \"" +
                                          dir / "scan.rc" + "\" 2>/dev/null || echo 0)\n");
        // The command's "." makes the scanner look at the directory it is started in, so what it
        // judges depends on where the robot runs it.
        writeBytes(dir / "external.kx", "[upscan.cmd]\r\n" + dir / "fakescan" +
                                            " .\r\n[upscan.err]\r\n"
                                            "0 0 No viruses were found.\r\n1 2 Virus found.\r\n");
        ASSERT_TRUE(makeDirectories(dir / "virus"));
        // The held name differs from the uploaded FILE.ZIP, so a release has to learn the latter
        // from the line in descript.ion.
        writeBytes(dir / "virus/FILE.ZI0", "now clean\n");
        writeBytes(dir / "virus/bad.com", "INFECTED\n");
        writeBytes(
            dir / "virus/descript.ion",
            quarantineLine("bad.com", "Scanner failed.", "bad.com", "Nasty") + "\r\n" +
                quarantineLine("FILE.ZI0", "Scanner failed.", "FILE.ZIP", "A game@nversion 2") +
                "\r\n");
        writeBytes(dir / "up/descript.ion", "other.txt Kept\r\n");
    }
    std::string up(const std::string& name) const { return dir / ("up/" + name); }
    // The checks compare the whole text, so they depend on the order of the names too: capitals
    // come before small letters.
    std::string virusFiles() const {
        std::string out;
        for (const std::string& n : regularFileNames(dir / "virus"))
            out += n + " ";
        return out;
    }
    // The message starts with the sender's node number as one character, here the robot's own.
    // Each call has its own echo, so the text returned belongs to this command alone, while the
    // answer is left in last.
    std::string command(const std::string& line) {
        ConsoleEcho echo;
        last = dispatchMessage(std::string(1, static_cast<char>(cfg.robotNode)) + line);
        return echo.text();
    }
    Answer last = Answer::Done;
};

TEST_F(Quarantine, RescanListsOnlyTheCleanFileAndMovesNothing) {
    const std::string virusBefore = readBytes(dir / "virus/descript.ion");
    const std::string shown = command("rescan");
    EXPECT_EQ(last, Answer::Done);
    EXPECT_NE(shown.find("1 found clean, 1 still held, 0 without a verdict."), std::string::npos)
        << shown;
    // The stored text "A game@nversion 2" is shown as two lines, split at the @n, below the notice
    // and the rule.
    EXPECT_NE(shown.find("  FILE.ZI0\r\n"
                         "      FILE.ZI0 ZORozUrar: Scanner failed.\r\n"
                         "      Original filename: FILE.ZIP\r\n"
                         "      " +
                         dashes +
                         "\r\n"
                         "      A game\r\n"
                         "      version 2\r\n"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("  bad.com"), std::string::npos) << shown;
    EXPECT_NE(log().find("\"bad.com\" stays in quarantine: Virus found."), std::string::npos)
        << log();
    EXPECT_EQ(virusFiles(), "FILE.ZI0 bad.com descript.ion ");
    EXPECT_EQ(readBytes(dir / "virus/descript.ion"), virusBefore);
    EXPECT_EQ(readBytes(dir / "up/descript.ion"), "other.txt Kept\r\n");
    EXPECT_EQ(pathKind(up("FILE.ZIP")), PathKind::Missing);
    // One file at a time, each in a directory of the rescan's own inside the work
    // directory, which is gone afterwards.
    EXPECT_EQ(readBytes(dir / "scan.seen"), "FILE.ZI0\nbad.com\n");
    // Searching backwards from position 0 can match at the very start only, so this tests a
    // prefix. The work directory is resolved first because pwd may print the path without symbolic
    // links.
    const std::string where = readBytes(dir / "scan.where");
    EXPECT_EQ(where.rfind(realPath(inWork()) + "/rescan.", 0), 0u) << where;
    EXPECT_FALSE(directoryHasEntries(inWork()));
}

TEST_F(Quarantine, ReleasePutsTheFileAndItsDescriptionBack) {
    // No rescan has to come first: the release scans the file itself and acts on that verdict.
    const std::string shown = command("release FILE.ZI0");
    EXPECT_EQ(last, Answer::Done) << shown;
    EXPECT_EQ(readBytes(up("FILE.ZIP")), "now clean\n");
    // The notice and the rule are gone, the former text stands under the upload name again, and
    // the entry that was there before stays in front.
    EXPECT_EQ(readBytes(dir / "up/descript.ion"),
              "other.txt Kept\r\nFILE.ZIP A game@nversion 2\r\n");
    EXPECT_EQ(virusFiles(), "bad.com descript.ion ");
    EXPECT_EQ(readBytes(dir / "virus/descript.ion"),
              quarantineLine("bad.com", "Scanner failed.", "bad.com", "Nasty") + "\r\n");
    EXPECT_NE(
        log().find("Released \"FILE.ZI0\" from the virus directory to \"" + up("FILE.ZIP") + "\"."),
        std::string::npos)
        << log();
    EXPECT_FALSE(directoryHasEntries(inWork()));
}

TEST_F(Quarantine, ReleaseRefusesAndMovesNothing) {
    struct Case {
        const char* line;
        const char* said;
    };
    // The two files of this name differ in content, so overwriting the one in the upload directory
    // would show.
    writeBytes(up("taken.txt"), "BBBS's own\n");
    writeBytes(dir / "virus/taken.txt", "quarantined\n");
    // descript.ion does exist in the virus directory but does not count as a held file. The name
    // with "../" would reach an existing file if it were simply added to the directory, and it is
    // refused as unknown.
    const Case cases[] = {
        {"release taken.txt", "a file \"" /* up/taken.txt */},
        {"release bad.com", "does not find \"bad.com\" clean: Virus found.\r\n"},
        {"release nothing.zip", "the virus directory holds no file \"nothing.zip\""},
        {"release descript.ion", "holds no file \"descript.ion\""},
        {"release ../up/taken.txt", "holds no file"},
    };
    // Read once before the loop: no case may change anything, so they all have to match the same
    // starting state.
    const std::string upBefore = readBytes(dir / "up/descript.ion");
    const std::string virusBefore = readBytes(dir / "virus/descript.ion");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string shown = command(c.line);
        EXPECT_EQ(last, Answer::CouldNot);
        EXPECT_NE(shown.find("Not released: "), std::string::npos) << shown;
        EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
        EXPECT_EQ(readBytes(up("taken.txt")), "BBBS's own\n");
        EXPECT_EQ(virusFiles(), "FILE.ZI0 bad.com descript.ion taken.txt ");
        EXPECT_EQ(readBytes(dir / "up/descript.ion"), upBefore);
        EXPECT_EQ(readBytes(dir / "virus/descript.ion"), virusBefore);
    }
    // Refused before any scan: the file of that name is there already.
    EXPECT_EQ(readBytes(dir / "scan.seen").find("taken.txt"), std::string::npos);
}

TEST_F(Quarantine, AScannerWithoutAnswerReleasesNothingAndSaysSo) {
    writeBytes(dir / "scan.rc", "9");  // a level the table does not know
    std::string shown = command("rescan");
    // A file still infected is a result, and the rescan above answered Done with one. A file
    // without a verdict makes the answer CouldNot. bad.com counts as held even here, since the
    // script finds INFECTED before it looks at scan.rc.
    EXPECT_EQ(last, Answer::CouldNot);
    EXPECT_NE(shown.find("0 found clean, 1 still held, 1 without a verdict."), std::string::npos)
        << shown;
    EXPECT_NE(
        log().find("\"FILE.ZI0\" not rescanned: the virus scanner returned unknown error level 9"),
        std::string::npos)
        << log();
    // A missing verdict stops a release just as an infected file does, and FILE.ZI0 stays where it
    // is.
    shown = command("release FILE.ZI0");
    EXPECT_EQ(last, Answer::CouldNot);
    EXPECT_EQ(pathKind(up("FILE.ZIP")), PathKind::Missing);
    EXPECT_EQ(virusFiles(), "FILE.ZI0 bad.com descript.ion ");

    // The new table has no [upscan.cmd] section. The next command already notices it, so the
    // setting is not kept from the command before.
    writeBytes(dir / "external.kx", "[upscan.err]\r\n0 0 No viruses were found.\r\n");
    shown = command("rescan");
    EXPECT_EQ(last, Answer::CouldNot);
    EXPECT_NE(shown.find("No rescan: the virus scanner is not configured."), std::string::npos)
        << shown;
}

// Whatever empties the work directory while the scanner runs leaves it nothing to
// scan, and "clean" of nothing is no verdict.
TEST_F(Quarantine, ACopyGoneDuringTheScanIsNeverFoundClean) {
    // The file's presence alone is the switch. The script then deletes the copy and exits with 0,
    // the level for clean, so the exit code by itself would free both files, the infected one
    // included.
    writeBytes(dir / "scan.wipe", "");
    const std::string shown = command("rescan");
    EXPECT_EQ(last, Answer::CouldNot);
    EXPECT_NE(shown.find("0 found clean, 0 still held, 2 without a verdict."), std::string::npos)
        << shown;
    EXPECT_NE(log().find("\"bad.com\" not rescanned: its copy was gone when the scanner ended"),
              std::string::npos)
        << log();
    // A release goes by the same rule. The scanner deleted a copy only, so both held files are
    // still in the virus directory.
    command("release bad.com");
    EXPECT_EQ(last, Answer::CouldNot);
    EXPECT_EQ(virusFiles(), "FILE.ZI0 bad.com descript.ion ");
}

TEST_F(Quarantine, AnEmptyVirusDirectoryHasNothingToRescan) {
    for (const char* n : {"FILE.ZI0", "bad.com", "descript.ion"})
        ASSERT_TRUE(removeFile(dir / (std::string("virus/") + n)));
    const std::string shown = command("rescan");
    EXPECT_EQ(last, Answer::Done);
    EXPECT_NE(shown.find("holds no file to rescan."), std::string::npos) << shown;
    // The script writes this file at every run, so its absence proves that no scanner was started.
    EXPECT_FALSE(fileExists(dir / "scan.where"));
}

TEST(QuarantineLine, TellsTheUploadNameAndThePreviousDescription) {
    struct Case {
        std::string line, name, previous;
    };
    // The first rule ends the notice, so a rule inside the former text stays part of it, as in
    // "x", dashes, "y". A line without the notice gives its first word as the name and no former
    // description, and an empty line gives two empty texts.
    const Case cases[] = {
        {quarantineLine("a.zip", "Why.", "a.zip", "Text@nmore"), "a.zip", "Text@nmore"},
        {quarantineLine("a.zi0", "Why.", "a.zip", "Text"), "a.zip", "Text"},
        {quarantineLine("a.zi0", "Why.", "a.zip", ""), "a.zip", ""},
        {quarantineLine("a.zi0", "Why.", "a.zip", "x@n" + dashes + "@ny"), "a.zip",
         "x@n" + dashes + "@ny"},
        // Cut inside the original name: that name is no one's; the stored one stays.
        {"a.zi0 ZORozUrar: Why.@nOriginal filename: a.z", "a.zi0", ""},
        {"a.zip no line of ours", "a.zip", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The line end is added as it stands in the file; it must turn up neither in the name nor
        // in the description.
        const QuarantineStory s = quarantineStoryOf(c.line + "\r\n");
        EXPECT_EQ(s.uploadName, c.name);
        EXPECT_EQ(s.previous, c.previous);
    }
    // @n breaks the line and @@ stands for a single @. The @n at the end still opens a line, so
    // the third one is empty.
    EXPECT_EQ(descriptionShownLines("a@nb@@c@n"), (std::vector<std::string>{"a", "b@c", ""}));
}
