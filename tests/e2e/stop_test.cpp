// How the real robot stops when it is not asked at its console: on SIGTERM, SIGINT,
// SIGHUP and SIGQUIT (systemctl stop, Ctrl-C from a wrapper, a closed terminal, Ctrl-\), on a fatal
// error before its screen is drawn, and what it does while its own nodemessage file
// is locked at start-up.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "support/e2e.h"
#include "support/eventually.h"

namespace {

// The status column of `bbsim who` for a node ("Active", "Logged Off", ...).
std::string whoStatus(const Board& board, int node) {
    std::istringstream in(board.bbsim("who"));
    std::string line;
    const std::string number = std::to_string(node);
    while (std::getline(in, line))
        if (line.compare(0, number.size() + 1, number + " ") == 0) {
            std::string status = line.substr(5, 21);
            return status.erase(status.find_last_not_of(' ') + 1);
        }
    return "<no node " + number + ">";
}

// A board with Ann on node 3, so that the robot has someone to tell that it goes.
struct StopBoard : Board {
    StopBoard() {
        EXPECT_EQ(bbsim("login 3 'Ann Lee' --nick Ann").find("<failed>"), std::string::npos);
    }
    std::string annFile() const { return readBytes(path("node/bbbsmsg.3")); }
};

const std::string logoutNotice = "\x01=\x01Kestrix Robot (Kestrix)";

// The shutdown of a robot that was told to stop: its lines last in the log, its node
// logged off, its logout notice with the callers.
void expectOrderlyEnd(const StopBoard& board, const std::string& what) {
    std::vector<std::string> log = logTexts(board.path("kx.log"));
    ASSERT_GE(log.size(), 2u) << what;
    EXPECT_NE(log[log.size() - 2].find(" Exiting. Waiting for threads to end..."),
              std::string::npos)
        << what << "\n"
        << readBytes(board.path("kx.log"));
    EXPECT_NE(log.back().find(" Kestrix/2: normal termination."), std::string::npos) << what;
    EXPECT_EQ(whoStatus(board, 4), "Logged Off") << what;
    EXPECT_NE(board.annFile().find(logoutNotice), std::string::npos) << what;
}

TEST(RobotStop, EachStopSignalEndsTheRobotAsQuitDoes) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        const std::string what = std::to_string(sig);
        StopBoard board;
        PtyProgram p;
        ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
        ASSERT_EQ(whoStatus(board, 4), "Active") << what;
        ASSERT_EQ(kill(p.pid(), sig), 0);
        EXPECT_EQ(p.waitExit(10000), 0) << what << "\n" << p.screenText();
        expectOrderlyEnd(board, what);
    }
}

TEST(RobotStop, AClosedTerminalEndsTheRobotAsQuitDoes) {
    StopBoard board;
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
    p.hangUp();
    EXPECT_EQ(p.waitExit(10000), 0);
    expectOrderlyEnd(board, "hang-up");
}

// The robot with its standard error in a file of the board: what a SysOp sees
// after the terminal is given back.
bool startWithStderr(PtyProgram& p, const Board& board) {
    PtyOptions o;
    o.argv = {"/bin/sh", "-c",
              "exec '" + testBinary("ambro") + "' 2>'" + board.path("err.txt") + "'"};
    o.workDir = board.dir.path();
    o.env = {{"KX_SOUND", "off"}};
    return p.start(o);
}

TEST(RobotStop, AFatalErrorBeforeTheScreenIsDrawnIsShownOnStandardError) {
    StopBoard board;
    // No node directory: the node's lock file, the first file the robot makes,
    // cannot be made.
    std::error_code ec;
    std::filesystem::remove_all(board.path("node"), ec);
    ASSERT_FALSE(ec) << ec.message();
    Board::configure(board.dir.path(), [](Config& c) { c.logFile = ""; });
    PtyProgram p;
    ASSERT_TRUE(startWithStderr(p, board));
    EXPECT_EQ(p.waitExit(5000), 1);
    const std::string err = readBytes(board.path("err.txt"));
    const std::string cantOpen =
        "Can't make or lock the lock file of node 4: No such file or directory.\nLock file: \"" +
        board.path("node/ambro.4.lock") + "\"";
    size_t at = err.find(cantOpen);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_NE(err.find("Kestrix/2: abnormal termination.", at), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos) << "plain lines, no screen codes";
}

// Holds an advisory lock on a file as another program would (BBBS, a backup tool).
struct HeldLock {
    int fd;
    explicit HeldLock(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    }
    ~HeldLock() { release(); }
    void release() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

TEST(RobotStop, AHeldLockOnTheOwnNodemessageFileAtStartShowsWaitAndTheRobotGoesOn) {
    StopBoard board;
    HeldLock lock(board.path("node/bbbsmsg.4"));
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.waitForPrompt = false}));
    EXPECT_TRUE(p.waitForText("WAIT!", 3000)) << p.screenText();
    EXPECT_FALSE(p.screenContains("Kestrix/2>"));
    lock.release();
    ASSERT_TRUE(p.waitForText("Kestrix/2>", 5000)) << p.screenText();
    EXPECT_FALSE(p.screenContains("WAIT!")) << p.screenText();
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0);
}

// The log's lines as they stand now, in one text for failure messages and finds.
std::string logNow(const Board& board) { return readBytes(board.path("kx.log")); }

bool logHas(const Board& board, const std::string& text) {
    return logNow(board).find(text) != std::string::npos;
}

// A stop while another program keeps a file of the board locked: the robot waits a
// few seconds for the lock, then gives the file up, says so and what it could not
// write, and ends as usual. With bbbsnode locked its record stays as BBBS last saw
// it; with a caller's nodemessage file locked only the logout notice is lost.
TEST(RobotStop, AStopWhileAFileStaysLockedEndsWithinSecondsAndSaysWhatWasLeft) {
    struct Case {
        const char* name;
        const char* locked;
        std::function<void(PtyProgram&)> stop;
        const char* status;  // the robot's node in the who list afterwards
    };
    auto sigterm = [](PtyProgram& p) { ASSERT_EQ(kill(p.pid(), SIGTERM), 0); };
    auto quit = [](PtyProgram& p) { p.sendKeys("quit\r"); };
    const Case cases[] = {
        {"SIGTERM, node file", "node/bbbsnode", sigterm, "Active"},
        {"QUIT, node file", "node/bbbsnode", quit, "Active"},
        {"SIGTERM, a caller's nodemessage file", "node/bbbsmsg.3", sigterm, "Logged Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopBoard board;
        PtyProgram p;
        ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
        const std::string lockedFile = board.path(c.locked);
        HeldLock lock(lockedFile);
        c.stop(p);
        EXPECT_EQ(p.waitExit(15000), 0) << p.screenText() << "\n" << logNow(board);
        lock.release();
        const std::string log = logNow(board);
        EXPECT_NE(
            log.find("Stopping: gave up waiting for \"" + lockedFile + "\" (locked or busy)."),
            std::string::npos)
            << log;
        const std::string nodeFile = board.path("node/bbbsnode");
        EXPECT_EQ(log.find("*** The robot's node record could not be written to \"" + nodeFile +
                           "\" ***") != std::string::npos,
                  lockedFile == nodeFile)
            << log;
        std::vector<std::string> lines = logTexts(board.path("kx.log"));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(" Kestrix/2: normal termination."), std::string::npos) << log;
        EXPECT_EQ(whoStatus(board, 4), c.status);
        EXPECT_EQ(board.annFile().find(logoutNotice), std::string::npos) << "never sent";
    }
}

// A lock that goes within those seconds is waited for: the shutdown writes all it
// would have written.
TEST(RobotStop, ALockThatGoesSoonAfterTheStopIsWaitedForAndTheNodeLogsOff) {
    StopBoard board;
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
    HeldLock lock(board.path("node/bbbsnode"));
    ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
    // Released only once the shutdown waits for it.
    ASSERT_TRUE(p.waitForText("WAIT!", 5000)) << p.screenText();
    lock.release();
    EXPECT_EQ(p.waitExit(10000), 0) << p.screenText();
    EXPECT_FALSE(logHas(board, "gave up waiting")) << logNow(board);
    expectOrderlyEnd(board, "lock released");
}

// A stop while the start waits for the robot's own nodemessage file, which another
// program keeps locked, ends the robot too.
TEST(RobotStop, ASigtermWhileTheStartWaitsForTheOwnNodemessageFileEndsTheRobot) {
    StopBoard board;
    const std::string own = board.path("node/bbbsmsg.4");
    HeldLock lock(own);
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.waitForPrompt = false}));
    ASSERT_TRUE(p.waitForText("WAIT!", 5000)) << p.screenText();
    ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.waitExit(15000), 0) << p.screenText() << "\n" << logNow(board);
    lock.release();
    EXPECT_TRUE(logHas(board, "Stopping: gave up waiting for \"" + own + "\" (locked or busy)."))
        << logNow(board);
    EXPECT_FALSE(logHas(board, "abnormal termination")) << logNow(board);
    EXPECT_EQ(whoStatus(board, 4), "Logged Off");
}

// Sets the board's virus scanner to a script that writes its process id where
// `rest` (shell lines) says @PID@, starts the robot and has Ann upload notes.txt;
// the script's process id once it has written it, or 0.
pid_t scanWithScript(StopBoard& board, PtyProgram& p, const std::string& rest) {
    Board::configure(board.dir.path(), [](Config& c) { c.nodemsgPollMs = 100; });
    const std::string script = board.path("hang.sh");
    const std::string pidFile = board.path("child.pid");
    const size_t at = rest.find("@PID@");
    writeBytes(script, "#!/bin/sh\n" + rest.substr(0, at) + "echo $$ >'" + pidFile + ".new'\nmv '" +
                           pidFile + ".new' '" + pidFile + "'\n" + rest.substr(at + 5));
    if (chmod(script.c_str(), 0755) != 0)
        return 0;
    writeBytes(board.path("external.kx"),
               "[upscan.cmd]\n" + script + "\n\n[upscan.err]\n0 0 Clean.\n1 2 Virus found.\n");
    writeBytes(board.path("notes.txt"), "notes\n");
    if (!startRobot(p, board.dir.path()))
        return 0;
    EXPECT_EQ(board.bbsim("upload 3 '" + board.path("notes.txt") + "' --desc 'Notes'"), "");
    if (!p.waitFor([&] { return !readBytes(pidFile).empty(); }, 15000))
        return 0;
    return static_cast<pid_t>(std::stoi(readBytes(pidFile)));
}

// The scanner of an upload still running when the robot is told to stop is ended
// with it, not left behind (nor waited for), and what it says as it ends is no
// verdict: this one claims a virus when it is told to stop.
TEST(RobotStop, AChildProgramRunningAtSigtermIsEnded) {
    StopBoard board;
    PtyProgram p;
    const pid_t child = scanWithScript(board, p, "trap 'exit 1' TERM\n@PID@sleep 600 &\nwait $!\n");
    ASSERT_GT(child, 1) << p.screenText();
    ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.waitExit(15000), 0) << p.screenText();
    // Once the robot is gone its child is no zombie of ours either: kill says no.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; i++) {
        gone = kill(child, 0) != 0 && errno == ESRCH;
        if (!gone)
            usleep(50000);
    }
    EXPECT_TRUE(gone) << "the scanner " << child << " still runs";
    if (!gone)
        kill(child, SIGKILL);
    // The scan cut short still logs its end after the shutdown's first line.
    std::vector<std::string> log = logTexts(board.path("kx.log"));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(" Kestrix/2: normal termination."), std::string::npos)
        << logNow(board);
    EXPECT_EQ(whoStatus(board, 4), "Logged Off");
    EXPECT_EQ(readBytes(board.path("upload/notes.txt")), "notes\n") << "kept, unscanned";
    EXPECT_NE(logNow(board).find(
                  "Scan of \"notes.txt\" stopped with the robot; the upload stays as it was."),
              std::string::npos)
        << logNow(board);
    EXPECT_EQ(board.annFile().find("Virus found."), std::string::npos) << board.annFile();
}

// Whether a process is gone: no such process, or one that has ended and waits only
// to be reaped by whoever took it over.
bool processGone(pid_t pid) {
    if (kill(pid, 0) != 0 && errno == ESRCH)
        return true;
    std::string stat = readBytes("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return stat.empty() || (paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0);
}

// A robot killed outright can end nothing itself: its scanner dies with it all the
// same, and the next start empties the work directory that the scan left full, so
// that the leftovers are not scanned with the next upload.
TEST(RobotStop, AKilledRobotTakesItsScannerAlongAndTheNextStartEmptiesTheWorkDirectory) {
    StopBoard board;
    PtyProgram p;
    // The scanner proper is the sleep: the script hands its process over to it.
    const pid_t child = scanWithScript(board, p, "@PID@exec sleep 20\n");
    ASSERT_GT(child, 1) << p.screenText();
    ASSERT_TRUE(eventually([&] {
        return readBytes("/proc/" + std::to_string(child) + "/comm") == "sleep\n";
    })) << "the scanner did not get as far as its sleep";
    ASSERT_EQ(kill(p.pid(), SIGKILL), 0);
    EXPECT_EQ(p.waitExit(5000), 128 + SIGKILL);
    const bool gone = eventually([&] { return processGone(child); }, 3000, 20);
    EXPECT_TRUE(gone) << "the scanner " << child << " still runs";
    if (!gone)
        kill(child, SIGKILL);
    // The scan's copy, left behind in the scan's own directory.
    std::string copy;
    for (const auto& e : std::filesystem::directory_iterator(board.path("work")))
        if (e.path().filename().string().starts_with("scan."))
            copy = e.path().string() + "/notes.txt";
    EXPECT_EQ(readBytes(copy), "notes\n") << "the scan's copy, left behind";
    EXPECT_EQ(readBytes(board.path("upload/notes.txt")), "notes\n") << "kept, unscanned";

    // The upload is still queued and is scanned at the next start, by a scanner that answers now.
    writeBytes(board.path("hang.sh"), "#!/bin/sh\nexit 0\n");
    PtyProgram again;
    ASSERT_TRUE(startRobot(again, board.dir.path())) << again.screenText();
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_TRUE(eventually(
        [&] { return logHas(board, "Virus scan performed for file \"notes.txt\""); }, 15000, 50))
        << logNow(board);
    EXPECT_TRUE(std::filesystem::is_directory(board.path("work")));
    EXPECT_TRUE(
        eventually([&] { return std::filesystem::is_empty(board.path("work")); }, 5000, 20));
    EXPECT_TRUE(logHas(board, "Work directory \"" + board.path("work") +
                                  "\" emptied: it held what an interrupted scan left."))
        << logNow(board);
    EXPECT_EQ(readBytes(board.path("upload/notes.txt")), "notes\n") << "the upload itself stays";
    again.sendKeys("quit\r");
    EXPECT_EQ(again.waitExit(10000), 0);
}

}  // namespace

namespace {

// A caller's nodemessage file that another program keeps locked holds the answer
// up, but not in silence: "WAIT!" shows at once, and once the wait has lasted 30 s
// the log names the file. After the lock goes the answer arrives.
TEST(RobotStop, AnAnswerToALockedCallersFileShowsWaitAndNamesTheFile) {
    StopBoard board;
    Board::configure(board.dir.path(), [](Config& c) { c.nodemsgPollMs = 100; });
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path())) << p.screenText();
    const std::string annPath = board.path("node/bbbsmsg.3");
    ASSERT_TRUE(
        eventually([&] { return board.annFile().find("\x02KX?") != std::string::npos; }, 5000, 20));
    (void)board.bbsim("read 3");
    HeldLock lock(annPath);
    EXPECT_EQ(board.bbsim("say 3 help"), "");
    EXPECT_TRUE(p.waitForText("WAIT!", 5000)) << p.screenText();
    const std::string notice = "Still waiting for \"" + annPath + "\" (locked or busy).";
    // The line comes after 30 s of waiting, not before.
    EXPECT_FALSE(logHas(board, notice)) << logNow(board);
    EXPECT_TRUE(eventually([&] { return logHas(board, notice); }, 45000, 200)) << logNow(board);
    lock.release();
    EXPECT_TRUE(eventually(
        [&] { return board.annFile().find("Kestrix/2 v0.20t") != std::string::npos; }, 10000, 50))
        << logNow(board) << board.annFile();
    EXPECT_TRUE(p.waitFor([&] { return !p.screenContains("WAIT!"); }, 5000)) << p.screenText();
    EXPECT_TRUE(logHas(board, "Help sen")) << logNow(board);
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(10000), 0);
}

}  // namespace
