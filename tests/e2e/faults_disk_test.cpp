// The real robot on a bbsim board whose disk fails it: full, read-only, or with a
// file the robot's user may not open. The SysOp gets the robot's message, the robot
// stops or goes on as the file demands, and every file keeps its old content whole.
//
// The faults are real (a small tmpfs, a read-only bind mount, another user's
// rights), so these tests need root; elsewhere they are skipped and say why.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "bbbs/msgrecord.h"
#include "e2e/faultboard.h"
#include "platform/files.h"
#include "common/lcentry.h"

namespace {

// A board with a small file system at "full/" (mounted while the test runs).
struct SmallDiskBoard : RunningBoard {
    TestMount mount;
    std::string full = path("full/");
    bool mounted = false;

    explicit SmallDiskBoard(long bytes = 256 * 1024) {
        mounted = mkdir(full.c_str(), 0755) == 0 && mount.tmpfs(full, bytes);
    }
};

#define NEED(board)                                                                                \
    if (!(board).mounted)                                                                          \
    GTEST_SKIP() << (board).mount.why()

// Every line of a log is whole: its date, and no second line run into it.
std::string brokenLogLines(const std::string& path) {
    std::string out;
    for (const std::string& line : logLines(path)) {
        const bool dated =
            line.size() > 7 && std::isdigit(static_cast<unsigned char>(line[0])) && line[6] == ' ';
        if (!dated || line.find("<no CRLF>") != std::string::npos ||
            line.find(line.substr(0, 7), 7) != std::string::npos)
            out += "[" + line + "]";
    }
    return out;
}

// Records from Bob, so many that the last page of the file has less room than a
// record: the next append can only be written in part.
std::string nearlyFullPageOfRecords() {
    std::string bytes;
    for (int i = 0; bytes.size() + msgRecordSize <= 4096 - 8; i++) {
        MsgRecord r;
        r.senderNode = 2;
        r.senderName = "Bob";
        r.text = "old " + std::to_string(i);
        bytes += recordBytes(r, encodeMsgRecord);
    }
    return bytes;
}

TEST(DiskFull, AnAnswerThatCannotBeWrittenStopsTheRobotAndLeavesNoPartOfIt) {
    SmallDiskBoard board;
    NEED(board);
    // Ann's nodemessage file lives on the small disk.
    writeBytes(board.full + "bbbsmsg.3", "");
    writeBytes(board.path("node/bbbsmsg.3"), "");
    TestMount onSmallDisk;
    ASSERT_TRUE(onSmallDisk.bindFile(board.full + "bbbsmsg.3", board.path("node/bbbsmsg.3")))
        << onSmallDisk.why();
    ASSERT_TRUE(board.start()) << board.robot.screenText();

    const std::string old = nearlyFullPageOfRecords();
    writeBytes(board.full + "bbbsmsg.3", old);
    ASSERT_TRUE(fillUp(board.full));
    board.ask("y2k");
    expectStopped(board, " Disk full.\r\n");
    expectKept(board.full + "bbbsmsg.3", old);  // the old records, and nothing of the new
}

TEST(DiskFull, LogLinesThatCannotBeWrittenAreCountedAndTheLogStaysWhole) {
    SmallDiskBoard board;
    NEED(board);
    Board::configure(board.dir.path(), [&](Config& c) { c.logFile = board.full + "kx.log"; });
    ASSERT_TRUE(board.start()) << board.robot.screenText();
    // The log's last page all but full, so that the next line fits only in part.
    std::string log = readBytes(board.full + "kx.log");
    const size_t pad = 4096 - log.size() % 4096 - 30;
    ASSERT_GT(pad, 20u);
    writeBytes(board.full + "kx.log",
               log + log.substr(0, 13) + std::string(pad - 15, '.') + "\r\n");
    ASSERT_TRUE(fillUp(board.full));

    board.ask("y2k");
    EXPECT_FALSE(board.repliesTo(3, {"seconds from year 2000."}).empty()) << "it goes on answering";
    EXPECT_TRUE(board.robot.waitFor(
        [&] { return board.robot.rowText(1).find("LOG!") != std::string::npos; }, 5000))
        << board.robot.screenText();
    EXPECT_EQ(brokenLogLines(board.full + "kx.log"), "");

    makeRoom(board.full);
    board.ask("y2k");
    EXPECT_TRUE(board.robot.waitFor(
        [&] {
        return readBytes(board.full + "kx.log").find(" could not be written to \"") !=
               std::string::npos;
        },
        5000))
        << readBytes(board.full + "kx.log");
    EXPECT_TRUE(board.robot.waitFor(
        [&] { return board.robot.rowText(1).find("LOG!") == std::string::npos; }, 5000))
        << board.robot.screenText();
    board.quit();
    EXPECT_EQ(brokenLogLines(board.full + "kx.log"), "");
}

TEST(DiskFull, ABulletinThatCannotBeWrittenKeepsTheLastGoodOne) {
    SmallDiskBoard board;
    NEED(board);
    Board::configure(board.dir.path(),
                     [&](Config& c) { c.lcBulletinFile = board.full + "bull42"; });
    ASSERT_TRUE(board.start()) << board.robot.screenText();
    ASSERT_TRUE(board.robot.waitFor([&] { return fileExists(board.full + "bull42"); }, 5000));
    board.robot.pump(300);
    const std::string bulletin = readBytes(board.full + "bull42");
    ASSERT_NE(bulletin.find("Ann Lee"), std::string::npos) << bulletin;
    ASSERT_TRUE(fillUp(board.full));

    board.ask("\x01=\x01"
              "Ann Lee (Ann)");
    const std::string message = "Can't create \"" + board.full + "bull42\" (disk full).";
    EXPECT_TRUE(
        board.robot.waitFor([&] { return board.log().find(message) != std::string::npos; }, 5000))
        << board.log();
    board.ask("y2k");
    EXPECT_FALSE(board.repliesTo(3, {"seconds from year 2000."}).empty()) << "it goes on answering";
    board.quit();
    EXPECT_EQ(readBytes(board.full + "bull42"), bulletin);
    makeRoom(board.full);
    EXPECT_EQ(changedFiles({{"bull42", bulletin}}, filesBelow(board.full), {}), "")
        << "no temporary file left";
}

// The robot started in a directory on the small disk, with its own files there.
struct StartOnSmallDisk : SmallDiskBoard {
    StartOnSmallDisk() {
        for (const char* name : {"kxcfg3.000", "external.kx", "listbase.kx"})
            writeBytes(full + name, readBytes(path(name)));
    }
};

// Entries of callers who have logged off, one fewer than fill a page: after one
// more the page has less room than an entry.
std::string nearlyFullPageOfEntries() {
    std::string bytes;
    for (int i = 0; i < int(4096 / lcEntrySize) - 1; i++) {
        LcEntry e;
        e.login = 29000000 + i * 10;
        e.logout = e.login + 5;
        e.node = 1;
        e.calls = i + 1;
        e.name = "Caller " + std::to_string(i);
        e.nick = "C" + std::to_string(i);
        e.speed = "33600";
        bytes += recordBytes(e, encodeLcEntry);
    }
    return bytes;
}

TEST(DiskFull, ALastCallersEntryThatCannotBeWrittenStopsTheRobotAndLeavesNoPartOfIt) {
    StartOnSmallDisk board;
    NEED(board);
    // One entry short of the page: Ann's login fills it up to less than an entry.
    writeBytes(board.full + "ambrolc.dat", nearlyFullPageOfEntries());
    ASSERT_TRUE(board.start(board.full)) << board.robot.screenText();
    board.robot.pump(300);
    const std::string entries = readBytes(board.full + "ambrolc.dat");
    ASSERT_LT(4096 - entries.size() % 4096, lcEntrySize) << entries.size();
    ASSERT_TRUE(fillUp(board.full));

    ASSERT_TRUE(board.simOk("login 2 'Bob Hill' --nick Bob"));
    expectStopped(board, " Disk full.\r\n");
    expectKept(board.full + "ambrolc.dat", entries);  // every entry whole, nothing of the new
}

TEST(DiskFull, TheMelodyFileThatCannotBeRewrittenIsKeptAndTheRobotGoesOn) {
    StartOnSmallDisk board;
    NEED(board);
    // A file of the SysOp's, in a form the robot would rewrite.
    const std::string melody = "; my tunes\r\nA tune\r\nc d e\r\n";
    writeBytes(board.full + "melody.kx", melody);
    ASSERT_TRUE(fillUp(board.full));
    ASSERT_TRUE(startRobot(board.robot, board.full)) << board.robot.screenText();
    EXPECT_NE(board.log().find("Can't write \"melody.kx\": disk full"), std::string::npos)
        << board.log();
    board.robot.sendKeys("y2k\r");
    EXPECT_TRUE(board.robot.waitForText("seconds from year 2000.", 5000))
        << board.robot.screenText();
    board.quit();
    EXPECT_EQ(readBytes(board.full + "melody.kx"), melody);
}

TEST(DiskFull, ADescriptionThatCannotBeRewrittenIsKept) {
    SmallDiskBoard board;
    NEED(board);
    // BBBS's upload directory is the small disk.
    ASSERT_EQ(rmdir(board.path("upload").c_str()), 0);
    ASSERT_EQ(symlink(board.full.c_str(), board.path("upload").c_str()), 0);
    ASSERT_TRUE(board.start()) << board.robot.screenText();
    // An archive whose FILE_ID.DIZ would replace the uploader's description.
    ASSERT_EQ(runCommand("'" + testBinary("bbsim") + "' samples '" + board.path("samples") +
                         "' >/dev/null"),
              0);
    const std::string archive = readBytes(board.path("samples/game.zip"));
    writeBytes(board.full + "game.zip", archive);
    const std::string descriptions = "game.zip A game\r\n";
    writeBytes(board.full + "descript.ion", descriptions);
    ASSERT_TRUE(fillUp(board.full));

    board.ask("\x02UPLOAD game.zip");
    EXPECT_FALSE(board.repliesTo(3, {"Archive OK."}).empty()) << board.log();
    EXPECT_TRUE(board.robot.waitFor(
        [&] {
        return board.log().find("Can't rewrite \"" + board.path("upload/descript.ion") + "\"") !=
               std::string::npos;
        },
        5000))
        << board.log();
    board.ask("y2k");
    EXPECT_FALSE(board.repliesTo(3, {"seconds from year 2000."}).empty()) << "it goes on answering";
    board.quit();
    EXPECT_EQ(readBytes(board.full + "descript.ion"), descriptions);
    EXPECT_EQ(readBytes(board.full + "game.zip"), archive);
    makeRoom(board.full);
    EXPECT_EQ(changedFiles({{"descript.ion", descriptions}, {"game.zip", archive}},
                           filesBelow(board.full), {}),
              "")
        << "no temporary file left";
}

TEST(DiskFull, TheConfigurationThatCannotBeSavedIsKept) {
    StartOnSmallDisk board;
    NEED(board);
    const std::string config = readBytes(board.full + "kxcfg3.000");
    ASSERT_TRUE(fillUp(board.full));
    std::string out;
    const int status = runCommand("cd '" + board.full + "' && '" + testBinary("kxcfg3") +
                                      "' --set welcomeText=Hi 2>&1",
                                  &out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << out;
    EXPECT_NE(out.find("Can't write \"kxcfg3.000\""), std::string::npos) << out;
    EXPECT_EQ(readBytes(board.full + "kxcfg3.000"), config);
    makeRoom(board.full);
    EXPECT_EQ(changedFiles({{"kxcfg3.000", config},
                            {"external.kx", readBytes(board.path("external.kx"))},
                            {"listbase.kx", readBytes(board.path("listbase.kx"))}},
                           filesBelow(board.full), {}),
              "")
        << "no temporary file left";
}

// --- a read-only directory

// A board with one of its directories seen read-only while the test runs.
struct ReadOnlyBoard : RunningBoard {
    TestMount mount;
    bool mounted = false;
    bool readOnly(const std::string& dir) { return mounted = mount.readOnlyBind(path(dir)); }
};

TEST(ReadOnlyDirectory, TheNodeDirectoryStopsTheRobotAtItsStart) {
    ReadOnlyBoard board;
    const FileBytes before = filesBelow(board.path("node/"));
    if (!board.readOnly("node"))
        GTEST_SKIP() << board.mount.why();
    ASSERT_TRUE(startRobot(board.robot, board.dir.path(), {.waitForPrompt = false}));
    // The node's lock file is the first file the robot makes, before its log.
    const std::string message =
        "Can't make or lock the lock file of node 4: Read-only file system.\r\nLock file: \"" +
        board.path("node/ambro.4.lock") + "\"";
    EXPECT_EQ(board.robot.waitExit(10000), 1) << board.robot.screenText();
    expectMessageThenStop(board.robot.output(), message);
    EXPECT_EQ(changedFiles(before, filesBelow(board.path("node/")), {}), "");
}

TEST(ReadOnlyDirectory, BbbsStatisticsDirectoryIsOnlyRead) {
    ReadOnlyBoard board;
    ASSERT_TRUE(board.start()) << board.robot.screenText();
    if (!board.readOnly("stat"))
        GTEST_SKIP() << board.mount.why();
    board.ask("me");
    EXPECT_FALSE(board.repliesTo(3, {" ANN LEE / #9"}).empty()) << board.log();
    board.ask("mstat");
    EXPECT_FALSE(board.repliesTo(3, {"Messages Entered"}).empty()) << board.log();
    EXPECT_EQ(board.log().find("Can't"), std::string::npos) << board.log();
    board.quit();
}

TEST(ReadOnlyDirectory, TheBulletinDirectoryKeepsTheLastBulletinAndTheRobotGoesOn) {
    ReadOnlyBoard board;
    ASSERT_TRUE(board.start()) << board.robot.screenText();
    ASSERT_TRUE(board.robot.waitFor([&] { return fileExists(board.path("text/bull42")); }, 5000));
    board.robot.pump(300);
    const FileBytes before = filesBelow(board.path("text/"));
    if (!board.readOnly("text"))
        GTEST_SKIP() << board.mount.why();
    board.ask("\x01=\x01"
              "Ann Lee (Ann)");
    const std::string message =
        "Can't create \"" + board.path("text/bull42") + "\" (read-only file system).";
    EXPECT_TRUE(
        board.robot.waitFor([&] { return board.log().find(message) != std::string::npos; }, 5000))
        << board.log();
    board.robot.sendKeys("y2k\r");
    EXPECT_TRUE(board.robot.waitForText("seconds from year 2000.", 5000))
        << board.robot.screenText();
    board.quit();
    EXPECT_EQ(changedFiles(before, filesBelow(board.path("text/")), {}), "");
}

// The robot's own files in a start directory of their own, apart from BBBS's.
struct StartApartBoard : ReadOnlyBoard {
    std::string start = path("start/");
    explicit StartApartBoard(const std::string& logFile) {
        Board::configure(dir.path(), [&](Config& c) { c.logFile = logFile; });
        EXPECT_EQ(mkdir(start.c_str(), 0755), 0);
        for (const char* name : {"kxcfg3.000", "external.kx", "listbase.kx"})
            writeBytes(start + name, readBytes(path(name)));
        writeBytes(start + "melody.kx", "; my tunes\r\nA tune\r\nc d e\r\n");
    }
};

TEST(ReadOnlyDirectory, TheStartDirectoryHoldingTheLogStopsTheRobotAtItsStart) {
    StartApartBoard board("");
    Board::configure(board.start, [&](Config& c) { c.logFile = board.start + "kx.log"; });
    const FileBytes before = filesBelow(board.start);
    if (!board.readOnly("start"))
        GTEST_SKIP() << board.mount.why();
    ASSERT_TRUE(startRobot(board.robot, board.start, {.waitForPrompt = false}));
    EXPECT_EQ(board.robot.waitExit(10000), 1) << board.robot.screenText();
    EXPECT_TRUE(board.robot.screenContains("Kestrix/2: can't open or create the log file \"" +
                                           board.start + "kx.log\"."))
        << board.robot.screenText();
    EXPECT_EQ(changedFiles(before, filesBelow(board.start), {}), "");
}

TEST(ReadOnlyDirectory, TheStartDirectoryStopsTheRobotAtTheFirstLastCallersEntry) {
    StartApartBoard board("");
    Board::configure(board.start, [&](Config& c) { c.logFile = board.path("kx.log"); });
    // The configuration's load put the melody file in canonical form: one that is not
    // is rewritten at the start, here it is kept, and said so.
    writeBytes(board.start + "melody.kx", "; my tunes\r\nA tune\r\nc d e\r\n");
    const FileBytes before = filesBelow(board.start);
    if (!board.readOnly("start"))
        GTEST_SKIP() << board.mount.why();
    ASSERT_TRUE(startRobot(board.robot, board.start)) << board.robot.screenText();
    EXPECT_NE(board.log().find("Can't write \"melody.kx\""), std::string::npos) << board.log();
    ASSERT_TRUE(board.simOk("login 3 'Ann Lee' --nick Ann"));
    expectStopped(board, "Can't open \"ambrolc.dat\" for \"wb\".");
    EXPECT_EQ(changedFiles(before, filesBelow(board.start), {}), "");
}

// --- a file the robot's user may not open

// A board whose robot runs without a right that a file needs, Ann on node 3
// already. As root the robot runs as "nobody" on a board that user owns; for any
// other user the permission bits of its own files deny it.
struct NobodysBoard : RunningBoard {
    const bool root = geteuid() == 0;
    std::string why = root ? unprivilegedReason() : "";

    NobodysBoard() {
        if (!why.empty())
            return;
        simOk("login 3 'Ann Lee' --nick Ann");
        if (root && runCommand("chown -R " + std::to_string(nobodyId) + ":" +
                               std::to_string(nobodyId) + " '" + dir.path() + "'") != 0)
            why = "chown failed";
    }
    // A file that only root may read or write (or nobody, when the tests are not root).
    void denied(const std::string& name) {
        if (root) {
            EXPECT_EQ(chown(path(name).c_str(), 0, 0), 0);
        }
        EXPECT_EQ(chmod(path(name).c_str(), root ? 0600 : 0), 0);
    }
    bool startAsNobody(bool waitForPrompt = true) {
        PtyOptions o;
        o.argv = {testBinary("ambro")};
        if (root)
            o.argv.insert(o.argv.begin(),
                          {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobodyId),
                           "--regid=" + std::to_string(nobodyId), "--clear-groups"});
        o.workDir = dir.path();
        o.env = {{"KX_SOUND", "off"}};
        std::string err;
        return robot.start(o, &err) && (!waitForPrompt || robot.waitForText("Kestrix/2>", 5000));
    }
};

#define NEED_NOBODY(board)                                                                         \
    if (!(board).why.empty())                                                                      \
    GTEST_SKIP() << (board).why

TEST(PermissionDenied, TheUserFileStopsTheRobotWhenARequestNeedsIt) {
    NobodysBoard board;
    NEED_NOBODY(board);
    board.denied("stat/bbbsuser.dat");
    const FileBytes before = filesBelow(board.dir.path());
    ASSERT_TRUE(board.startAsNobody()) << board.robot.screenText();
    board.ask("me");
    const std::string message = "Access denied error while opening file \"" +
                                board.path("stat/bbbsuser.dat") + "\" for \"wb\".";
    expectStopped(board, message);
    EXPECT_EQ(changedFiles(before, filesBelow(board.dir.path()), writtenInEveryRun), "");
}

TEST(PermissionDenied, AnAreaListAbandonsTheOneRequestAndTheCallerLearnsWhy) {
    NobodysBoard board;
    NEED_NOBODY(board);
    board.denied("stat/areacfg4.dat");
    const FileBytes before = filesBelow(board.dir.path());
    ASSERT_TRUE(board.startAsNobody()) << board.robot.screenText();
    board.ask("mstat");
    // The log says why; the caller hears what the area statistics say of every
    // file they cannot open.
    const std::string area = board.path("stat/areacfg4.dat");
    EXPECT_FALSE(board.repliesTo(3, {"Can't open \"" + area + "\" for \"rb\"."}).empty())
        << board.log();
    EXPECT_NE(
        board.log().find("Access denied error while opening file \"" + area + "\" for \"rb\"."),
        std::string::npos)
        << board.log();
    board.ask("y2k");
    EXPECT_FALSE(board.repliesTo(3, {"seconds from year 2000."}).empty()) << "it goes on answering";
    board.quit();
    EXPECT_EQ(changedFiles(before, filesBelow(board.dir.path()), writtenInEveryRun), "");
}

// The robot asks every caller's node at its start whether another robot runs
// there: a nodemessage file it may not write stops it then.
TEST(PermissionDenied, ACallersNodemessageFileStopsTheRobot) {
    NobodysBoard board;
    NEED_NOBODY(board);
    writeBytes(board.path("node/bbbsmsg.3"), "");
    board.denied("node/bbbsmsg.3");
    const FileBytes before = filesBelow(board.dir.path());
    ASSERT_TRUE(board.startAsNobody(false));
    const std::string message = "Access denied error while opening file \"" +
                                board.path("node/bbbsmsg.3") + "\" for \"wb\".";
    expectStopped(board, message);
    EXPECT_EQ(changedFiles(before, filesBelow(board.dir.path()), writtenInEveryRun), "");
}

}  // namespace
