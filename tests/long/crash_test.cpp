// The robot killed with SIGKILL at random moments while bbsim's callers log in and
// out, upload and send commands: after every kill each file the robot writes holds a
// whole content that reads back (a replaced file its old or its new version, an
// appended file whole lines and records), and the robot started again works.
//
// KX_CRASH_KILLS sets the number of kills (default 100), KX_CRASH_SEED the seed of
// the kill moments (default: a new one, printed).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "bbbs/msgrecord.h"
#include "bbbs/noderecord.h"
#include "common/lcentry.h"
#include "support/boardfiles.h"
#include "support/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;

#ifdef KX_SANITIZED
constexpr int defaultKills = 20;  // the sanitizers make every start slow
#else
constexpr int defaultKills = 100;
#endif

constexpr int nodes = 8;             // the robot on node 8
constexpr int checkerNode = 7;       // kept from bbsim play's callers: our own requests
constexpr int playBeatMs = 40;       // bbsim play's callers act every few beats
constexpr int killSpanMs = 500;      // a kill comes this long at most after the robot answered
constexpr int startKillSpanMs = 40;  // ... or this long at most after it was started

// bbsim play on the board in the background, its chatter thrown away. Stopped with
// SIGTERM at the end, so that its callers log out.
class Callers {
public:
    Callers(const Board& board, unsigned seed) {
        pid_ = ::fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string bin = testBinary("bbsim");
            const std::string seedText = std::to_string(seed % 0x7FFFFFFF);
            const std::string beat = std::to_string(playBeatMs);
            ::execl(bin.c_str(), bin.c_str(), "play", board.dir.path().c_str(), "--seed",
                    seedText.c_str(), "--beat-ms", beat.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Callers() { stop(); }
    bool running() { return pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == 0; }
    int stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

// The files the robot writes on the board, and what the checks learnt so far.
struct CrashBoard : Board {
    std::map<std::string, std::string> firstSeen;  // files that never change, once written
    int checkedFiles = 0;                          // file checks made over the run
    std::set<std::string> leftTemporaries;         // temporary files found right after a kill
    int startupKills = 0;
    std::set<std::string> cutLines;  // the log's unended pieces found after kills
    bool robotHasRun = false;  // a start got as far as answering: its log and record are there

    CrashBoard() : Board("--nodes " + std::to_string(nodes)) {
        configure(dir.path(), [](Config& c) { c.nodemsgPollMs = 100; });
        simOk("login " + std::to_string(checkerNode) + " 'Crash Checker' --nick Checker");
    }

    // The bytes of a file some other program may be appending to: read again after a
    // moment while they end in a piece, so that only a piece that stays counts.
    std::string settled(const std::string& path, size_t unit, const std::string& end) const {
        std::string bytes = readBytes(path);
        for (int i = 0; i < 5; i++) {
            bool whole = unit ? bytes.size() % unit == 0 : bytes.empty() || endsWith(bytes, end);
            if (whole)
                break;
            usleep(50000);
            bytes = readBytes(path);
        }
        return bytes;
    }

    // Whole lines only; a line that a kill cut short may stay as a piece, which the
    // next start ends, so that every line after it is whole again.
    void checkLog(const std::string& when) {
        LogShape s = logShape(readBytes(path("kx.log")));
        checkedFiles++;
        if (!s.tail.empty())
            cutLines.insert(s.tail);
        for (const std::string& line : s.malformed)
            EXPECT_TRUE(cutLines.count(line))
                << when << ": kx.log holds a malformed line: " << line;
        EXPECT_TRUE(s.lines > 0 || !robotHasRun) << when;
    }

    // Files the robot makes when they are missing (the template) or writes again
    // in the same form at every start (the melody file), and the board's own
    // external.kx: once there, each keeps its bytes.
    void checkUnchanging(const std::string& file, const std::string& when) {
        if (fileSize(path(file)) < 0)
            return;  // not yet written: the first start was killed before it
        checkedFiles++;
        std::string now = readBytes(path(file));
        auto [first, fresh] = firstSeen.try_emplace(file, now);
        if (fresh) {
            EXPECT_TRUE(endsWith(now, "\r\n")) << when << ": " << file << " is cut: " << now;
        }
        EXPECT_EQ(now, first->second) << when << ": " << file << " changed";
    }

    std::vector<LcEntry> checkLastCallersData(const std::string& when) {
        std::vector<LcEntry> entries;
        if (fileSize(path("ambrolc.dat")) < 0)
            return entries;
        checkedFiles++;
        std::string bytes = readBytes(path("ambrolc.dat"));
        EXPECT_EQ(bytes.size() % lcEntrySize, 0u) << when << ": ambrolc.dat ends in a piece";
        for (size_t at = 0; at + lcEntrySize <= bytes.size(); at += lcEntrySize) {
            LcEntry e;
            EXPECT_TRUE(decodeRecordFrom(std::string_view(bytes).substr(at, lcEntrySize),
                                         decodeLcEntry, e));
            EXPECT_TRUE(e.node >= 1 && e.node < nodes && !e.name.empty())
                << when << ": ambrolc.dat entry " << at / lcEntrySize << " reads node " << e.node
                << ", name \"" << e.name << "\"";
            entries.push_back(e);
        }
        return entries;
    }

    // The bulletin or its short list: the header, one line per entry shown, the rule
    // and the total, whose count says how many entries the data held when it was made.
    void checkBulletin(const std::string& file, size_t dataEntries, bool shortList,
                       const std::string& when) {
        if (fileSize(path(file)) < 0)
            return;
        checkedFiles++;
        const std::string text = readBytes(path(file));
        std::vector<std::string> lines = splitLines(text, "\r\n");
        ASSERT_TRUE(endsWith(text, "\r\n") && lines.size() >= 3)
            << when << ": " << file << " is cut:\n"
            << text;
        EXPECT_EQ(lines.front(), "Last callers on ZiRORO:") << when << ": " << file;
        EXPECT_EQ(lines[lines.size() - 2], "---") << when << ": " << file;
        unsigned total = 0;
        EXPECT_EQ(std::sscanf(lines.back().c_str(), "Total %u users", &total), 1)
            << when << ": " << file << " ends in " << lines.back();
        const size_t shown = lines.size() - 3;
        for (size_t k = 1; k + 2 < lines.size(); k++)
            EXPECT_TRUE(lines[k].find(" is online on node ") != std::string::npos ||
                        lines[k].find(" has left the system at ") != std::string::npos)
                << when << ": " << file << " line " << k << ": " << lines[k];
        // The data is written before the bulletin made from it; only the reset at
        // midnight makes the data shorter than the bulletin of the day before.
        if (logLinesWith(path("kx.log"), "Last callers reseted.") == 0) {
            EXPECT_LE(total, dataEntries) << when << ": " << file;
        }
        if (shortList)
            EXPECT_LE(shown, std::min<size_t>(total, 10)) << when << ": " << file;
        else
            EXPECT_EQ(shown, total) << when << ": " << file;
    }

    void checkNodeFile(const std::string& when) {
        checkedFiles++;
        std::string bytes = readBytes(path("node/bbbsnode"));
        ASSERT_EQ(bytes.size(), size_t(nodes * nodeRecordSize)) << when << ": bbbsnode";
        std::vector<NodeRecord> all = decodeNodeRecords(bytes);
        // The first start may have been killed before the robot wrote its record.
        if (robotHasRun) {
            EXPECT_EQ(fieldText(all[nodes - 1].nick), "Kestrix")
                << when << ": the robot's node record";
        }
        EXPECT_EQ(fieldText(all[checkerNode - 1].nick), "Checker") << when << ": a caller's record";
    }

    // The uploads' descriptions and the quarantine's: whole "name description" lines.
    void checkDescriptions(const std::string& file, const std::string& when) {
        if (fileSize(path(file)) < 0)
            return;
        checkedFiles++;
        std::string text = settled(path(file), 0, "\r\n");
        EXPECT_TRUE(text.empty() || endsWith(text, "\r\n")) << when << ": " << file << " is cut";
        for (const std::string& line : splitLines(text, "\r\n")) {
            size_t blank = line.find(' ');
            EXPECT_TRUE(blank != std::string::npos && blank > 0 &&
                        line.find('\n') == std::string::npos)
                << when << ": " << file << " line: " << line;
        }
    }

    // The callers' nodemessage files hold whole records from the robot.
    void checkMailboxes(const std::string& when) {
        for (int n = 1; n < nodes; n++) {
            const std::string file = path("node/bbbsmsg." + std::to_string(n));
            if (fileSize(file) < 0)
                continue;
            checkedFiles++;
            std::string bytes = settled(file, msgRecordSize, "");
            EXPECT_EQ(bytes.size() % msgRecordSize, 0u)
                << when << ": bbbsmsg." << n << " ends in a piece";
            for (const MsgRecord& r : decodeMsgRecords(bytes))
                EXPECT_TRUE(r.senderName == "Kestrix" && !r.text.empty())
                    << when << ": bbbsmsg." << n << " holds a record from \"" << r.senderName
                    << "\": " << r.text;
        }
    }

    void checkAll(const std::string& when) {
        checkLog(when);
        for (const char* file : {"melody.kx", "ambrolc.frm", "external.kx"})
            checkUnchanging(file, when);
        std::vector<LcEntry> entries = checkLastCallersData(when);
        checkBulletin("text/bull42", entries.size(), false, when);
        checkBulletin("node/ambrolc.000", entries.size(), true, when);
        checkNodeFile(when);
        checkDescriptions("upload/descript.ion", when);
        checkDescriptions("virus/descript.ion", when);
        checkMailboxes(when);
    }

    // The robot's own temporary files; bbsim's (the statistics, the user file) are
    // its business.
    std::vector<std::string> robotTemporaries() const {
        std::vector<std::string> out;
        for (const std::string& t : replaceTemporaries(dir.path()))
            if (!t.starts_with("stat/"))
                out.push_back(t);
        return out;
    }
};

// The robot started and showing its prompt; a machine busy with other tests may
// take a while over it.
bool startedUnderLoad(PtyProgram& p, const CrashBoard& board) {
    return startRobot(p, board.dir.path(), {.waitForPrompt = false}) &&
           p.waitForText("Kestrix/2>", 30000);
}

bool isAnswer(const Reply& r) {
    return !r.text.empty() && r.text[0] != '\x01' && r.text[0] != '\x02';
}

// The robot answers the checker's request: it works.
bool answers(const CrashBoard& board, PtyProgram& p) {
    const std::string node = std::to_string(checkerNode);
    if (!board.simOk("say " + node + " y2k"))
        return false;
    auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
        p.pump(30);
        for (const Reply& r : readReplies(board, checkerNode))
            if (isAnswer(r))
                return true;
    }
    return false;
}

TEST(CrashSafety, RobotKilledAtRandomKeepsItsFilesWhole) {
    const int kills = envInt("KX_CRASH_KILLS", defaultKills);
    const unsigned seed =
        static_cast<unsigned>(envInt("KX_CRASH_SEED", int(std::random_device{}() & 0x7FFFFFFF)));
    std::printf("crash: seed %u (KX_CRASH_SEED=%u repeats this run), %d kills\n", seed, seed,
                kills);
    std::mt19937 rng(seed);
    CrashBoard board;
    Callers callers(board, seed);

    int survived = 0;
    for (int i = 0; i < kills && !::testing::Test::HasFatalFailure(); i++) {
        const std::string when =
            "kill " + std::to_string(i + 1) + " (seed " + std::to_string(seed) + ")";
        auto robot = std::make_unique<PtyProgram>();
        // One kill in four lands in the start-up, where the melody file, the log
        // and the node record are written.
        const bool inStartup = std::uniform_int_distribution<int>(0, 3)(rng) == 0;
        if (inStartup) {
            ASSERT_TRUE(startRobot(*robot, board.dir.path(), {.waitForPrompt = false})) << when;
            robot->pump(std::uniform_int_distribution<int>(0, startKillSpanMs)(rng));
            board.startupKills++;
        } else {
            ASSERT_TRUE(startedUnderLoad(*robot, board)) << when << ": no prompt\n"
                                                         << robot->screenText();
            ASSERT_TRUE(answers(board, *robot)) << when << ": the restarted robot does not answer";
            board.robotHasRun = true;
            robot->pump(std::uniform_int_distribution<int>(0, killSpanMs)(rng));
        }
        ASSERT_TRUE(robot->running()) << when << ": the robot ended by itself\n"
                                      << robot->screenText();
        robot->kill();
        survived++;
        for (const std::string& t : board.robotTemporaries())
            board.leftTemporaries.insert(t);
        board.checkAll(when);
        ASSERT_TRUE(callers.running()) << when << ": bbsim play ended";
    }

    // Started once more, the robot answers, ends normally and leaves nothing behind.
    PtyProgram robot;
    ASSERT_TRUE(startedUnderLoad(robot, board)) << robot.screenText();
    ASSERT_TRUE(answers(board, robot));
    robot.sendKeys("quit\r");
    EXPECT_EQ(robot.waitExit(10000), 0);
    EXPECT_EQ(callers.stop(), 0);
    board.checkAll("after the last start");
    EXPECT_TRUE(endsWith(logTexts(board.path("kx.log")).back(), "Kestrix/2: normal termination."));
    EXPECT_EQ(board.robotTemporaries(), std::vector<std::string>{});
    const std::string log = board.path("kx.log");
    std::printf(
        "crash: %d kills survived (%d in the start-up), %d file checks, "
        "%zu temporary files and %zu cut log lines found right after a kill; the robot logged %zu logins, "
        "%zu logouts, %zu requests and %zu upload scans meanwhile\n",
        survived, board.startupKills, board.checkedFiles, board.leftTemporaries.size(),
        board.cutLines.size(), logLinesWith(log, " Login: "), logLinesWith(log, " Logout: "),
        logLinesWith(log, "Nodemessage from "), logLinesWith(log, "Virus scan performed"));
    EXPECT_GT(logLinesWith(log, "Virus scan performed"), 0u) << "nobody uploaded";
}

}  // namespace
