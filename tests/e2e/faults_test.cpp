// The real robot on a bbsim board when the machine misbehaves: a file another
// program keeps locked, a full or read-only file system, a file it may not open.
// Each time the SysOp gets the robot's message, the robot goes on or stops as that
// file demands, and no file is left damaged.
#include <gtest/gtest.h>

#include <cctype>
#include <sys/stat.h>

#include "platform/files.h"
#include "support/e2e.h"
#include "support/faults.h"

namespace {

const std::string greeting = "Hello Ann! I'll serve you on node 4.";

// A board with a quick poll, the robot running on it and Ann on node 3, greeted.
struct RunningBoard : Board {
    PtyProgram robot;
    bool up = false;

    explicit RunningBoard(const std::function<void(Config&)>& change = {}) {
        configure(dir.path(), [&](Config& c) {
            c.nodemsgPollMs = 100;
            if (change)
                change(c);
        });
    }
    // Starts the robot in `at` (the board by default) and logs Ann in.
    bool start(const std::string& at = "") {
        if (!startRobot(robot, at.empty() ? dir.path() : at))
            return false;
        if (!simOk("login 3 'Ann Lee' --nick Ann"))
            return false;
        up = !repliesTo(3, {greeting}).empty();
        return up;
    }
    // Node `node`'s lines until one holds every text of `wanted` (or 10 s passed),
    // the robot's screen read meanwhile so that it never blocks on its terminal.
    std::vector<std::string> repliesTo(int node, const std::vector<std::string>& wanted) {
        std::vector<std::string> all;
        auto holdsAll = [&] {
            for (const std::string& w : wanted) {
                bool found = false;
                for (const std::string& line : all)
                    found = found || line.find(w) != std::string::npos;
                if (!found)
                    return false;
            }
            return true;
        };
        robot.waitFor([&] {
            for (const std::string& t : replyTexts(readReplies(*this, node)))
                all.push_back(t);
            return holdsAll();
        }, 10000);
        return holdsAll() ? all : std::vector<std::string>{};
    }
    // What Ann asks, put into the robot's file as BBBS puts it there.
    void ask(const std::string& text) {
        EXPECT_TRUE(appendRecord(path("node/bbbsmsg.4"), 3, "Ann", text)) << text;
    }
    std::string log() const { return readBytes(path("kx.log")); }
    // The robot stops after `quit` with exit code 0.
    void quit() {
        robot.sendKeys("quit\r");
        EXPECT_EQ(robot.waitExit(10000), 0) << robot.screenText();
    }
};

// Files the robot writes in every run: its log, its node record, the nodemessage
// files, the last-callers files.
const std::vector<std::string> writtenInEveryRun = {
    "kx.log", "node/bbbsnode", "node/bbbsmsg.3", "node/bbbsmsg.4", "node/.kx-taken.4",
    "ambrolc.dat", "ambrolc.frm", "node/ambrolc.000", "text/bull42", "melody.kx"};

size_t count(const std::vector<std::string>& lines, const std::string& text) {
    size_t n = 0;
    for (const std::string& l : lines)
        n += l.find(text) != std::string::npos;
    return n;
}

// A test name from a file's path: "node/bbbsmsg.3" gives "node_bbbsmsg_3".
std::string fileTestName(std::string path) {
    for (char& ch : path)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return path;
}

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
    board.robot.pump(300);
    EXPECT_EQ(count(answer, c.answer), 1u) << "answered once";
    EXPECT_EQ(replyTexts(readReplies(board, 3)), std::vector<std::string>{}) << "and only once";
    EXPECT_FALSE(board.robot.screenContains("WAIT!")) << board.robot.screenText();
    EXPECT_EQ(changedFiles(before, filesBelow(board.dir.path()), writtenInEveryRun), "");
    board.quit();
}

INSTANTIATE_TEST_SUITE_P(Faults, LockedFile, ::testing::Values(
    LockCase{"stat/bbbsuser.dat", "me", " ANN LEE / #9"},
    LockCase{"node/bbbsmsg.3", "y2k", "seconds from year 2000."},
    LockCase{"node/bbbsnode", "y2k", "seconds from year 2000."},
    LockCase{"node/bbbsmsg.4", "y2k", "seconds from year 2000."},
    LockCase{"logs/node3.log", "busyhour 3", "Kestrix BusyHour for node 3."},
    LockCase{"stat/areacfg4.dat", "mstat", "Messages Entered"}),
    [](const auto& info) { return fileTestName(info.param.file); });

} // namespace
