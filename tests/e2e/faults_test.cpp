// The real robot on a bbsim board when a file it needs is held locked by another
// program, or missing at the start or while it runs: the SysOp gets the robot's
// message, the robot goes on or stops as that file demands, and nothing is lost or
// left damaged.
#include <gtest/gtest.h>

#include "e2e/faultboard.h"
#include "platform/files.h"

namespace {

// --- a file another program holds locked

struct LockCase {
    const char* file;
    const char* request;
    const char* answer;  // a line of the answer
};
std::ostream& operator<<(std::ostream& o, const LockCase& c) { return o << c.file; }

class LockedFile : public ::testing::TestWithParam<LockCase> {};

TEST_P(LockedFile, IsWaitedForWithWaitAndNothingIsLost) {
    const LockCase& c = GetParam();
    RunningBoard board;
    ASSERT_TRUE(board.start()) << board.robot.screenText();
    const FileBytes before = filesBelow(board.dir.path());

    ChildLock lock(board.path(c.file));
    ASSERT_TRUE(lock.held());
    const size_t mark = board.robot.output().size();
    board.ask(c.request);
    EXPECT_TRUE(board.robot.waitFor(
        [&] { return board.robot.output().find("WAIT!", mark) != std::string::npos; }, 5000))
        << board.robot.screenText();
    // While the lock holds, nothing is answered.
    board.robot.pump(500);
    EXPECT_EQ(fileSize(board.path("node/bbbsmsg.3")), 0);
    EXPECT_TRUE(board.robot.running());

    lock.release();
    std::vector<std::string> answer = board.repliesTo(3, {c.answer});
    ASSERT_FALSE(answer.empty()) << board.log();
    // Whatever else comes is the rest of the answer, never a second copy.
    board.robot.pump(500);
    for (const std::string& more : board.takeReplies(3))
        answer.push_back(more);
    EXPECT_EQ(count(answer, c.answer), 1u) << "answered once";
    EXPECT_FALSE(board.robot.screenContains("WAIT!")) << board.robot.screenText();
    EXPECT_EQ(changedFiles(before, filesBelow(board.dir.path()), writtenInEveryRun), "");
    board.quit();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LockedFile,
    ::testing::Values(LockCase{"stat/bbbsuser.dat", "me", " ANN LEE / #9"},
                      LockCase{"node/bbbsmsg.3", "y2k", "seconds from year 2000."},
                      LockCase{"node/bbbsnode", "y2k", "seconds from year 2000."},
                      LockCase{"node/bbbsmsg.4", "y2k", "seconds from year 2000."},
                      LockCase{"logs/node3.log", "busyhour 3", "Kestrix BusyHour for node 3."},
                      LockCase{"stat/areacfg4.dat", "mstat", "Messages Entered"}),
    [](const auto& info) { return fileTestName(info.param.file); });

// --- every file the robot reads, missing in turn

struct MissingCase {
    const char* file;
    // What makes the robot need the file: a request of Ann's, "@" and a console
    // command, "<logout>" or "<upload>" (the notices BBBS sends); empty: the start.
    const char* need;
    bool stops;
    const char* message;     // in the log (on the screen before the log is open); may be empty
    const char* reply;       // a line Ann gets, or empty
    bool madeAgain;          // the robot makes the file anew
    const char* shown = "";  // on the robot's screen
};
std::ostream& operator<<(std::ostream& o, const MissingCase& c) {
    return o << c.file << " " << (*c.need ? c.need : "at start");
}


class MissingFile : public ::testing::TestWithParam<MissingCase> {
protected:
    // The files the robot may write in this case: those of every run, and the
    // missing one when it comes back.
    std::vector<std::string> except = [] {
        std::vector<std::string> e = writtenInEveryRun;
        e.push_back(GetParam().file);
        return e;
    }();

    // What the case asks of the robot, as BBBS or the SysOp would ask it.
    void need(RunningBoard& board, const std::string& what) {
        if (what == "<logout>") {
            board.ask("\x01=\x01"
                      "Ann Lee (Ann)");
        } else if (what == "<upload>") {
            board.ask("\x02UPLOAD a.txt");
        } else if (what[0] == '@') {
            board.robot.sendKeys(what.substr(1) + "\r");
        } else {
            board.ask(what);
        }
    }
    // An upload waiting in BBBS's upload directory, as the upload notice finds it.
    void placeUpload(const Board& board) {
        writeBytes(board.path("upload/a.txt"), "Some notes.\r\n");
        writeBytes(board.path("upload/descript.ion"), "a.txt Notes\r\n");
        // A robot stopped in the middle of a scan keeps the upload queued for its next start.
        except.insert(except.end(), {"upload/a.txt", "upload/descript.ion", "virus/descript.ion",
                                     "ambroscan.que"});
    }
    // The robot still answers at its console.
    static void expectAnswers(RunningBoard& board) {
        board.robot.sendKeys("y2k\r");
        EXPECT_TRUE(board.robot.waitForText("seconds from year 2000.", 5000))
            << board.robot.screenText();
    }
};

class MissingAtStart : public MissingFile {};
class MissingInUse : public MissingFile {};

TEST_P(MissingAtStart, StopsOrGoesOnAsTheFileDemands) {
    const MissingCase& c = GetParam();
    RunningBoard board;
    ASSERT_EQ(unlink(board.path(c.file).c_str()), 0);
    const FileBytes before = filesBelow(board.dir.path());
    ASSERT_TRUE(startRobot(board.robot, board.dir.path(), {.waitForPrompt = false}));
    const std::string message = onBoard(board, c.message);
    if (c.stops) {
        EXPECT_EQ(board.robot.waitExit(10000), 1) << board.robot.screenText();
        expectMessageThenStop(board.robot.output(), message);
    } else {
        ASSERT_TRUE(board.robot.waitForText("Kestrix/2>", 5000)) << board.robot.screenText();
        expectAnswers(board);
        EXPECT_EQ(board.log().find("Can't"), std::string::npos) << board.log();
        board.quit();
    }
    EXPECT_EQ(fileExists(board.path(c.file)), c.madeAgain);
    EXPECT_EQ(changedFiles(before, filesBelow(board.dir.path()), except), "");
}

TEST_P(MissingInUse, StopsOrAbandonsTheRequestAsTheFileDemands) {
    const MissingCase& c = GetParam();
    RunningBoard board;
    if (std::string(c.need) == "<upload>")
        placeUpload(board);
    ASSERT_TRUE(board.start()) << board.robot.screenText();
    ASSERT_EQ(unlink(board.path(c.file).c_str()), 0);
    const FileBytes before = filesBelow(board.dir.path());
    need(board, c.need);
    const std::string message = onBoard(board, c.message);
    if (c.stops) {
        expectStopped(board, message);
        EXPECT_EQ(board.takeReplies(3), std::vector<std::string>{});
    } else {
        if (*c.message) {
            EXPECT_TRUE(board.robot.waitFor(
                [&] { return board.log().find(message) != std::string::npos; }, 10000))
                << board.log();
        }
        if (*c.reply) {
            EXPECT_FALSE(board.repliesTo(3, {onBoard(board, c.reply)}).empty()) << board.log();
        }
        if (*c.shown) {
            EXPECT_TRUE(board.robot.waitForText(c.shown, 5000)) << board.robot.screenText();
        }
        expectAnswers(board);
        board.quit();
    }
    EXPECT_EQ(fileExists(board.path(c.file)), c.madeAgain);
    EXPECT_EQ(changedFiles(before, filesBelow(board.dir.path()), except), "");
}

std::string missingName(const ::testing::TestParamInfo<MissingCase>& info) {
    return fileTestName(info.param.file) +
           (*info.param.need ? "_" + fileTestName(info.param.need) : "");
}

// BBBS's configuration and statistics are needed at once; the node file and the
// robot's own files are made anew; the rest is read only on demand.
INSTANTIATE_TEST_SUITE_P(
    Faults, MissingAtStart,
    ::testing::Values(MissingCase{"bbbs/bbbscfg4.000", "", true,
                                  "Can't open \"{board}bbbs/bbbscfg4.000\" for \"rb\".", "", false},
                      MissingCase{"stat/bbbsstat.dat", "", true,
                                  "Can't open \"{board}stat/bbbsstat.dat\" for \"rb\".", "", false},
                      MissingCase{"node/bbbsnode", "", false, "", "", true},
                      MissingCase{"external.kx", "", false, "", "", true},
                      MissingCase{"stat/bbbsuser.dat", "", false, "", "", false},
                      MissingCase{"stat/areacfg4.dat", "", false, "", "", false},
                      MissingCase{"logs/node3.log", "", false, "", "", false},
                      MissingCase{"bbbs/bbbscfg4.003", "", false, "", "", false},
                      MissingCase{"bbbs/external.bbb", "", false, "", "", false},
                      MissingCase{"listbase.kx", "", false, "", "", false}),
    missingName);

INSTANTIATE_TEST_SUITE_P(
    Faults, MissingInUse,
    ::testing::Values(
        // The files whose faults are fatal stop the robot...
        MissingCase{"stat/bbbsuser.dat", "me", true,
                    "Can't open \"{board}stat/bbbsuser.dat\" for \"wb\".", "", false},
        MissingCase{"stat/bbbsstat.dat", "<logout>", true,
                    "Can't open \"{board}stat/bbbsstat.dat\" for \"rb\".", "", false},
        MissingCase{"bbbs/external.bbb", "<upload>", true,
                    "Can't open \"external.bbb\" for \"rt\".", "", false},
        // ... the others abandon the one request, and the caller learns why.
        MissingCase{"logs/node3.log", "busyhour 3", false,
                    "Can't open \"{board}logs/node3.log\" for \"rt\".",
                    "File not found at UTIL://busyhour. Command aborted.", false},
        MissingCase{"bbbs/bbbscfg4.003", "busyhour 3", false,
                    "Can't open \"{board}bbbs/bbbscfg4.003\" for \"rb\".",
                    "File not found at UTIL://busyhour. Command aborted.", false},
        MissingCase{"stat/areacfg4.dat", "mstat", false,
                    "Can't open \"{board}stat/areacfg4.dat\" for \"rb\".",
                    "Can't open \"{board}stat/areacfg4.dat\" for \"rb\".", false},
        MissingCase{"stat/areausr4.dat", "mstat", false,
                    "Can't open \"{board}stat/areausr4.dat\" for \"rb\".",
                    "Can't open \"{board}stat/areausr4.dat\" for \"rb\".", false},
        MissingCase{"stat/00000000.dat", "mstat", false,
                    "Can't open \"{board}stat/00000000.dat\" for \"rb\".",
                    "Can't open \"{board}stat/00000000.dat\" for \"rb\".", false},
        MissingCase{"listbase.kx", "list", false, "Listbase not found.", "Listbase not found.",
                    false},
        MissingCase{"external.kx", "<upload>", false, "Virus scanner not configured.",
                    "Virus scanner not configured", false},
        MissingCase{"text/bull1.gr", "@bull 1", false, "", "", false, "Sorry, bulletin not found."},
        // Files read only at the start are not missed; those the robot or BBBS makes
        // when they are missing come back.
        MissingCase{"bbbs/bbbscfg4.000", "y2k", false, "", "seconds from year 2000.", false},
        MissingCase{"bbbs/bbbscfg4.004", "y2k", false, "", "seconds from year 2000.", false},
        // The statistics are answered from what was read; only the next reading misses them.
        MissingCase{"stat/bbbsstat.dat", "stat", false, "", "Statistics of last 7 days:", false},
        MissingCase{"kxcfg3.000", "y2k", false, "", "seconds from year 2000.", false},
        MissingCase{"node/bbbsmsg.3", "y2k", false, "", "seconds from year 2000.", true},
        // No caller is on line without the node file: the request is dropped, and said so.
        MissingCase{"node/bbbsnode", "y2k", false, "Dropped 1 nodemessage record", "", true},
        MissingCase{"ambrolc.dat", "<logout>", false, "No last-callers entry is open for node 3.",
                    "", true},
        MissingCase{"ambrolc.frm", "<logout>", false, "Logout: Ann Lee (Ann)", "", true}),
    missingName);

}  // namespace
