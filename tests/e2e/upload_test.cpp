// The upload scan with the real robot, the real archivers and the real virus scanner
// (clamscan with the demo board's own signature of the harmless antivirus test file):
// a caller uploads with bbsim, reads the verdict, and the upload, descript.ion and the
// virus directory show what the robot did.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "platform/dirtree.h"
#include "support/e2e.h"
#include "support/eventually.h"

namespace {

struct UploadBoard : Board {
    TempDir files;

    UploadBoard() {
        configure(dir.path(), [](Config& c) { c.nodemsgPollMs = 100; });
        EXPECT_EQ(runCommand(testBinary("bbsim") + " samples '" + files.path() + "' >/dev/null"),
                  0);
    }

    // Makes an archive in the files directory with a real archiver.
    void archive(const std::string& command) const {
        EXPECT_EQ(runCommand("cd '" + files.path() + "' && " + command + " >/dev/null 2>&1"), 0)
            << command;
    }

    // Node 1's lines as its caller sees them, until one ends in `last` (or 30 s passed).
    std::vector<std::string> repliesUntil(const std::string& last) const {
        std::vector<std::string> all;
        (void)eventually(
            [&] {
            for (const std::string& l : splitLines(bbsim("read 1"), "\n"))
                all.push_back(l);
            return !all.empty() && endsWith(all.back(), last);
            },
            30000, 100);
        return all;
    }

    std::vector<std::string> upload(const std::string& file, const std::string& last,
                                    const std::string& desc = "From the caller") const {
        EXPECT_EQ(bbsim("upload 1 '" + files / file + "' --desc '" + desc + "'"), "");
        return repliesUntil(last);
    }

    // external.kx with its scanner line replaced by the script (when given) and
    // `extra` appended.
    void external(const std::string& script, const std::string& extra) const {
        std::string kx = readBytes(path("external.kx"));
        if (!script.empty()) {
            writeBytes(path("scanner.sh"), "#!/bin/sh\n" + script);
            chmod(path("scanner.sh").c_str(), 0755);
            const size_t at = kx.find("[upscan.cmd]\r\n") + 14;
            kx.replace(at, kx.find("\r\n", at) - at, path("scanner.sh"));
        }
        writeBytes(path("external.kx"), kx + extra);
    }
};

bool started(PtyProgram& p, UploadBoard& board) {
    if (!startRobot(p, board.dir.path()))
        return false;
    board.bbsim("login 1 'JOHN SMITH' --nick John");
    board.repliesUntil("I'll serve you on node 4.");
    return true;
}

// The log's lines holding `part`.
size_t logCount(UploadBoard& board, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : logTexts(board.path("kx.log")))
        n += l.find(part) != std::string::npos;
    return n;
}

std::vector<std::string> verdict(const char* kind, const char* name, const char* what,
                                 const char* outcome) {
    return {std::string("Kestrix: ZORozUrar scanned ") + kind + " \"" + name +
                "\" with the following results:",
            std::string("Kestrix: ") + what, std::string("Kestrix: ") + outcome};
}

}  // namespace

TEST(UploadE2E, ACleanZipIsKeptAndDescribedByItsDiz) {
    UploadBoard board;
    board.archive("zip -q zipped.zip FILE_ID.DIZ notes.txt");
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    EXPECT_EQ(board.upload("zipped.zip", "Archive OK."),
              verdict("archive", "zipped.zip", "No viruses were found.", "Archive OK."));
    EXPECT_EQ(readBytes(board.path("upload/descript.ion")),
              "zipped.zip Cool demo game@n\xFFversion two @w:john.smith\r\n");
    EXPECT_EQ(pathKind(board.path("upload/zipped.zip")), PathKind::File);
    EXPECT_EQ(rmdir(board.path("work").c_str()), 0);  // emptied after the scan
    EXPECT_TRUE(p.waitForText("Return=0", 2000)) << p.screenText();
    std::vector<std::string> log = logTexts(board.path("kx.log"));
    EXPECT_NE(std::find(log.begin(), log.end(), "      Archive OK."), log.end());
}

// Debian's lha unpacks only; the lha archive is one of bbsim's samples.
TEST(UploadE2E, ArchivesHoldingTheTestVirusAreDestroyed) {
    UploadBoard board;
    board.archive("zip -q bad.zip eicar.com notes.txt");
    board.archive("7z a -bd bad.7z eicar.com");
    board.archive("arj a bad.arj eicar.com");
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    for (const char* name : {"bad.zip", "bad.7z", "bad.arj", "virus.lzh"}) {
        EXPECT_EQ(board.upload(name, "Archive destroyed!"),
                  verdict("archive", name, "Virus found.", "Archive destroyed!"))
            << name;
        EXPECT_EQ(pathKind(board.path(std::string("upload/") + name)), PathKind::Missing) << name;
    }
    EXPECT_TRUE(p.waitForText("Kestrix.Test.EICAR", 2000)) << p.screenText();
}

TEST(UploadE2E, APlainFileIsCopiedAndScannedAndAFailingScannerKeepsIt) {
    UploadBoard board;
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    EXPECT_EQ(board.upload("notes.txt", "File OK."),
              verdict("file", "notes.txt", "No viruses were found.", "File OK."));
    EXPECT_EQ(pathKind(board.path("upload/notes.txt")), PathKind::File);

    // The signature file gone: clamscan ends with 2, which the table quarantines.
    ASSERT_TRUE(removeFile(board.path("clamav/kestrix.ndb")));
    writeBytes(board.files / "more.txt", "more\n");
    EXPECT_EQ(board.upload("more.txt", "File saved for further testing.", "More notes"),
              verdict("file", "more.txt",
                      "The virus scanner failed; the file is kept for the SysOp.",
                      "File saved for further testing."));
    // The caller hears the verdict first; the description and the move follow.
    EXPECT_TRUE(
        p.waitFor([&] { return readBytes(board.path("virus/more.txt")) == "more\n"; }, 5000))
        << readBytes(board.path("virus/more.txt"));
    EXPECT_NE(readBytes(board.path("virus/descript.ion"))
                  .find("more.txt ZORozUrar: The virus scanner failed"),
              std::string::npos);
}

// Names come from the file system in UTF-8, descript.ion and the log are code page
// 437; a file_id.diz keeps its colours and nothing else that acts on a terminal.
TEST(UploadE2E, AUtf8NameIsToldInTheCallersCodePageAndADizLosesItsControls) {
    UploadBoard board;
    writeBytes(board.files / "FILE_ID.DIZ",
               "\x1b[1;31mCool\x1b[0m\tgame\a\x1b]0;owned\a\x1b[2J!\r\n");
    board.archive("zip -q 'caf\xC3\xA9.zip' FILE_ID.DIZ notes.txt");
    writeBytes(board.files / "r\xC3\xA9sum\xC3\xA9", "cv\n");
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    // bbsim shows the caller's code page 437 in UTF-8: the name comes back as it was.
    EXPECT_EQ(board.upload("caf\xC3\xA9.zip", "Archive OK."),
              verdict("archive", "caf\xC3\xA9.zip", "No viruses were found.", "Archive OK."));
    EXPECT_EQ(readBytes(board.path("upload/descript.ion")),
              "caf\x82.zip \x1b[1;31mCool\x1b[0m game! @w:john.smith\r\n");
    EXPECT_EQ(logCount(board, "Virus scan performed for archive \"caf\x82.zip\""), 1u);

    // Quarantined twice: the second copy's name loses its last character, not a byte.
    ASSERT_TRUE(removeFile(board.path("clamav/kestrix.ndb")));
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(
            board.upload("r\xC3\xA9sum\xC3\xA9", "File saved for further testing.", "CV").front(),
            "Kestrix: ZORozUrar scanned file \"r\xC3\xA9sum\xC3\xA9\" with the following results:");
    EXPECT_TRUE(p.waitFor(
        [&] { return pathKind(board.path("virus/r\xC3\xA9sum0")) == PathKind::File; }, 5000));
    EXPECT_EQ(pathKind(board.path("virus/r\xC3\xA9sum\xC3\xA9")), PathKind::File);
    EXPECT_TRUE(p.waitFor(
        [&] {
        return readBytes(board.path("virus/descript.ion")).find("r\x82sum0 ZORozUrar: ") !=
               std::string::npos;
        },
        5000))
        << readBytes(board.path("virus/descript.ion"));
    EXPECT_NE(readBytes(board.path("virus/descript.ion")).find("Original filename: r\x82sum\x82@n"),
              std::string::npos);
}

TEST(UploadE2E, AnUploadThatIsNotThereIsCursed) {
    UploadBoard board;
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    // BBBS's notice alone, without the file.
    EXPECT_EQ(board.bbsim("raw 1 --hex 0255504c4f41442067686f73742e7a6970 --name John"), "");
    EXPECT_EQ(board.repliesUntil("is cursed!"),
              (std::vector<std::string>{"Kestrix: How can you upload file that doesn't even exist?",
                                        "Kestrix: I guess file \"ghost.zip\" is cursed!"}));
    std::vector<std::string> log = logTexts(board.path("kx.log"));
    EXPECT_NE(std::find(log.begin(), log.end(), "      I guess file \"ghost.zip\" is cursed!"),
              log.end());
}

namespace {

// Every file below dir with its bytes, by its path inside dir.
std::map<std::string, std::string> filesBelow(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        files[e.path().string().substr(dir.size())] =
            e.is_regular_file() ? readBytes(e.path().string()) : "<dir>";
    return files;
}

}  // namespace

// A configuration written past kxcfg3's check names BBBS's statistics directory as
// the work directory: the robot says so at start and with the upload, and empties
// nothing; the upload stays unscanned where it was.
TEST(UploadE2E, AWorkDirectoryThatIsBbbssStatisticsIsNeverEmptied) {
    UploadBoard board;
    Board::configure(board.dir.path(), [&](Config& c) { c.workDir = board.path("stat/"); });
    std::map<std::string, std::string> stat = filesBelow(board.path("stat/"));
    ASSERT_EQ(stat.count("bbbsuser.dat") + stat.count("bbbsstat.dat"), 2u);
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
    const std::string refusal =
        "work directory \"" + board.path("stat/") + "\" is the BBBS statistics directory";
    EXPECT_TRUE(p.waitFor(
        [&] { return readBytes(board.path("kx.log")).find(refusal) != std::string::npos; }, 5000))
        << readBytes(board.path("kx.log"));
    EXPECT_TRUE(filesBelow(board.path("stat/")) == stat);

    // The caller's login is BBBS's own change to its files; the robot's must be none.
    board.bbsim("login 1 'JOHN SMITH' --nick John");
    board.repliesUntil("I'll serve you on node 4.");
    stat = filesBelow(board.path("stat/"));
    EXPECT_EQ(
        board.upload("notes.txt", "the SysOp will look at \"notes.txt\"."),
        std::vector<std::string>{
            "Kestrix: The virus scanner's work directory can't be used; the SysOp will look at \"notes.txt\"."});
    EXPECT_NE(readBytes(board.path("kx.log")).find("Upload \"notes.txt\" not scanned: " + refusal),
              std::string::npos)
        << readBytes(board.path("kx.log"));
    EXPECT_EQ(readBytes(board.path("upload/notes.txt")), readBytes(board.files / "notes.txt"));
    EXPECT_TRUE(filesBelow(board.path("stat/")) == stat);
}

// unzip asks for the password on /dev/tty; the robot's children have none, so the
// unpacker fails at once, the upload itself is scanned, and a request sent meanwhile
// is answered as soon as the scan is done.
TEST(UploadE2E, AnArchiveThatAsksForAPasswordFailsAtOnce) {
    UploadBoard board;
    board.archive("zip -q -P secret enc.zip eicar.com");
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    EXPECT_EQ(board.bbsim("upload 1 '" + board.files / "enc.zip" + "' --desc 'Locked'"), "");
    EXPECT_EQ(board.bbsim("say 1 stat"), "");
    std::vector<std::string> all;
    EXPECT_TRUE(eventually(
        [&] {
        for (const std::string& l : splitLines(board.bbsim("read 1"), "\n"))
            all.push_back(l);
        return all.size() >= 13;
        },
        30000, 100))
        << p.screenText();
    // The stat asked meanwhile may come before the verdict or after it.
    const std::vector<std::string> v =
        verdict("archive", "enc.zip", "Virus found.", "Archive destroyed!");
    const auto at = std::search(all.begin(), all.end(), v.begin(), v.end());
    EXPECT_NE(at, all.end()) << testing::PrintToString(all);
    EXPECT_EQ(all.size(), 13u);  // and the ten lines of stat
    EXPECT_EQ(logCount(board, "Can't extract archive \"enc.zip\" (the unpacker ended with"), 1u);
}

// A scanner that never ends is ended at the limit that external.kx sets, with its
// group; the uploader hears that the scan was cut short.
TEST(UploadE2E, AHungScannerIsEndedAtItsTimeLimit) {
    UploadBoard board;
    board.external("echo $$ > '" + board.path("scanner.pid") + "'\nexec sleep 1000\n",
                   "[limits]\r\nscan 2\r\n");
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    EXPECT_EQ(
        board.upload("notes.txt", "the SysOp will look at it."),
        std::vector<std::string>{
            "Kestrix: The scan of \"notes.txt\" was interrupted; the SysOp will look at it."});
    EXPECT_EQ(logCount(board, "Virus scanner \"" + board.path("scanner.sh") +
                                  "\" ended: it ran past its 2 s"),
              1u);
    const pid_t pid = std::atoi(readBytes(board.path("scanner.pid")).c_str());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(eventually([&] { return kill(pid, 0) != 0; }, 10000, 50));
    EXPECT_EQ(readBytes(board.path("upload/notes.txt")), readBytes(board.files / "notes.txt"));
}

// A SIGTERM while the scanner runs: the uploader is told the scan was interrupted.
TEST(UploadE2E, AScanCutShortByTheRobotsEndSaysSo) {
    UploadBoard board;
    board.external("exec sleep 1000\n", "");
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    EXPECT_EQ(board.bbsim("upload 1 '" + board.files / "notes.txt" + "' --desc 'x'"), "");
    ASSERT_TRUE(p.waitForText("scanner.sh", 20000)) << p.screenText();
    kill(p.pid(), SIGTERM);
    EXPECT_EQ(p.waitExit(20000), 0);
    const std::vector<std::string> replies = board.repliesUntil("the SysOp will look at it.");
    EXPECT_EQ(std::count(
                  replies.begin(), replies.end(),
                  "Kestrix: The scan of \"notes.txt\" was interrupted; the SysOp will look at it."),
              1)
        << testing::PrintToString(replies);
}

// An archive that does not unpack whole is not let through unscanned: the scanner
// reads the upload itself and its answer decides.
TEST(UploadE2E, AnArchiveThatCannotBeUnpackedIsScannedAsItIs) {
    UploadBoard board;
    // Debian's unzip strips the absolute path and ends with 1, "done with warnings".
    board.archive(
        "zip -q abs.zip eicar.com && "
        "python3 -c \"import zipfile; zipfile.ZipFile('abs.zip','a').writestr('/abs/readme.txt','hi')\"");
    board.archive("7z a -bd -psecret -mhe=on enc.7z eicar.com");
    board.archive(
        "zip -q whole.zip eicar.com notes.txt && (head -c -22 whole.zip > cut.zip)");  // no end
                                                                                       // record
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    struct Case {
        const char* name;
        const char* what;
        const char* outcome;
        const char* why;
    };
    for (const Case& c :
         {Case{"abs.zip", "Virus found.", "Archive destroyed!", "the unpacker ended with 1"},
          Case{"enc.7z", "Virus found.", "Archive destroyed!", "the unpacker ended with 255"},
          Case{"cut.zip", "Virus found.", "Archive destroyed!", "the unpacker ended with 9"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(board.upload(c.name, c.outcome), verdict("archive", c.name, c.what, c.outcome));
        EXPECT_EQ(logCount(board, std::string("Can't extract archive \"") + c.name + "\" (" +
                                      c.why + "); the upload itself is scanned."),
                  1u)
            << readBytes(board.path("kx.log"));
    }
}

// Neither one large file nor many small ones take the work directory past its cap.
TEST(UploadE2E, AnUnpackerStopsAtTheWorkDirectorysCap) {
    UploadBoard board;
    board.archive("head -c 8000000 /dev/zero > zeros.bin && zip -q big.zip zeros.bin");
    board.archive(
        "for n in 1 2 3; do head -c 600000 /dev/zero > part$n.bin; done && zip -q many.zip part*.bin");
    board.external("", "[limits]\r\nworkdir 1\r\n");
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    for (const char* name : {"big.zip", "many.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(board.upload(name, "Archive OK."),
                  verdict("archive", name, "No viruses were found.", "Archive OK."));
        EXPECT_EQ(
            logCount(board, std::string("Can't extract archive \"") + name +
                                "\" (the unpacker wrote more than the work directory may hold)"),
            1u)
            << readBytes(board.path("kx.log"));
    }
    EXPECT_EQ(logCount(board, "ended: the work directory grew past 1 MB"), 2u);
}

// What a child writes on the robot's terminal itself does not stay on the screen.
TEST(UploadE2E, WhatAScannerWritesOnTheTerminalIsPaintedOver) {
    UploadBoard board;
    board.external("printf 'JUNKJUNKJUNK' > /proc/$PPID/fd/1\nexit 0\n", "");
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    EXPECT_EQ(board.upload("notes.txt", "File OK."),
              verdict("file", "notes.txt", "No viruses were found.", "File OK."));
    EXPECT_TRUE(
        p.waitFor([&] { return p.output().find("JUNKJUNKJUNK") != std::string::npos; }, 5000));
    EXPECT_TRUE(p.waitFor([&] { return !p.screenContains("JUNKJUNKJUNK"); }, 5000))
        << p.screenText();
}

// A quarantine whose copy fails is no quarantine: the SysOp hears it in the fault
// colour, the upload and its description stay, the uploader hears the scan did not end.
TEST(UploadE2E, AQuarantineThatFailsIsNeverReportedAsDone) {
    UploadBoard board;
    ASSERT_EQ(rmdir(board.path("virus").c_str()), 0);
    writeBytes(board.path("virus"), "not a directory\n");
    ASSERT_TRUE(removeFile(board.path("clamav/kestrix.ndb")));  // clamscan ends with 2: quarantine
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    EXPECT_EQ(
        board.upload("notes.txt", "the SysOp will look at it.", "Kept notes"),
        (std::vector<std::string>{
            "Kestrix: ZORozUrar scanned file \"notes.txt\" with the following results:",
            "Kestrix: The scan of \"notes.txt\" could not finish; the SysOp will look at it."}));
    EXPECT_EQ(readBytes(board.path("upload/notes.txt")), readBytes(board.files / "notes.txt"));
    EXPECT_NE(readBytes(board.path("upload/descript.ion")).find("notes.txt Kept notes"),
              std::string::npos);
    EXPECT_EQ(logCount(board, "File moved to"), 0u);
    const std::string fault = "File \"notes.txt\" could not be moved to";
    EXPECT_EQ(logCount(board, fault), 1u);
    ASSERT_TRUE(p.waitForText(fault, 2000)) << p.screenText();
    bool red = false;  // the stars before it in the fault colour
    for (int row = 0; row < 25; row++) {
        if (p.rowText(row).find("*** " + fault) == std::string::npos)
            continue;
        for (int col = 0; col < 20; col++)
            red = red || (p.cellChar(row, col) == U'*' && p.cellFg(row, col) == 1);
    }
    EXPECT_TRUE(red) << p.screenText();
}

// Fields parted by tabs, as a Linux editor may write them, are read as parted by
// blanks; a line that is no entry is logged with its number once, not at every upload.
TEST(UploadE2E, TabsInExternalKxAreBlanksAndABadLineIsLoggedOnce) {
    UploadBoard board;
    std::string kx = readBytes(board.path("external.kx"));
    for (const char* from : {"clamscan --no-summary", "1       2          Virus found."}) {
        std::string to = from;
        for (char& ch : to)
            if (ch == ' ')
                ch = '\t';
        kx.replace(kx.find(from), std::string(from).size(), to);
    }
    writeBytes(board.path("external.kx"), kx + "[upscan.err]\r\nseven\t1\tNo number\r\n");
    const size_t badLine = static_cast<size_t>(std::count(kx.begin(), kx.end(), '\n')) + 2;
    writeBytes(board.files / "eicar2.com", readBytes(board.files / "eicar.com"));
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    for (const char* name : {"eicar.com", "eicar2.com"})
        EXPECT_EQ(board.upload(name, "File destroyed!"),
                  verdict("file", name, "Virus found.", "File destroyed!"));
    EXPECT_EQ(logCount(board, "external.kx line " + std::to_string(badLine) +
                                  " skipped: not an error level, an action and a text"),
              1u)
        << readBytes(board.path("kx.log"));
}

namespace {

struct RunOutcome {
    int code = -1;
    std::string out;
};

// `ambro --run` in the board, beside the running robot.
RunOutcome runAmbro(const UploadBoard& board, const std::string& command) {
    RunOutcome r;
    const int status = runCommand("cd '" + board.dir.path() + "' && " + testBinary("ambro") +
                                      " --run '" + command + "' --color=never 2>&1",
                                  &r.out);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A slow scanner: it marks that it runs, then waits (at most 30 s) until the test
// lets it end with 0, so that the test decides when the scan ends.
void slowScanner(const UploadBoard& board) {
    board.external("touch '" + board.path("scanning") + "'\ni=0\nwhile [ ! -e '" +
                       board.path("go") +
                       "' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\nexit 0\n",
                   "");
}

// Node 1's lines until one satisfies `done` or `ms` passed.
std::vector<std::string> readUntil(const UploadBoard& board,
                                   const std::function<bool(const std::string&)>& done, int ms) {
    std::vector<std::string> all;
    (void)eventually(
        [&] {
        for (const std::string& l : splitLines(board.bbsim("read 1"), "\n"))
            all.push_back(l);
        return std::any_of(all.begin(), all.end(), done);
        },
        ms, 100);
    return all;
}

// The robot started and node 1's upload of notes.txt in the slow scanner's hands.
void uploadIntoSlowScan(UploadBoard& board, PtyProgram& p) {
    ASSERT_TRUE(started(p, board)) << p.screenText();
    EXPECT_EQ(board.bbsim("upload 1 '" + board.files / "notes.txt" + "' --desc 'x'"), "");
    ASSERT_TRUE(
        eventually([&] { return pathKind(board.path("scanning")) == PathKind::File; }, 20000, 50))
        << p.screenText();
}

bool saysScanned(const std::string& l) { return l.find("ZORozUrar scanned") != std::string::npos; }

}  // namespace

// Two uploads held while the scanner had no signatures; with them back, a rescan
// beside the running robot finds one clean, and only that one goes back, with its
// description, by the SysOp's release.
TEST(UploadE2E, ARescanFindsTheCleanFileAndOnlyReleasePutsItBack) {
    UploadBoard board;
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    const std::string signatures = readBytes(board.path("clamav/kestrix.ndb"));
    ASSERT_TRUE(removeFile(board.path("clamav/kestrix.ndb")));
    const char* held = "File saved for further testing.";
    EXPECT_EQ(board.upload("notes.txt", held, "My notes").back(), std::string("Kestrix: ") + held);
    EXPECT_EQ(board.upload("eicar.com", held, "Test file").back(), std::string("Kestrix: ") + held);
    EXPECT_TRUE(
        p.waitFor([&] { return pathKind(board.path("virus/eicar.com")) == PathKind::File; }, 5000));
    writeBytes(board.path("clamav/kestrix.ndb"), signatures);
    const std::string virusLines = readBytes(board.path("virus/descript.ion"));

    RunOutcome rescan = runAmbro(board, "rescan");
    EXPECT_EQ(rescan.code, 0) << rescan.out;
    EXPECT_NE(rescan.out.find("1 found clean, 1 still held, 0 without a verdict."),
              std::string::npos)
        << rescan.out;
    EXPECT_NE(rescan.out.find("\n  notes.txt\n      notes.txt ZORozUrar: The virus scanner failed"),
              std::string::npos)
        << rescan.out;
    EXPECT_NE(rescan.out.find("\n      My notes\n"), std::string::npos) << rescan.out;
    EXPECT_EQ(rescan.out.find("  eicar.com"), std::string::npos) << rescan.out;
    EXPECT_EQ(readBytes(board.path("virus/descript.ion")), virusLines);
    EXPECT_EQ(pathKind(board.path("upload/notes.txt")), PathKind::Missing);
    EXPECT_EQ(rmdir(board.path("work").c_str()), 0);  // the rescan's own directory went with it

    EXPECT_EQ(runAmbro(board, "release").code, 2);
    RunOutcome infected = runAmbro(board, "release eicar.com");
    EXPECT_EQ(infected.code, 3);
    EXPECT_NE(
        infected.out.find(
            "Not released: the virus scanner does not find \"eicar.com\" clean: Virus found.\n"),
        std::string::npos)
        << infected.out;
    writeBytes(board.path("upload/notes.txt"), "another caller's\n");
    RunOutcome taken = runAmbro(board, "release notes.txt");
    EXPECT_EQ(taken.code, 3);
    EXPECT_NE(taken.out.find("Not released: a file \"" + board.path("upload/notes.txt") +
                             "\" is already there"),
              std::string::npos)
        << taken.out;
    EXPECT_EQ(readBytes(board.path("upload/notes.txt")), "another caller's\n");
    ASSERT_TRUE(removeFile(board.path("upload/notes.txt")));

    const std::string before = readBytes(board.path("upload/descript.ion"));
    RunOutcome released = runAmbro(board, "release notes.txt");
    EXPECT_EQ(released.code, 0) << released.out;
    EXPECT_EQ(readBytes(board.path("upload/notes.txt")), readBytes(board.files / "notes.txt"));
    EXPECT_EQ(readBytes(board.path("upload/descript.ion")), before + "notes.txt My notes\r\n");
    EXPECT_EQ(pathKind(board.path("virus/notes.txt")), PathKind::Missing);
    EXPECT_EQ(pathKind(board.path("virus/eicar.com")), PathKind::File);
    EXPECT_EQ(readBytes(board.path("virus/descript.ion")).find("notes.txt"), std::string::npos);
}

// The scan runs beside the reader: a caller's request made while the scanner works
// is answered before the scan ends, and the verdict follows when it does.
TEST(UploadE2E, ARequestDuringAScanIsAnsweredBeforeTheScanEnds) {
    UploadBoard board;
    slowScanner(board);
    PtyProgram p;
    ASSERT_NO_FATAL_FAILURE(uploadIntoSlowScan(board, p));
    EXPECT_EQ(board.bbsim("say 1 stat"), "");
    const std::vector<std::string> before = readUntil(
        board, [](const std::string& l) { return l == "Kestrix: Statistics of last 7 days:"; },
        15000);
    EXPECT_NE(std::find(before.begin(), before.end(), "Kestrix: Statistics of last 7 days:"),
              before.end())
        << testing::PrintToString(before);
    EXPECT_EQ(std::count_if(before.begin(), before.end(), saysScanned), 0)
        << testing::PrintToString(before);
    writeBytes(board.path("go"), "");
    const std::vector<std::string> after = board.repliesUntil("File OK.");
    const std::vector<std::string> v =
        verdict("file", "notes.txt", "No viruses were found.", "File OK.");
    EXPECT_NE(std::search(after.begin(), after.end(), v.begin(), v.end()), after.end())
        << testing::PrintToString(after);
}

// The uploader logged off and somebody else came on the node while the scan ran:
// the verdict goes to the log, never to the new caller.
TEST(UploadE2E, AVerdictForAnUploaderWhoLoggedOffGoesOnlyToTheLog) {
    UploadBoard board;
    slowScanner(board);
    PtyProgram p;
    ASSERT_NO_FATAL_FAILURE(uploadIntoSlowScan(board, p));
    board.bbsim("logout 1");
    board.bbsim("login 1 'MARY JONES' --nick Mary");
    board.repliesUntil("I'll serve you on node 4.");
    writeBytes(board.path("go"), "");
    ASSERT_TRUE(eventually(
        [&] { return logCount(board, "(JOHN SMITH has left node 1, not told:) File OK.") == 1; },
        20000, 100))
        << p.screenText();
    EXPECT_EQ(logCount(board, "Virus scan performed for file \"notes.txt\" (up: JOHN SMITH)."), 1u);
    // A request after the verdict: its answer is all that Mary gets.
    EXPECT_EQ(board.bbsim("say 1 stat"), "");
    const std::vector<std::string> got = readUntil(
        board, [](const std::string& l) { return l == "Kestrix: Statistics of last 7 days:"; },
        15000);
    EXPECT_NE(std::find(got.begin(), got.end(), "Kestrix: Statistics of last 7 days:"), got.end());
    EXPECT_EQ(std::count_if(got.begin(), got.end(), saysScanned), 0) << testing::PrintToString(got);
    EXPECT_EQ(std::count(got.begin(), got.end(), "Kestrix: File OK."), 0)
        << testing::PrintToString(got);
}

// A robot stopped while an upload waits for its scan scans it at its next start.
TEST(UploadE2E, AQueueLeftByAStoppedRobotIsScannedAtTheNextStart) {
    UploadBoard board;
    slowScanner(board);
    {
        PtyProgram p;
        ASSERT_NO_FATAL_FAILURE(uploadIntoSlowScan(board, p));
        p.sendKeys("quit\r");
        EXPECT_EQ(p.waitExit(20000), 0) << p.screenText();
    }
    EXPECT_NE(readBytes(board.path("ambroscan.que")).find("\tnotes.txt\tJOHN SMITH\t"),
              std::string::npos);
    (void)board.repliesUntil("the SysOp will look at it.");
    writeBytes(board.path("go"), "");
    PtyProgram again;
    ASSERT_TRUE(startRobot(again, board.dir.path())) << again.screenText();
    EXPECT_TRUE(eventually(
        [&] { return logCount(board, "Virus scan performed for file \"notes.txt\"") == 1; }, 20000,
        100))
        << again.screenText();
    EXPECT_TRUE(eventually(
        [&] { return pathKind(board.path("ambroscan.que")) == PathKind::Missing; }, 5000, 50));
    again.sendKeys("quit\r");
    EXPECT_EQ(again.waitExit(20000), 0);
}

// A queue file that is not one is set aside, and the robot starts and answers.
TEST(UploadE2E, ADamagedQueueFileIsSetAsideAndTheRobotStarts) {
    UploadBoard board;
    writeBytes(board.path("ambroscan.que"), "ambroscan 1\n3\tnotes.txt\n\x01\x02garbage");
    PtyProgram p;
    ASSERT_TRUE(started(p, board)) << p.screenText();
    EXPECT_EQ(readBytes(board.path("ambroscan.que.bad")),
              "ambroscan 1\n3\tnotes.txt\n\x01\x02garbage");
    EXPECT_EQ(pathKind(board.path("ambroscan.que")), PathKind::Missing);
    EXPECT_EQ(logCount(board, "is damaged; set aside as"), 1u);
    EXPECT_EQ(board.bbsim("say 1 stat"), "");
    const std::vector<std::string> got = readUntil(
        board, [](const std::string& l) { return l == "Kestrix: Statistics of last 7 days:"; },
        15000);
    EXPECT_NE(std::find(got.begin(), got.end(), "Kestrix: Statistics of last 7 days:"), got.end());
}
