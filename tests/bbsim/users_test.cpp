// bbsim's user file: made by init, kept by login and logout, read with the robot's
// own record code.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bbbs/user.h"
#include "bbsim/simboard.h"
#include "common/config.h"
#include "common/convert.h"
#include "support/fixture.h"
#include "tools/bbsim/bbsim.h"

namespace {

// Gives each test a fresh board and reaches it in two ways: sim() runs the real program on it,
// while users() reads the file inside the test process. The second way needs loadBoard to have set
// the directories in bbbs, which SetUp does after init has made the board.
class SimUsers : public ::testing::Test {
protected:
    TempDir dir;
    std::string board;

    void SetUp() override {
        board = dir / "board";
        ASSERT_EQ(initTestBoard(board).code, 0);
        std::string error;
        ASSERT_TRUE(loadBoard(board, error)) << error;
    }

    // Adds --board at the end, so the tests name only the command and its own arguments.
    SimRun sim(std::vector<std::string> args) {
        args.push_back("--board");
        args.push_back(board);
        return runBbsim(args);
    }

    std::vector<UserRecord> users() const {
        std::string bytes = readBytes(bbbs.bbbsStatDir + "bbbsuser.dat");
        // A remainder would mean a record was written only in part; the loop below reads whole
        // records and would pass over such a tail.
        EXPECT_EQ(bytes.size() % userRecordSize, 0u);
        std::vector<UserRecord> out;
        for (size_t at = 0; at + userRecordSize <= bytes.size(); at += userRecordSize) {
            UserRecord r;
            EXPECT_TRUE(decodeRecordFrom(std::string_view(bytes).substr(at, userRecordSize),
                                         decodeUserRecord, r));
            out.push_back(r);
        }
        return out;
    }

    // The pointer leads into the caller's list, so that list must be kept in a variable while the
    // result is used. Names are compared exactly, so they have to be given in capitals, as the
    // file holds them.
    const UserRecord* find(const std::vector<UserRecord>& list, const std::string& name) {
        for (const UserRecord& r : list)
            if (r.name == name)
                return &r;
        return nullptr;
    }
};

}  // namespace

TEST_F(SimUsers, InitWritesTheSysopFirstAndBirthDatesInEveryForm) {
    auto list = users();
    ASSERT_GE(list.size(), 9u);
    // Level 255 marks the sysop, who must be the first record and the only one at that level.
    EXPECT_EQ(userSysopLevel(list[0].access), 255);
    for (size_t i = 1; i < list.size(); i++)
        EXPECT_LT(userSysopLevel(list[i].access), 255) << list[i].name;
    bool dots = false, slashes = false, blanks = false, fourDigits = false;
    for (const UserRecord& r : list) {
        EXPECT_EQ(r.name, UpperCase(r.name));
        EXPECT_FALSE(r.address.empty());
        // Two digits for each part and two separators make 8 characters, as in "01.02.70"; a year
        // of four digits makes 10. The flags gather over the whole list, so each form has to turn
        // up in at least one record.
        const std::string& b = r.birthDate;
        dots = dots || (b.find('.') != std::string::npos && b.size() == 8);
        slashes = slashes || b.find('/') != std::string::npos;
        blanks = blanks || b.find(' ') != std::string::npos;
        fourDigits = fourDigits || b.size() == 10;
    }
    EXPECT_TRUE(dots && slashes && blanks && fourDigits);
    // The roster of the simulated callers all have records.
    for (const char* n : {"MIRA TALVI", "OLLI HAAPANEN", "AINO RASK"})
        EXPECT_NE(find(list, n), nullptr) << n;
}

TEST_F(SimUsers, LoginAddsANewUserAndLogoutCountsTheCall) {
    size_t before = users().size();
    SimRun in = sim({"login", "2", "Zed Newcomer", "--nick", "Zed"});
    ASSERT_EQ(in.code, 0);
    EXPECT_NE(in.out.find("a new user"), std::string::npos) << in.out;
    auto list = users();
    ASSERT_EQ(list.size(), before + 1);
    EXPECT_EQ(list.back().name, "ZED NEWCOMER");
    // The login only adds the record. The call itself is counted at logout, together with the
    // messages and files given there.
    EXPECT_EQ(list.back().timesOn, 0);

    ASSERT_EQ(sim({"logout", "2", "--left", "3", "--down", "2"}).code, 0);
    auto after = users();
    const UserRecord* zed = find(after, "ZED NEWCOMER");
    ASSERT_NE(zed, nullptr);
    EXPECT_EQ(zed->timesOn, 1);
    EXPECT_EQ(zed->msgLeft, 3);
    EXPECT_EQ(zed->filesDown, 2);
    // The logout must update the record that the login added, not append a second one.
    EXPECT_EQ(after.size(), before + 1);
}

TEST_F(SimUsers, AKnownCallersLoginShowsHerCountersAndChangesNothing) {
    std::string before = readBytes(bbbs.bbbsStatDir + "bbbsuser.dat");
    SimRun in = sim({"login", "3", "Ann Lee", "--nick", "Ann"});
    ASSERT_EQ(in.code, 0);
    EXPECT_NE(in.out.find("41 calls, 10 messages left"), std::string::npos) << in.out;
    // Comparing the raw bytes shows that the login wrote no change to any record, not just that
    // hers reads the same.
    EXPECT_EQ(readBytes(bbbs.bbbsStatDir + "bbbsuser.dat"), before);
    EXPECT_EQ(sim({"logout", "3", "--left", "x"}).code, 2);  // a count must be a number
}

// Callers logging in on several nodes at once, each a process of its own as BBBS's
// nodes are: every new user is in the file afterwards, none written over by another.
TEST_F(SimUsers, LoginsAtTheSameTimeLoseNoNewUser) {
    // 6 processes with 15 logins each make 90 new users, all appended to one file.
    constexpr int processes = 6, loginsEach = 15;
    std::vector<pid_t> pids;
    for (int p = 0; p < processes; p++) {
        // The child is a copy of this process with the board already loaded, so it can call
        // userLogsIn directly.
        pid_t pid = fork();
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < loginsEach; i++) {
                UserRecord r;
                // Each failed login adds 1. The sum is 15 at most, so it fits in an exit status,
                // and 0 means that all went well.
                failed += !userLogsIn("Racer " + std::to_string(p) + " " + std::to_string(i), r);
            }
            // _exit stops the child here, without the exit handlers and without writing out output
            // buffers copied from the parent.
            _exit(failed);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Read only after all the children have ended, so the file is complete. "Racer 0 14" must be
    // there as "RACER 0 14".
    auto list = users();
    for (int p = 0; p < processes; p++)
        for (int i = 0; i < loginsEach; i++)
            EXPECT_NE(find(list, "RACER " + std::to_string(p) + " " + std::to_string(i)), nullptr)
                << p << " " << i;
}
