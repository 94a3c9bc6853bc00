/*
 * Puts uploads through the scan on a small board built for each test, with shell scripts as
 * unpacker and virus scanner, and checks the outcome from outside: the messages to the node, where
 * the file ended up, descript.ion and the log. Tests and scripts talk through files in the board's
 * directory: a test sets the wanted exit codes in scan.rc and unpack.rc, and the scripts leave
 * what they were given in unpack.args and scan.seen. Configuration, exit code and upload must
 * therefore be in place before the scan. ScanUpload does it in one call; the last tests use
 * uploadNoticeNow and ScanQueuedUpload instead, so that the board can change between the two.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "bbbs/archivers.h"
#include "common/convert.h"
#include "common/workdir.h"
#include "platform/dirtree.h"
#include "robot/scanboard.h"
#include "robot/external.h"
#include "robot/upload.h"

namespace {

// The rule between the robot's verdict and the uploader's own text in the virus directory's
// descript.ion. Tests compare that file whole, so the length has to match to the character.
const std::string dashes(42, '-');

}  // namespace

// A board with an upload directory, a work and a virus directory, fake archives
// ("FAKEARC" and lines of name|content) with their fake unpacker, and a fake scanner
// that lists what it sees and ends with the exit code the test chose.
class Uploads : public ScanBoard {
protected:
    // The messages in the order they were sent, each with its node. They add up over the scans of
    // one test, so a test that scans in a loop clears the list first.
    std::vector<std::pair<int, std::string>> sent;

    // Starts each test from the good case: John Smith on node 3, a scanner that answers 0 and an
    // unpacker that succeeds, since unpack.rc does not exist yet and the script then ends with 0.
    // A test changes only what it is about.
    void SetUp() override {
        ScanBoard::SetUp();
        writeNodes({{3, "John", "JOHN SMITH"}});
        setSendHook([this](int node, const std::string& text) { sent.push_back({node, text}); });
        // The fake unpacker notes its argument, skips the "FAKEARC" line and splits each further
        // line at the first "|": "sub/dir/game.exe|binary" creates sub/dir and a game.exe holding
        // "binary" and CR LF. Paths are relative, so the files land in the directory the robot
        // starts it in. The exit code comes last, so an unpacker told to fail has still written
        // its files, as a half-unpacked archive would.
        writeScript(
            dir / "fakeunpack",
            "echo \"$1\" > \"" + dir / "unpack.args" +
                "\"\n"
                "tail -n +2 \"$1\" | while IFS='|' read n c; do mkdir -p \"$(dirname \"$n\")\"; "
                "printf '%s\\r\\n' \"$c\" > \"$n\"; done\n"
                "exit $(cat \"" +
                dir / "unpack.rc" + "\" 2>/dev/null || echo 0)\n");
        // The fake scanner lists the regular files below its current directory, sorted so that the
        // order is fixed, and overwrites the list of the scan before. For -1 it kills itself with
        // SIGKILL: no exit code exists then, which is how a crashed scanner looks to the robot.
        writeScript(dir / "fakescan", "find . -type f | sort > \"" + dir / "scan.seen" +
                                          "\"\n"
                                          "rc=$(cat \"" +
                                          dir / "scan.rc" +
                                          "\")\n"
                                          "[ \"$rc\" = -1 ] && kill -9 $$\nexit $rc\n");
        archivers("fakeunpack %p");
        // Each line of [upscan.err] gives an exit code, an action and the text for the uploader.
        // Action 0 keeps the upload, 1 moves it to the virus directory and 2 destroys it. Code 13
        // shares action 2, which shows that the code itself is not taken as the action; code 7
        // names an action the robot does not know, and code 4 is left without a line on purpose.
        external("[upscan.cmd]\r\n" + dir / "fakescan" +
                 " .\r\n[upscan.err]\r\n"
                 "0 0 No viruses were found.\r\n1 1 Suspicious file.\r\n2 2 Virus found.\r\n"
                 "7 7 Odd action\r\n13 2 Virus found.\r\n");
        scanner(0);
    }
    // The hook holds a pointer to this fixture, so it has to go before the fixture does; a message
    // sent later would write into a destroyed list.
    void TearDown() override {
        setSendHook({});
        ScanBoard::TearDown();
    }

    // Writes the archiver list with three signatures. The command for "FAKEARC" is taken relative
    // to the board's directory, so a test can switch to another script or to a name that does not
    // exist; "PLAIN" has "-" for its command, a type that is known but not unpacked.
    void archivers(const std::string& fakeUnpack) {
        writeBytes(dir / "external.bbb",
                   "; archivers\r\n" + encodeArchiverSections({{0, "PK\x03\x04", "unzip %p"},
                                                               {0, "PLAIN", "-"},
                                                               {0, "FAKEARC", dir / fakeUnpack}}));
    }
    void external(const std::string& text) { writeBytes(dir / "external.kx", text); }
    // The code stays in force for all later scans of the test until it is set again; the same goes
    // for unpacker().
    void scanner(int rc) { writeBytes(dir / "scan.rc", std::to_string(rc)); }
    void unpacker(int rc) { writeBytes(dir / "unpack.rc", std::to_string(rc)); }
    // Stores the file and appends a line to descript.ion as the board would. The line is added
    // even when one for this name is still there, so repeated uploads of a file that was kept pile
    // up lines.
    void upload(const std::string& name, const std::string& bytes,
                const std::string& desc = "Uploaded") {
        writeBytes(dir / ("up/" + name), bytes);
        writeBytes(dir / "up/descript.ion",
                   readBytes(dir / "up/descript.ion") + name + " " + desc + "\r\n");
    }
    // Gives the texts without their nodes, and fails the test if a message went to a node other
    // than 3, so callers need to compare only the wording.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (auto& [node, text] : sent) {
            EXPECT_EQ(node, 3);
            out.push_back(text);
        }
        return out;
    }
    std::string up(const std::string& name) const { return dir / ("up/" + name); }
    // rmdir succeeds only on an empty directory, which makes it the check itself; mkdir then puts
    // the directory back for the next scan. When something was left inside, nothing is changed and
    // the answer is false.
    bool workEmpty() const {
        return rmdir(inWork().c_str()) == 0 && mkdir(inWork().c_str(), 0755) == 0;
    }
};

// Runs one plain file through each kind of answer: a known code with a known action (0, 1, 2, 13),
// a code without a line (4), a scanner ended by a signal (-1) and a known code with an unknown
// action (7). In the last three the upload has to stay where it is, because nothing said what to
// do with it.
TEST_F(Uploads, APlainFileByTheScannersExitCode) {
    struct Case {
        int rc;
        std::vector<std::string> replies;
        PathKind left;
        bool quarantined;
        // A piece of the log that this case adds; the whole log is searched for it.
        const char* logged;
    };
    // Code 13 traced: its line in external.kx says action 2, so the uploader reads "Virus found."
    // and "File destroyed!" and the file is gone. Code 7 also has a line, but its action is
    // unknown, so only the heading is sent and the rest goes to the log.
    const Case cases[] = {
        {0,
         {"ZORozUrar scanned file \"a.txt\" with the following results:", "No viruses were found.",
          "File OK."},
         PathKind::File,
         false,
         "      File OK.\r\n"},
        {1,
         {"ZORozUrar scanned file \"a.txt\" with the following results:", "Suspicious file.",
          "File saved for further testing."},
         PathKind::Missing,
         true,
         "File moved to "},
        {2,
         {"ZORozUrar scanned file \"a.txt\" with the following results:", "Virus found.",
          "File destroyed!"},
         PathKind::Missing,
         false,
         "      File destroyed!\r\n"},
        {13,
         {"ZORozUrar scanned file \"a.txt\" with the following results:", "Virus found.",
          "File destroyed!"},
         PathKind::Missing,
         false,
         "      Virus found.\r\n"},
        {4,
         {"Virus scanner returned unknown error level.",
          "Please inform SysOp to configure the system."},
         PathKind::File,
         false,
         "*** Virus scanner returned unknown error level (4) ***"},
        {-1,
         {"Virus scanner returned unknown error level.",
          "Please inform SysOp to configure the system."},
         PathKind::File,
         false,
         "*** Virus scanner returned unknown error level (-1) ***"},
        {7,
         {"ZORozUrar scanned file \"a.txt\" with the following results:"},
         PathKind::File,
         false,
         "*** Unknown action in virus scanner configuration (7) ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rc);
        sent.clear();
        (void)removeFile(dir / "virus/a.txt");  // not there before the first case
        // The case with code 1 leaves a.txt in the virus directory; without the removal the cases
        // after it would seem to be quarantined too.
        upload("a.txt", "hello\r\n");
        scanner(c.rc);
        ScanUpload(3, "a.txt");
        EXPECT_EQ(texts(), c.replies);
        EXPECT_EQ(pathKind(up("a.txt")), c.left);
        EXPECT_EQ(pathKind(dir / "virus/a.txt") == PathKind::File, c.quarantined);
        EXPECT_NE(log().find(c.logged), std::string::npos) << log();
        EXPECT_EQ(readBytes(dir / "scan.seen"), "./a.txt\n");
        EXPECT_TRUE(workEmpty());
    }
    EXPECT_NE(log().find(" Virus scan performed for file \"a.txt\" (up: JOHN SMITH).\r\n"),
              std::string::npos);
}

// The scanner must see the contents and not the archive: scan.seen lists the two unpacked files
// with their subdirectories and no game.arc. With the setting on, the text of FILE_ID.DIZ replaces
// "Old text", followed by a mark made from the uploader's name, while the line of other.txt stays
// as it was.
TEST_F(Uploads, AnArchiveIsUnpackedScannedAndDescribed) {
    cfg.nonStdDescriptions = true;
    upload("game.arc", "FAKEARC\nFILE_ID.DIZ|Cool game\nsub/dir/game.exe|binary\n", "Old text");
    upload("other.txt", "x");
    ScanUpload(3, "game.arc");
    EXPECT_EQ(readBytes(dir / "unpack.args"), up("game.arc") + "\n");  // an absolute path
    EXPECT_EQ(readBytes(dir / "scan.seen"), "./FILE_ID.DIZ\n./sub/dir/game.exe\n");
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "ZORozUrar scanned archive \"game.arc\" with the following results:",
                           "No viruses were found.", "Archive OK."}));
    EXPECT_EQ(readBytes(dir / "up/descript.ion"),
              "game.arc Cool game @w:john.smith\r\nother.txt Uploaded\r\n");
    EXPECT_TRUE(workEmpty());  // the subdirectories too
    EXPECT_EQ(pathKind(up("game.arc")), PathKind::File);
}

// The same kind of archive with the setting left alone: the file is unpacked and scanned, but the
// uploader's own description stands.
TEST_F(Uploads, WithoutNonStandardDescriptionsTheDizIsIgnored) {
    upload("game.arc", "FAKEARC\nfile_id.diz|Cool game\n", "Old text");
    ScanUpload(3, "game.arc");
    EXPECT_EQ(readBytes(dir / "up/descript.ion"), "game.arc Old text\r\n");
}

TEST_F(Uploads, ADizThatIsALinkIsNeverRead) {
    cfg.nonStdDescriptions = true;
    writeBytes(dir / "secret", "secret text\n");
    // This unpacker leaves a symbolic link under the description's name, pointing at a file
    // outside the scan. Were the link followed, the text of that file would appear in the public
    // file list.
    writeScript(dir / "linkunpack", "ln -s \"" + dir / "secret" + "\" file_id.diz\n");
    archivers("linkunpack");
    upload("game.arc", "FAKEARC\n", "Old text");
    ScanUpload(3, "game.arc");
    EXPECT_EQ(readBytes(dir / "up/descript.ion"), "game.arc Old text\r\n");
    EXPECT_EQ(readBytes(dir / "secret"), "secret text\n");
}

// Half an archive is never all of it: the scanner reads the upload itself, and its
// answer decides; without one the upload goes to the virus directory.
TEST_F(Uploads, AnUnpackerThatFailsHasTheUploadItselfScanned) {
    // The code stays 2 for the whole test. The script still writes half.txt, yet scan.seen holds
    // only game.arc: what was unpacked is dropped and the scanner gets the upload in its place.
    unpacker(2);
    upload("game.arc", "FAKEARC\nhalf.txt|x\n");
    scanner(13);
    ScanUpload(3, "game.arc");
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "ZORozUrar scanned archive \"game.arc\" with the following results:",
                           "Virus found.", "Archive destroyed!"}));
    EXPECT_NE(
        log().find(
            " Can't extract archive \"game.arc\" (the unpacker ended with 2); the upload itself is scanned."),
        std::string::npos)
        << log();
    EXPECT_EQ(readBytes(dir / "scan.seen"), "./game.arc\n");
    EXPECT_EQ(pathKind(up("game.arc")), PathKind::Missing);
    EXPECT_TRUE(workEmpty());

    struct Case {
        const char* unpack;
        int rc;
        const char* why;
    };
    // Here the scanner gives no usable answer either: 4 has no line in external.kx and -1 means it
    // was killed. A plain file would stay in the upload directory in that case, but an archive
    // that could not be opened goes to the virus directory.
    for (const Case& c : {Case{"fakeunpack %p", 4, "the unpacker ended with 2"},
                          Case{"missing-unpacker", 4, "the unpacker could not be started"},
                          Case{"missing-unpacker", -1, "the unpacker could not be started"}}) {
        SCOPED_TRACE(c.unpack + std::string(" ") + std::to_string(c.rc));
        archivers(c.unpack);
        upload("game.arc", "FAKEARC\nhalf.txt|x\n");
        scanner(c.rc);
        sent.clear();
        ScanUpload(3, "game.arc");
        EXPECT_EQ(texts(), (std::vector<std::string>{
                               "ZORozUrar scanned archive \"game.arc\" with the following results:",
                               "Could not be unpacked, and the virus scanner gave no answer.",
                               "Archive saved for further testing."}));
        EXPECT_NE(log().find(c.why), std::string::npos);
        EXPECT_EQ(pathKind(up("game.arc")), PathKind::Missing);
        EXPECT_NE(readBytes(dir / "virus/descript.ion").find("ZORozUrar: Could not be unpacked"),
                  std::string::npos);
        // With the earlier file still there, the next one would be stored under a changed name and
        // the checks for game.arc would look at the wrong upload.
        ASSERT_TRUE(removeFile(dir / "virus/game.arc"));
        EXPECT_TRUE(workEmpty());
    }
}

// The "-" command counts as no archive at all: the file goes to the scanner as it is, and the
// messages say "file" where an archive would be called one.
TEST_F(Uploads, ATypeThatIsNotUnpackedIsScannedAsAFile) {
    upload("p.dat", "PLAIN data");
    scanner(13);
    ScanUpload(3, "p.dat");
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "ZORozUrar scanned file \"p.dat\" with the following results:",
                           "Virus found.", "File destroyed!"}));
    EXPECT_EQ(pathKind(up("p.dat")), PathKind::Missing);
}

// The name is already taken at the second quarantine, so its last character becomes a digit:
// FILE.ZIP is stored as FILE.ZI0, and the description records the original name. Each entry holds
// the verdict, the rule and the uploader's own text, joined by "@n", and leaves the upload
// directory's list together with its file.
TEST_F(Uploads, AQuarantinedUploadKeepsItsStory) {
    scanner(1);
    upload("FILE.ZIP", "FAKEARC\n", "A game");
    ScanUpload(3, "FILE.ZIP");
    upload("FILE.ZIP", "FAKEARC\n", "Same name");
    ScanUpload(3, "FILE.ZIP");
    EXPECT_EQ(pathKind(dir / "virus/FILE.ZIP"), PathKind::File);
    EXPECT_EQ(pathKind(dir / "virus/FILE.ZI0"), PathKind::File);
    EXPECT_EQ(readBytes(dir / "virus/descript.ion"),
              "FILE.ZIP ZORozUrar: Suspicious file.@n" + dashes +
                  "@nA game\r\n"
                  "FILE.ZI0 ZORozUrar: Suspicious file.@nOriginal filename: FILE.ZIP@n" +
                  dashes + "@nSame name\r\n");
    EXPECT_EQ(readBytes(dir / "up/descript.ion"), "");
}

// Nobody put the file there, so no scan takes place; the uploader gets two lines and the log names
// him.
TEST_F(Uploads, AnUploadThatIsNotThereIsCursed) {
    ScanUpload(3, "ghost.zip");
    EXPECT_EQ(texts(), (std::vector<std::string>{"How can you upload file that doesn't even exist?",
                                                 "I guess file \"ghost.zip\" is cursed!"}));
    std::string l = log();
    EXPECT_NE(l.find(" How JOHN SMITH could upload file that doesn't even exist?\r\n"),
              std::string::npos);
    EXPECT_NE(l.find("      I guess file \"ghost.zip\" is cursed!\r\n"), std::string::npos);
}

TEST_F(Uploads, NamesThatCouldReachOutsideAreRefused) {
    ASSERT_TRUE(makeDirectories(dir / "up/adir"));
    writeBytes(dir / "outside.txt", "keep");
    symlink((dir / "outside.txt").c_str(), up("link.txt").c_str());
    scanner(2);  // would destroy whatever it is given
    // The names cover the ways out of the upload directory: an empty name, the dot names, both
    // kinds of slash, control characters with and without an invalid UTF-8 byte before them, a
    // directory and a link to a file outside.
    for (const char* name : {"", ".", "..", "../outside.txt", "a\\b", "esc\x1b[2J", "\xff\x1b[2J",
                             "adir", "link.txt"}) {
        SCOPED_TRACE(name);
        sent.clear();
        ScanUpload(3, name);
        ASSERT_EQ(texts().size(), 1u);
        // A search backwards from position 0 can match only at the start, so this asks whether the
        // text begins with the refusal.
        EXPECT_EQ(texts()[0].rfind("Can't scan \"", 0), 0u) << texts()[0];
        const std::string told = texts()[0];
        // Unsigned, because a byte above 127 would be negative as a signed char and fail the
        // comparison with 32.
        for (unsigned char c : told)
            EXPECT_GE(c, 32) << told;  // not even to its uploader
        // No scan ran earlier in this test, so a missing list proves that the scanner was not
        // started for any of these names.
        EXPECT_EQ(pathKind(dir / "scan.seen"), PathKind::Missing);
    }
    EXPECT_EQ(readBytes(dir / "outside.txt"), "keep");
    EXPECT_EQ(pathKind(up("link.txt")), PathKind::Link);
    EXPECT_EQ(pathKind(up("adir")), PathKind::Directory);
    EXPECT_EQ(log().find("\x1b"), std::string::npos);
    sent.clear();
    // Two dots inside a name are harmless and must not be refused. The scanner still answers 2, so
    // the destroyed file shows that the scan really took place.
    upload("a..b.zip", "data");
    ScanUpload(3, "a..b.zip");
    EXPECT_EQ(texts().back(), "File destroyed!");
}

TEST_F(Uploads, AWorkDirectoryThatHoldsTheBoardsFilesIsRefused) {
    upload("a.txt", "x");
    scanner(2);
    // The last path resolves to the board's own directory although its text differs from it. Since
    // a work directory gets emptied, taking one of these would delete the board's files;
    // external.kx still being there shows that this did not happen.
    for (std::string work :
         {std::string(""), dir / "up/", dir.path(), std::string("/"), dir / "virus/.."}) {
        SCOPED_TRACE(work);
        sent.clear();
        cfg.workDir = work;
        ScanUpload(3, "a.txt");
        EXPECT_EQ(
            texts(),
            std::vector<std::string>{
                "The virus scanner's work directory can't be used; the SysOp will look at \"a.txt\"."});
        EXPECT_EQ(pathKind(up("a.txt")), PathKind::File);
        EXPECT_EQ(pathKind(dir / "external.kx"), PathKind::File);
    }
    EXPECT_NE(log().find("not scanned: no work directory is configured"), std::string::npos);
    EXPECT_NE(log().find("is the BBBS upload directory"), std::string::npos) << log();
    EXPECT_NE(log().find("is the BBBS directory"), std::string::npos);
    EXPECT_NE(log().find("is the root directory"), std::string::npos);
    // A virus directory that does not exist yet but would lie below the work directory.
    cfg.workDir = inWork("/");
    cfg.virusDir = inWork("/virus/");
    EXPECT_NE(workDirectoryProblem().find("holds the virus directory"), std::string::npos);
    // A path that leads through a regular file cannot be a directory. Emptying it has to report
    // failure and leave the file alone.
    writeBytes(workParent / "notadir", "");
    cfg.workDir = workParent / "notadir/";
    EXPECT_NE(workDirectoryProblem().find("can't be entered"), std::string::npos);
    EXPECT_FALSE(EmptyWorkDirectory());
    EXPECT_EQ(pathKind(workParent / "notadir"), PathKind::File);
}

// Each BBBS directory where BBBS's configuration puts it, a robot of its own beside
// them: a work directory that is, holds or lies in one is refused and never
// emptied, however the path is spelled; one of the robot's own is taken.
TEST_F(Uploads, AWorkDirectoryAmongBbbssOrTheSystemsFilesIsRefused) {
    // Uses a tree of its own so that each BBBS directory can lie apart from the others; on the
    // fixture's board they could hide one another, and the message names just one.
    TempDir b;
    for (const char* sub :
         {"bbbs", "stat", "node", "text", "upload", "robot", "home/sysop", "s/stat", "stat-old"})
        ASSERT_TRUE(makeDirectories(b / sub));
    ASSERT_EQ(symlink((b / "stat").c_str(), (b / "statlink").c_str()), 0);
    writeBytes(b / "stat/bbbsuser.dat", "users");
    setStartDirectory(b / "robot/");
    cfg.bbbsDir = b / "bbbs/";
    bbbs.bbbsStatDir = b / "stat/";
    bbbs.bbbsNodeDir = b / "node/";
    bbbs.bbbsTextDir = b / "text/";
    bbbs.bbbsUploadTmpDir = b / "upload/";
    cfg.virusDir = b / "robot/virus/";
    // HOME belongs to the whole process, so the old value is kept and put back at the end for the
    // tests that follow.
    const std::string oldHome = GetEnvironment("HOME");
    setenv("HOME", (b / "home/sysop").c_str(), 1);
    std::string passwdHome;
    // Takes the first home directory in the password file that is not "/", because the root
    // directory is refused with a message of its own.
    for (const std::string& h : passwordFileHomes())
        if (h != "/" && passwdHome.empty())
            passwdHome = h;

    // Each pair is a work directory and a part of the reason for refusing it; an empty reason
    // means it is accepted. "../stat/" counts from the start directory, robot/. "stat-old/" begins
    // with the same letters as "stat" but is another directory, so comparing plain text would
    // refuse it wrongly. A directory below a home is accepted, while the home itself and its
    // parent are not.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {b / "stat/", "is the BBBS statistics directory \"" + b / "stat/\""},
        {b / "stat", "is the BBBS statistics directory"},
        {b / "stat//", "is the BBBS statistics directory"},
        {b / "stat/../stat/", "is the BBBS statistics directory"},
        {b / "robot/../stat/./", "is the BBBS statistics directory"},
        {"../stat/", "is the BBBS statistics directory"},
        {b / "statlink/", "is the BBBS statistics directory"},
        {b / "statlink/work/", "lies inside the BBBS statistics directory"},
        {b / "stat/work/", "lies inside the BBBS statistics directory"},
        {b / "stat/deep/er/../work/", "lies inside the BBBS statistics directory"},
        {b / "bbbs/", "is the BBBS directory"},
        {b / "bbbs/work/", "lies inside the BBBS directory"},
        {b / "node/", "is the BBBS node directory"},
        {b / "text/work/", "lies inside the BBBS text directory"},
        {b / "upload/", "is the BBBS upload directory"},
        {b.path(), "holds the BBBS directory"},
        {b / "s/", ""},  // until BBBS names the statistics directory below it
        {b / "robot/", "is the start directory"},
        {b / "robot/virus/", "is the virus directory"},
        {"/", "is the root directory"},
        {b / "home/sysop/", "is the home directory"},
        {b / "home/", "holds the home directory"},
        {passwdHome, "home directory"},
        {b / "robot/work/", ""},
        {"work/", ""},
        {b / "robot/work", ""},
        {b / "robot/new/deeper/", ""},
        {b / "stat-old/", ""},
        {b / "home/sysop/kx/work/", ""},
    };
    for (const auto& [work, expected] : cases) {
        SCOPED_TRACE(work);
        cfg.workDir = work;
        const std::string why = workDirectoryProblem();
        if (expected.empty())
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(expected), std::string::npos) << why;
        // The check that takes its directories as arguments has to agree with the one that reads
        // the configuration, for accepted and refused paths alike.
        EXPECT_EQ(why.empty(),
                  workDirectoryCollision(work, cfg.bbbsDir, bbbs, cfg.virusDir).empty());
    }
    // One that holds a statistics directory BBBS names.
    bbbs.bbbsStatDir = b / "s/stat/";
    // The loop above accepted this same path; only the configured statistics directory has
    // changed.
    cfg.workDir = b / "s/";
    EXPECT_NE(workDirectoryProblem().find("holds the BBBS statistics directory"),
              std::string::npos);

    // A robot installed in BBBS's home keeps its work directory beside itself there.
    setStartDirectory(b / "bbbs/ambro/");
    // The work directory lies inside the BBBS directory, which is refused elsewhere, but here it
    // also lies below the robot's start directory. bbbs/msgs/ has no such excuse and stays
    // refused.
    cfg.virusDir = b / "bbbs/ambro/virus/";
    cfg.workDir = b / "bbbs/ambro/work/";
    EXPECT_EQ(workDirectoryProblem(), "");
    cfg.workDir = b / "bbbs/msgs/";
    EXPECT_NE(workDirectoryProblem().find("lies inside the BBBS directory"), std::string::npos);

    bbbs.bbbsStatDir = b / "stat/";
    // Reaches the statistics directory through the link. Both ways of emptying must stop at the
    // check, or the user file behind the link would be lost.
    cfg.workDir = b / "statlink/";
    EXPECT_FALSE(EmptyWorkDirectory());
    emptyWorkLeftByEarlierRun();
    EXPECT_EQ(readBytes(b / "stat/bbbsuser.dat"), "users");
    EXPECT_NE(log().find("Not emptied, and no upload is scanned: work directory"),
              std::string::npos);
    if (oldHome.empty())
        unsetenv("HOME");
    else
        setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(Uploads, WithoutAScannerTheUploadStays) {
    // Two ways of having no scanner: a configuration without the command section, and no
    // external.kx at all. The casts give both elements one type; a string literal beside a bare
    // nullptr would leave the loop's list without a type to deduce.
    for (const char* ext : {static_cast<const char*>("[upscan.err]\r\n0 0 ok\r\n"),
                            static_cast<const char*>(nullptr)}) {
        sent.clear();
        if (ext)
            external(ext);
        else
            ASSERT_TRUE(removeFile(dir / "external.kx"));
        upload("a.txt", "x");
        ScanUpload(3, "a.txt");
        EXPECT_EQ(texts(), std::vector<std::string>{"Virus scanner not configured"});
        EXPECT_EQ(pathKind(up("a.txt")), PathKind::File);
        EXPECT_TRUE(workEmpty());
    }
    EXPECT_NE(log().find(" Virus scanner not configured.\r\n"), std::string::npos);
}

// Every scan works in a directory of its own below the work directory: what an
// interrupted run left there (even a directory of the upload's name) is neither
// scanned with the next upload nor in its way, and the scan leaves nothing behind.
// The next start empties the leftovers.
TEST_F(Uploads, EachScanSeesOnlyItsOwnUpload) {
    // The second leftover is a directory called a.txt, which would block a copy of the upload
    // placed directly in the work directory.
    for (const char* left : {"/old/left.txt", "/a.txt/x"}) {
        SCOPED_TRACE(left);
        sent.clear();
        const std::string leftover = inWork(left);
        ASSERT_TRUE(makeDirectories(leftover.substr(0, leftover.rfind('/'))));
        writeBytes(leftover, "x");
        upload("a.txt", "x");
        ScanUpload(3, "a.txt");
        EXPECT_EQ(readBytes(dir / "scan.seen"), "./a.txt\n");
        EXPECT_EQ(texts(), (std::vector<std::string>{
                               "ZORozUrar scanned file \"a.txt\" with the following results:",
                               "No viruses were found.", "File OK."}));
        EXPECT_EQ(readBytes(leftover), "x");
        // A scan's own directory has a name starting with "scan."; none may remain once the scan
        // is over.
        for (const auto& e : std::filesystem::directory_iterator(inWork()))
            EXPECT_NE(e.path().filename().string().rfind("scan.", 0), 0u) << e.path();
        emptyWorkLeftByEarlierRun();
        EXPECT_TRUE(workEmpty());
    }
}

// The three answers differ: a command for a known signature, an empty string for a file that is no
// known archive, and no value when the file cannot be read.
TEST_F(Uploads, ArchiveSignaturesComeFromExternalBbb) {
    upload("z.zip", std::string("PK\x03\x04", 4) + "rest");
    upload("t.txt", "text");
    EXPECT_EQ(IdentifyArchive(up("z.zip")), "unzip %p");
    EXPECT_EQ(IdentifyArchive(up("t.txt")), "");
    EXPECT_FALSE(IdentifyArchive(up("missing")).has_value());
}

// Without BBBS's archiver list no upload can be identified; the message names the
// file and the mode it was opened for.
TEST_F(Uploads, AMissingArchiverListIsNamedWithItsMode) {
    upload("t.txt", "text");
    ASSERT_TRUE(removeFile(dir / "external.bbb"));
    EXPECT_FALSE(IdentifyArchive(up("t.txt")).has_value());
    EXPECT_NE(log().find(" Can't open \"external.bbb\" for \"rt\".\r\n"), std::string::npos)
        << log();
}

TEST_F(Uploads, TheDefaultScannerLineFailsSafe) {
    // Its program names nothing here: the scanner cannot start, and the upload stays.
    external(defaultExternalConfig());
    upload("a.txt", "x");
    ScanUpload(3, "a.txt");
    EXPECT_EQ(texts(), (std::vector<std::string>{"Virus scanner returned unknown error level.",
                                                 "Please inform SysOp to configure the system."}));
    // A scanner that could not be started is logged with the same -1 as one that was killed.
    EXPECT_NE(log().find("*** Virus scanner returned unknown error level (-1) ***"),
              std::string::npos);
    EXPECT_EQ(pathKind(up("a.txt")), PathKind::File);
}

TEST_F(Uploads, AnUploadThatCannotBeReadIsLeftAndLogged) {
    upload("a.txt", "x");
    // Makes reads fail with EIO. It is taken out again right after the scan, so that the checks
    // below read the files normally.
    filesSetReadHook([](int) { return EIO; });
    ScanUpload(3, "a.txt");
    filesSetReadHook({});
    EXPECT_EQ(texts(), std::vector<std::string>{"Can't copy file \"a.txt\"."});
    EXPECT_NE(log().find("*** Can't read \"" + up("a.txt") + "\" ***"), std::string::npos) << log();
    EXPECT_EQ(pathKind(up("a.txt")), PathKind::File);
}

// Names come from the file system in UTF-8; callers and the log read code page 437.
TEST_F(Uploads, AUtf8NameIsToldAndLoggedInTheBoardsCodePage) {
    // The accented letter is the two bytes C3 A9 in UTF-8 and the single byte 82 in code page 437,
    // so a C3 in the log would give away a name that was not converted.
    const std::string name = "r\xC3\xA9sum\xC3\xA9", cp437 = "r\x82sum\x82";
    scanner(1);
    upload(name, "FAKEARC\n", "A game");
    ScanUpload(3, name);
    upload(name, "FAKEARC\n", "Same name");
    sent.clear();
    ScanUpload(3, name);
    EXPECT_EQ(texts(),
              (std::vector<std::string>{"ZORozUrar scanned archive \"" + cp437 +
                                            "\" with the following results:",
                                        "Suspicious file.", "Archive saved for further testing."}));
    EXPECT_NE(
        log().find(" Virus scan performed for archive \"" + cp437 + "\" (up: JOHN SMITH).\r\n"),
        std::string::npos)
        << log();
    EXPECT_EQ(log().find("\xC3"), std::string::npos) << log();
    // The second one is stored under a name whose last character, not its last
    // byte, was replaced: still a UTF-8 name.
    EXPECT_EQ(pathKind(dir / ("virus/" + name)), PathKind::File);
    // The last character takes two bytes and both give way to "0". Replacing only the final byte
    // would leave a lone C3, which is not valid UTF-8.
    EXPECT_EQ(pathKind(dir / "virus/r\xC3\xA9sum0"), PathKind::File);
    EXPECT_EQ(readBytes(dir / "virus/descript.ion"),
              cp437 + " ZORozUrar: Suspicious file.@n" + dashes +
                  "@nA game\r\n"
                  "r\x82sum0 ZORozUrar: Suspicious file.@nOriginal filename: " +
                  cp437 + "@n" + dashes + "@nSame name\r\n");
}

// Traced through: the two colour sequences stay, the tab becomes a space, and the bell, the title
// sequence with its "owned", the clear-screen sequence, the reset (ESC and its "c") and the DEL
// go, leaving "Cool game!". The input literal is split before "c!" because the compiler would
// otherwise read the c as part of the hex escape.
TEST_F(Uploads, ADizKeepsItsColoursAndLosesEveryOtherControl) {
    cfg.nonStdDescriptions = true;
    const std::string name = "caf\xC3\xA9.arc", cp437 = "caf\x82.arc";
    // descript.ion as the board writes it: the name in code page 437.
    writeBytes(up(name),
               "FAKEARC\nFILE_ID.DIZ|\x1b[1;31mCool\x1b[0m\tgame\a\x1b]0;owned\a\x1b[2J\x1b"
               "c!\x7f\n");
    // Written directly because upload() would put the UTF-8 name in the list. The robot has to
    // convert the name to find this line and replace its text.
    writeBytes(dir / "up/descript.ion", cp437 + " Old text\r\n");
    ScanUpload(3, name);
    EXPECT_EQ(readBytes(dir / "up/descript.ion"),
              cp437 + " \x1b[1;31mCool\x1b[0m game! @w:john.smith\r\n");
}

// The uploader is taken when the notice comes; by the verdict somebody else (or
// nobody) may be on the node: the verdict then goes to the log only.
TEST_F(Uploads, AVerdictForAnUploaderWhoHasLeftGoesToTheLogOnly) {
    struct Case {
        std::vector<Caller> now;
    };
    // In the first case another caller has taken node 3, in the second nobody is online.
    const Case cases[] = {{{{3, "Mary", "MARY JONES"}}}, {{}}};
    for (const Case& c : cases) {
        sent.clear();
        upload("a.txt", "x");
        writeNodes({{3, "John", "JOHN SMITH"}});
        // The notice has to be taken while John is still on the node, as it records who uploaded;
        // only after that does the node list change.
        const UploadNotice u = uploadNoticeNow(3, "a.txt");
        writeNodes(c.now);
        EXPECT_TRUE(ScanQueuedUpload(u));
        EXPECT_EQ(texts(), std::vector<std::string>{});
        EXPECT_NE(log().find("Virus scan performed for file \"a.txt\" (up: JOHN SMITH)."),
                  std::string::npos);
        EXPECT_NE(log().find("(JOHN SMITH has left node 3, not told:) File OK."), std::string::npos)
            << log();
    }
}

// An upload gone between its notice and its scan is logged; whoever is on the node
// now is not told it was "cursed".
TEST_F(Uploads, AnUploadGoneBeforeItsScanIsLoggedOnly) {
    upload("a.txt", "x");
    // Taken while the file still exists, which sets this apart from the ghost upload above: there
    // the uploader is told, here the loss is only logged.
    const UploadNotice u = uploadNoticeNow(3, "a.txt");
    ASSERT_TRUE(removeFile(up("a.txt")));
    EXPECT_TRUE(ScanQueuedUpload(u));
    EXPECT_EQ(texts(), std::vector<std::string>{});
    EXPECT_NE(log().find("Upload \"a.txt\" of JOHN SMITH was gone before its scan."),
              std::string::npos)
        << log();
    EXPECT_EQ(log().find("cursed"), std::string::npos);
}
