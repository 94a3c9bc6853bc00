// The real robot on a pseudo-terminal against a board made by bbsim: its screen,
// its log file and its exit codes.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/e2e.h"

namespace {

// True when text is prefix followed by at least one digit and nothing else.
bool isPrefixAndNumber(const std::string& text, const std::string& prefix) {
    // rfind with start 0 can match only at the front, so it works as a starts-with test. Equal
    // sizes mean that no digit follows: "thread #7" passes for the prefix "thread #", while
    // "thread #" alone does not.
    if (text.rfind(prefix, 0) != 0 || text.size() == prefix.size())
        return false;
    // The cast keeps a byte above 0x7F from reaching isdigit as a negative value, for which its
    // behaviour is undefined.
    for (size_t i = prefix.size(); i < text.size(); i++)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// hh:mm.ss with every field in range.
bool isClockText(const std::string& t) {
    // Reads two digits at pos and compares them with max. For "10:15.07" the three calls give 10,
    // 15 and 7.
    auto num = [&](size_t pos, int max) {
        return std::isdigit(static_cast<unsigned char>(t[pos])) &&
               std::isdigit(static_cast<unsigned char>(t[pos + 1])) &&
               (t[pos] - '0') * 10 + (t[pos + 1] - '0') <= max;
    };
    // The size test has to stand first: && stops there for any other length, so num never reads
    // past the end of t.
    return t.size() == 8 && t[2] == ':' && t[5] == '.' && num(0, 23) && num(3, 59) && num(6, 59);
}

TEST(RobotStart, ScreenClockPromptAndQuit) {
    Board board;
    PtyProgram p;
    ASSERT_TRUE(
        startRobot(p, board.dir.path(), {.clock = "2026-12-22 10:15:00", .waitForPrompt = false}));
    ASSERT_TRUE(p.waitForText("Kestrix/2>", 5000)) << p.screenText();

    EXPECT_EQ(p.rowText(1).substr(0, 24), " Kestrix/2 v0.20t <beta>") << p.screenText();
    std::string clock1 = p.rowText(1).substr(p.rowText(1).size() - 8);
    EXPECT_TRUE(isClockText(clock1)) << clock1;
    EXPECT_TRUE(clock1.rfind("10:15.", 0) == 0 || clock1.rfind("10:16.", 0) == 0) << clock1;
    // Title and bar are white on blue.
    EXPECT_EQ(p.cellBg(1, 2), 4);
    EXPECT_EQ(p.cellBg(6, 2), 4);
    EXPECT_TRUE(p.screenContains("SysOp not available")) << p.screenText();
    EXPECT_EQ(p.rowText(6).rfind(" Users: Call ", 0), 0u) << p.rowText(6);
    EXPECT_NE(p.rowText(6).find(" Net: Call "), std::string::npos);
    // The prompt stands on the console window's first row, under no output yet.
    EXPECT_EQ(p.rowText(7), "Kestrix/2>") << p.screenText();

    // The clock runs.
    ASSERT_TRUE(
        p.waitFor([&] { return p.rowText(1).substr(p.rowText(1).size() - 8) != clock1; }, 3000));

    p.sendKeys("QuIt\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();

    std::vector<std::string> lines = logLines(board.path("kx.log"));
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "261222 " + std::string(72, '-'));
    EXPECT_EQ(lines[1], "261222 10:15 Kestrix/2: program started.");
    EXPECT_TRUE(isPrefixAndNumber(lines[2], "261222 10:15 Clock started in thread #")) << lines[2];
    EXPECT_TRUE(isPrefixAndNumber(lines[3], "261222 10:15 Nodemsg polling started in thread #"))
        << lines[3];
    EXPECT_TRUE(isPrefixAndNumber(lines[4], "261222 10:15 Upload scanning started in thread #"))
        << lines[4];
    // The default external.kx, written at this start, has its next event at 17:00.
    EXPECT_EQ(lines[5], "261222 10:15 Next event: #2 at 17:00.");
    EXPECT_EQ(lines[6], "261222 10:15 SysOp not available");
    EXPECT_EQ(lines[lines.size() - 2], "261222 10:15 Exiting. Waiting for threads to end...");
    EXPECT_EQ(lines.back(), "261222 10:15 Kestrix/2: normal termination.");
}

// The melody file is rewritten at start-up; its errors come once the log is open and
// the screen drawn, so that both keep them.
// A thread's voluntary context switches: each is one wake.
long threadSleeps(pid_t pid, long tid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::stol(line.substr(24));
    return -1;
}

long mainThreadSleeps(pid_t pid) { return threadSleeps(pid, pid); }

// The thread that names itself `name`; 0 when there is none.
long threadNamed(pid_t pid, const std::string& name) {
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task/";
    for (const auto& e : std::filesystem::directory_iterator(taskDir)) {
        std::ifstream comm(e.path() / "comm");
        std::string n;
        if (std::getline(comm, n) && n == name)
            return std::stol(e.path().filename().string());
    }
    return 0;
}

// An idle robot's console sleeps through the clock's ticks on the title line and the
// polls of its nodemessage file, yet a typed key still shows at once.
TEST(RobotStart, IdleConsoleSleepsAndAKeyStillShows) {
    Board board;
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path()));
    // Lets the drawing of the start settle, so that its wakes fall before the first count.
    p.pump(300);
    const long before = mainThreadSleeps(p.pid());
    ASSERT_GE(before, 0);
    p.pump(2500);  // two clock ticks at least
    // One stray wake is tolerated. A console woken by each tick would gather at least two in this
    // time.
    EXPECT_LE(mainThreadSleeps(p.pid()) - before, 1);
    p.sendKeys("x");
    EXPECT_TRUE(p.waitForText("Kestrix/2>x", 1000)) << p.screenText();
    // The x still stands on the command line, so Ctrl-Z goes ahead of the command: the robot ends
    // only if the line then reads quit and not xquit.
    p.sendKeys("\x1aquit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
}

struct FileState {
    bool exists = false;
    ino_t inode = 0;
    timespec modified{};
    std::string bytes;
};

FileState fileState(const std::string& path) {
    FileState f;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return f;
    f.exists = true;
    f.inode = st.st_ino;
    f.modified = st.st_mtim;
    f.bytes = readBytes(path);
    return f;
}

bool sameFile(const FileState& a, const FileState& b) {
    return a.exists && b.exists && a.inode == b.inode && a.modified.tv_sec == b.modified.tv_sec &&
           a.modified.tv_nsec == b.modified.tv_nsec && a.bytes == b.bytes;
}

// A start writes only what it needs: the robot's own files that are there and in
// order keep their bytes, inode and time; a missing one is made, a melody file
// that is not in canonical form is rewritten.
TEST(RobotStart, OnlyMissingOrUncleanFilesAreWrittenAtTheStart) {
    const std::string canonicalMelody = "; Mine\r\nc+#d@e\r\n";
    const struct {
        const char* what;
        bool externalThere;
        const char* melody;  // nullptr: none
        bool melodyKept;
    } cases[] = {
        {"both there, the melody file canonical", true, "; Mine\r\nc+#d@e\r\n", true},
        {"both missing", false, nullptr, false},
        {"a melody file to clean", true, "; Mine\r\n  c #+d @@e\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Board board;
        const std::string external = board.path("external.kx"), melody = board.path("melody.kx");
        unlink(melody.c_str());
        if (c.melody)
            writeBytes(melody, c.melody);
        if (!c.externalThere) {
            ASSERT_EQ(unlink(external.c_str()), 0);
        }
        const FileState externalBefore = fileState(external), melodyBefore = fileState(melody);
        PtyProgram p;
        ASSERT_TRUE(startRobot(p, board.dir.path(), {.clock = "2026-12-22 10:15:00"}));
        p.sendKeys("quit\r");
        ASSERT_EQ(p.waitExit(5000), 0) << p.screenText();
        const FileState externalAfter = fileState(external), melodyAfter = fileState(melody);
        EXPECT_EQ(sameFile(externalBefore, externalAfter), c.externalThere);
        EXPECT_TRUE(externalAfter.exists && !externalAfter.bytes.empty());
        EXPECT_EQ(sameFile(melodyBefore, melodyAfter), c.melodyKept);
        ASSERT_TRUE(melodyAfter.exists);
        if (c.melody) {
            EXPECT_EQ(melodyAfter.bytes, canonicalMelody);
        } else {
            EXPECT_NE(melodyAfter.bytes.find("\r\n"), std::string::npos);
        }
    }
}

// The clock's ticks reach the screen without the terminal thread: it sleeps until a
// key, a resize or a larger change comes, and then still takes them at once.
TEST(RobotStart, TheClockIsShownWhileTheTerminalThreadSleeps) {
    Board board;
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path()));
    p.pump(300);
    const long terminal = threadNamed(p.pid(), "kxterm");
    ASSERT_NE(terminal, 0);
    const long before = threadSleeps(p.pid(), terminal);
    ASSERT_GE(before, 0);
    const std::string clock = p.rowText(1).substr(p.rowText(1).size() - 8);
    // Three ticks, each shown.
    std::string shown = clock;
    int ticks = 0;
    ASSERT_TRUE(p.waitFor(
        [&] {
        const std::string now = p.rowText(1).substr(p.rowText(1).size() - 8);
        if (now != shown)
            ticks++, shown = now;
        return ticks >= 2;
        },
        5000))
        << p.screenText();
    EXPECT_LE(threadSleeps(p.pid(), terminal) - before, 1);
    p.sendKeys("x");
    EXPECT_TRUE(p.waitForText("Kestrix/2>x", 1000)) << p.screenText();
    p.resize(100, 30);
    EXPECT_TRUE(p.waitFor([&] { return p.rowText(1).size() > 80; }, 2000)) << p.screenText();
    p.sendKeys("\x1aquit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
}

// The journal's library (and the six it needs) and the sound library cost a start
// milliseconds to load: a robot on a terminal, whose log goes to no journal and
// which has played nothing yet, loads neither.
TEST(RobotStart, ARobotOnATerminalLoadsNeitherTheJournalNorTheSoundLibrary) {
    Board board;
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.sound = "auto", .unset = {"JOURNAL_STREAM"}}));
    const std::string maps = readBytes("/proc/" + std::to_string(p.pid()) + "/maps");
    EXPECT_NE(maps.find("libc.so"), std::string::npos) << "not the robot's maps";
    for (const char* library : {"libsystemd", "libasound"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library;
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
}

TEST(RobotStart, MelodyFileErrorReachesTheLog) {
    Board board;
    unlink(board.path("melody.kx").c_str());
    // A directory under the file's name spoils it even for root, whom missing permissions would
    // not stop. The name must be free for mkdir, hence the unlink before it.
    ASSERT_EQ(mkdir(board.path("melody.kx").c_str(), 0755), 0);
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.clock = "2026-12-22 10:15:00"}));
    const std::string error = "Can't open \"melody.kx\" for \"rt\".";
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
    std::vector<std::string> lines = logLines(board.path("kx.log"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "261222 10:15 Kestrix/2: program started.");
    // In a normal start the clock thread's line stands third; here the error takes that place, so
    // it is logged before the threads' lines.
    EXPECT_EQ(lines[2], "261222 10:15 " + error);
}

TEST(RobotStart, MidnightWritesANewSeparator) {
    Board board;
    PtyProgram p;
    ASSERT_TRUE(
        startRobot(p, board.dir.path(), {.clock = "2026-12-31 23:59:58", .waitForPrompt = false}));
    ASSERT_TRUE(p.waitForText("Kestrix/2>", 5000)) << p.screenText();
    ASSERT_TRUE(p.waitForText("00:00.0", 5000)) << p.screenText();
    p.pump(300);
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0);
    std::vector<std::string> lines = logLines(board.path("kx.log"));
    int separators = 0;
    for (const std::string& l : lines)
        if (l == "270101 " + std::string(72, '-'))
            separators++;
    EXPECT_EQ(separators, 1) << readBytes(board.path("kx.log"));
    EXPECT_EQ(lines.back(), "270101 00:00 Kestrix/2: normal termination.");
}

TEST(RobotStart, MissingConfigurationStops) {
    TempDir empty;
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, empty.path(), {.waitForPrompt = false}));
    int code = p.waitExit(5000);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1);
    EXPECT_NE(p.output().find("Configuration file \"kxcfg3.000\" not found."), std::string::npos)
        << p.output();
    EXPECT_NE(p.output().find("Please configure Kestrix with command \"KXCFG3\"."),
              std::string::npos)
        << p.output();
}

TEST(RobotStart, MissingNodeConfigurationStops) {
    Board board;
    // The robot is node 4 on this board, and the file's suffix is that number in three digits.
    ASSERT_EQ(unlink(board.path("bbbs/bbbscfg4.004").c_str()), 0);
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.waitForPrompt = false}));
    int code = p.waitExit(5000);
    EXPECT_NE(code, 0);
    EXPECT_NE(code, -1);
    std::string expected = "Can't open \"" + board.path("bbbs/") + "bbbscfg4.004\" for \"rb\".";
    EXPECT_NE(p.output().find(expected), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("Kestrix/2: abnormal termination."), std::string::npos);
}

TEST(RobotStart, RobotNodeTheInternalFormCannotNameStops) {
    Board board;
    // 300 is above the 255 that the message gives as the highest node.
    Board::configure(board.dir.path(), [](Config& c) { c.robotNode = 300; });
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.waitForPrompt = false}));
    EXPECT_EQ(p.waitExit(5000), 1) << p.output();
    EXPECT_NE(p.output().find("Robot node 300 is out of range (1..255)."), std::string::npos)
        << p.output();
    EXPECT_NE(p.output().find("Kestrix/2: abnormal termination."), std::string::npos);
    // access gives 0 for a file that exists. The robot must refuse the number before it makes a
    // nodemessage file for it.
    EXPECT_NE(access(board.path("node/bbbsmsg.300").c_str(), F_OK), 0) << "stopped before any file";
}

TEST(RobotStart, TerminalsItCannotUseAreRefusedWithExitCodeOne) {
    const struct {
        int cols, rows;
        std::vector<std::pair<std::string, std::string>> env;
        const char* message;
    } cases[] = {
        {70, 20, {}, "Kestrix/2 needs a terminal of at least 80 x 25; this one is 70 x 20."},
        {80,
         25,
         {{"TERM", "dumb"}},
         "Kestrix/2 cannot use this terminal (TERM=\"dumb\"): it cannot move the cursor."},
        {80,
         25,
         {{"TERM", "no-such-terminal"}},
         "Kestrix/2 cannot use this terminal (TERM=\"no-such-terminal\")."},
    };
    for (const auto& c : cases) {
        Board board;
        PtyProgram p;
        ASSERT_TRUE(
            startRobot(p, board.dir.path(),
                       {.cols = c.cols, .rows = c.rows, .env = c.env, .waitForPrompt = false}));
        EXPECT_EQ(p.waitExit(5000), 1) << c.message << "\n" << p.output();
        EXPECT_NE(p.output().find(c.message), std::string::npos) << p.output();
        EXPECT_EQ(p.output().find("terminate"), std::string::npos) << p.output();
    }
}

// The tests' shorter pause after a look takes milliseconds up to the robot's own
// 2 s; anything else stops the robot before it starts, rather than be guessed at.
TEST(RobotStart, ALookPauseThatIsNoMillisecondsUpToTwoSecondsIsRefused) {
    Board board;
    for (const char* bad : {"abc", "-100", "2001", "100ms", " 50"}) {
        PtyProgram p;
        ASSERT_TRUE(startRobot(p, board.dir.path(),
                               {.env = {{"KX_LOOK_PAUSE_MS", bad}}, .waitForPrompt = false}));
        EXPECT_EQ(p.waitExit(5000), 2) << bad << ": " << p.output();
        EXPECT_NE(
            p.output().find("KX_LOOK_PAUSE_MS must be a number of milliseconds from 0 to 2000."),
            std::string::npos)
            << bad << ": " << p.output();
    }
}

TEST(RobotStart, BadClockIsRefusedWithExitCodeTwo) {
    Board board;
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.clock = "yesterday", .waitForPrompt = false}));
    // Code 2 sets a bad clock apart from the refused terminals and the refused node number, which
    // give 1.
    EXPECT_EQ(p.waitExit(5000), 2) << p.output();
    EXPECT_NE(p.output().find("KX_CLOCK must read"), std::string::npos) << p.output();
}

}  // namespace
