// Whatever lies in BBBS's node directory in place of a file the robot uses, with
// the real robot on a bbsim board: a symbolic link is never followed (its target is
// left byte for byte as it was, and no file is made where a dangling one points),
// a directory or a FIFO is never renamed, read or waited on. The robot names the
// path and what it found there in its log, once while it stays, goes on answering
// through what still works, and uses the file again once it is a regular one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "e2e/faultboard.h"
#include "platform/files.h"

namespace {

// How often the log holds a line with `text`.
size_t logged(const RunningBoard& board, const std::string& text) {
    return count(logTexts(board.path("kx.log")), text);
}

std::string refusal(const RunningBoard& board, const std::string& file, const char* what) {
    return "*** \"" + board.path(file) + "\" is " + what + ", not a regular file";
}

// The robot still answers at its console.
void expectConsoleAnswers(RunningBoard& board) {
    const size_t mark = board.robot.output().size();
    board.robot.sendKeys("y2k\r");
    EXPECT_TRUE(board.robot.waitFor(
        [&] {
        return board.robot.output().find("seconds from year 2000.", mark) != std::string::npos;
        },
        5000))
        << board.robot.screenText();
}

struct LinkCase {
    const char* name;
    const char* link;  // in the node directory
    bool dangling;     // the target does not exist
};
std::ostream& operator<<(std::ostream& o, const LinkCase& c) { return o << c.name; }

class LinkInTheNodeDirectory : public ::testing::TestWithParam<LinkCase> {};

// The cases: the start emptied the target of the robot's own file, the
// start-up notices were appended to the target of a caller's, and a dangling link
// made the robot create the file it points to.
TEST_P(LinkInTheNodeDirectory, NothingIsWrittenThroughItAndTheRobotGoesOn) {
    const LinkCase& c = GetParam();
    RunningBoard board;
    // Bob on node 2 gets the start-up notices.
    ASSERT_TRUE(board.simOk("login 2 'Bob Day' --nick Bob"));
    const std::string target = board.path("precious");
    const std::string bytes =
        std::string("A SysOp's file, not a nodemessage file.\r\n") + std::string(684, 'x');
    if (!c.dangling)
        writeBytes(target, bytes);
    unlink(board.path(c.link).c_str());
    ASSERT_EQ(symlink(target.c_str(), board.path(c.link).c_str()), 0);

    ASSERT_TRUE(startRobot(board.robot, board.dir.path())) << board.robot.screenText();
    const std::string line = refusal(board, c.link, "a symbolic link");
    EXPECT_TRUE(board.robot.waitFor([&] { return logged(board, line) > 0; }, 5000)) << board.log();
    // Many looks later it is still named once.
    board.robot.pump(1000);
    EXPECT_EQ(logged(board, line), 1u) << board.log();
    expectConsoleAnswers(board);
    board.quit();

    struct stat st {};
    ASSERT_EQ(lstat(board.path(c.link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left where it was";
    if (c.dangling)
        EXPECT_EQ(fileLook(target).kind, FileKind::Missing) << "no file made where it points";
    else
        expectKept(target, bytes);
}

INSTANTIATE_TEST_SUITE_P(NodeFiles, LinkInTheNodeDirectory,
                         ::testing::Values(LinkCase{"OwnFile", "node/bbbsmsg.4", false},
                                           LinkCase{"CallersFile", "node/bbbsmsg.2", false},
                                           LinkCase{"DanglingOwnFile", "node/bbbsmsg.4", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A node directory that is itself a link (BBBS's nodes on another disk) is only a
// directory on the way: everything works through it.
TEST(NodeFiles, ANodeDirectoryThatIsALinkWorks) {
    RunningBoard board;
    ASSERT_EQ(rename(board.path("node").c_str(), board.path("realnode").c_str()), 0);
    ASSERT_EQ(symlink(board.path("realnode").c_str(), board.path("node").c_str()), 0);
    ASSERT_TRUE(board.start()) << board.robot.screenText() << board.log();
    board.ask("y2k");
    EXPECT_FALSE(board.repliesTo(3, {"seconds from year 2000."}).empty()) << board.log();
    EXPECT_EQ(board.log().find("not a regular file"), std::string::npos) << board.log();
    board.quit();
}

struct KindCase {
    const char* name;
    const char* what;  // as the log names it
    void (*make)(const std::string& path);
};
std::ostream& operator<<(std::ostream& o, const KindCase& c) { return o << c.name; }

class NotAFileAsTheOwnFile : public ::testing::TestWithParam<KindCase> {};

// The case: a directory in the robot's file's place was renamed to the
// taken file's name, and from then on every look failed on it, also after a
// restart. Now it is left where it is, said once, and the robot reads its file
// again as soon as it is a regular file.
TEST_P(NotAFileAsTheOwnFile, IsLeftAloneSaidOnceAndTheRobotRecovers) {
    const KindCase& c = GetParam();
    RunningBoard board;
    ASSERT_TRUE(board.start()) << board.robot.screenText();
    const std::string own = board.path("node/bbbsmsg.4");
    ASSERT_EQ(unlink(own.c_str()), 0);
    c.make(own);

    const std::string line = refusal(board, "node/bbbsmsg.4", c.what);
    EXPECT_TRUE(board.robot.waitFor([&] { return logged(board, line) > 0; }, 5000)) << board.log();
    board.robot.pump(1000);  // ten looks
    EXPECT_EQ(logged(board, line), 1u) << board.log();
    EXPECT_TRUE(board.robot.running());
    expectConsoleAnswers(board);
    EXPECT_EQ(fileLook(board.path("node/.kx-taken.4")).kind, FileKind::Missing) << "never renamed";

    // Put right: a regular file again, and Ann's request is answered.
    ASSERT_EQ(remove(own.c_str()), 0);
    board.ask("y2k");
    EXPECT_FALSE(board.repliesTo(3, {"seconds from year 2000."}).empty()) << board.log();
    EXPECT_EQ(logged(board, "\"" + own + "\" is a regular file again: it is used as before."), 1u)
        << board.log();
    board.quit();
}

INSTANTIATE_TEST_SUITE_P(NodeFiles, NotAFileAsTheOwnFile,
                         ::testing::Values(KindCase{"Directory", "a directory",
                                                    [](const std::string& p) {
    ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
                                                    }},
                                           KindCase{"Fifo", "a FIFO",
                                                    [](const std::string& p) {
    ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
                                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A directory in the taken file's place (where an earlier run left the robot's
// file after renaming it away) no longer makes every look fail, also after the
// restart: it is named once and left, and the robot reads its file in place.
TEST(NodeFiles, ADirectoryInTheTakenFilesPlaceStopsNoLook) {
    RunningBoard board;
    const std::string taken = board.path("node/.kx-taken.4");
    ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
    ASSERT_TRUE(board.start()) << board.robot.screenText() << board.log();
    board.ask("y2k");
    EXPECT_FALSE(board.repliesTo(3, {"seconds from year 2000."}).empty()) << board.log();
    EXPECT_EQ(logged(board, refusal(board, "node/.kx-taken.4", "a directory")), 1u) << board.log();
    board.quit();
    EXPECT_EQ(fileLook(taken).kind, FileKind::Directory) << "left alone";
}

// A FIFO in a caller's file's place: the robot's start-up notices to that node are
// not sent (and said so), the robot never waits on it, and serves everybody else.
TEST(NodeFiles, AFifoAsACallersFileFailsTheSendAndNothingHangs) {
    RunningBoard board;
    ASSERT_TRUE(board.simOk("login 2 'Bob Day' --nick Bob"));
    unlink(board.path("node/bbbsmsg.2").c_str());
    ASSERT_EQ(mkfifo(board.path("node/bbbsmsg.2").c_str(), 0644), 0);
    ASSERT_TRUE(board.start()) << board.robot.screenText() << board.log();
    EXPECT_EQ(logged(board, refusal(board, "node/bbbsmsg.2", "a FIFO")), 1u) << board.log();
    board.ask("y2k");
    EXPECT_FALSE(board.repliesTo(3, {"seconds from year 2000."}).empty()) << board.log();
    expectConsoleAnswers(board);
    board.quit();
    EXPECT_EQ(fileLook(board.path("node/bbbsmsg.2")).kind, FileKind::Fifo);
}

}  // namespace
