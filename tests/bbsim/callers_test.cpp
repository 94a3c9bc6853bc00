// bbsim's caller commands, run as the real program against a board it made.
#include <gtest/gtest.h>

#include "bbbs/msgrecord.h"
#include "bbbs/noderecord.h"
#include "bbsim/simboard.h"
#include "common/config.h"
#include "common/convert.h"
#include "platform/files.h"
#include "support/fixture.h"
#include "support/records.h"
#include "tools/bbsim/bbsim.h"

namespace {

// Gives each test a new board of five nodes in its own directory. The commands run as a separate
// program, while cfg and bbbs in this process are loaded from the same board, so the tests can
// work out the file names the program uses.
class Callers : public ::testing::Test {
protected:
    TempDir dir;
    std::string board;
    // The message file of the robot's node as it was at SetUp. It does not follow a later change
    // of cfg.robotNode, which the login test makes use of.
    std::string robotFile;

    void SetUp() override {
        board = dir / "board";
        // A fatal failure here keeps the test body from running against a board that is not there.
        ASSERT_EQ(initTestBoard(board, {"--nodes", "5"}).code, 0);
        std::string error;
        // Must come after init, since it reads the files init wrote, and before robotFile, which
        // is put together from the values it loads.
        ASSERT_TRUE(loadBoard(board, error)) << error;
        robotFile = bbbs.bbbsNodeDir + "bbbsmsg." + IntToText(cfg.robotNode);
    }

    // Takes a copy of the arguments to add the board at their end. Not for commands with "--",
    // where the added words would become text; those call runBbsim themselves.
    SimRun sim(std::vector<std::string> args) {
        args.push_back("--board");
        args.push_back(board);
        return runBbsim(args);
    }

    std::string nodeFile() const { return readBytes(bbbs.bbbsNodeDir + "bbbsnode"); }
    std::string msgFile(int node) const { return bbbs.bbbsNodeDir + "bbbsmsg." + IntToText(node); }

    // Replaces the node's message file with these records. The tail goes after them as it is, for
    // a record that is not complete.
    void plant(int node, const std::vector<MsgRecord>& recs, const std::string& tail = "") {
        std::string bytes;
        for (const MsgRecord& r : recs)
            bytes += recordBytes(r, encodeMsgRecord);
        writeBytes(msgFile(node), bytes + tail);
    }
};

// melody.kx belongs to the robot: bbsim, run beside it in loops, never rewrites it.
TEST_F(Callers, CommandsLeaveTheRobotsMelodyFileAsItIs) {
    const std::string melody = board + "/melody.kx";
    // Odd spacing, a comment and a word like xyz would hardly survive being parsed and written out
    // again, so equal bytes mean that the file was not rewritten.
    const std::string mine = "  ; as the SysOp wrote it\r\n  c #+d xyz\r\n";
    writeBytes(melody, mine);
    ASSERT_EQ(sim({"login", "2", "Bob Day", "--nick", "Bob"}).code, 0);
    ASSERT_EQ(sim({"say", "2", "hello"}).code, 0);
    ASSERT_EQ(sim({"who"}).code, 0);
    std::string error;
    // Loading the board in this process must leave the melody alone as well.
    ASSERT_TRUE(loadBoard(board, error)) << error;
    EXPECT_EQ(readBytes(melody), mine);
}

TEST_F(Callers, LoginWritesTheRecordAndTellsTheRobotsNode) {
    // The robot's node comes from the board's kxcfg3.000.
    cfg.robotNode = 3;
    ASSERT_TRUE(SaveConfigTo(board + "/kxcfg3.000"));
    std::string before = nodeFile();
    ASSERT_EQ(sim({"login", "2", "Ann Lee", "--nick", "Ann", "--speed", "2400"}).code, 0);
    std::string after = nodeFile();
    ASSERT_EQ(after.size(), before.size());
    NodeRecord r = nodeRecordIn(after, 2);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.speed, 2400);
    EXPECT_EQ(fieldText(r.nick), "Ann");
    EXPECT_EQ(fieldText(r.callerName), "Ann Lee");
    EXPECT_EQ(r.byte23, 1);
    // Nodes count from 1, so node 2 has the second record. The bytes before and after it must stay
    // as they were: a login touches no other node.
    EXPECT_EQ(after.substr(0, nodeRecordSize), before.substr(0, nodeRecordSize));
    EXPECT_EQ(after.substr(2 * nodeRecordSize), before.substr(2 * nodeRecordSize));

    std::vector<MsgRecord> got = msgRecordsIn(msgFile(3));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].senderNode, 2);
    EXPECT_EQ(got[0].reserved4, 255);
    // The literal is split because A is a hex digit: in one piece, \x01 would take it into the
    // escape.
    EXPECT_EQ(got[0].text, "\x01<\x01"
                           "Ann Lee (Ann)");
    EXPECT_EQ(got[0].senderName, "Ann");
    EXPECT_FALSE(fileExists(robotFile)) << "the old robot node gets nothing";
}

TEST_F(Callers, LogoutClearsTheStatusAndNamesTheNode) {
    ASSERT_EQ(sim({"login", "2", "Ann Lee", "--nick", "Ann"}).code, 0);
    ASSERT_EQ(sim({"logout", "2"}).code, 0);
    NodeRecord r = nodeRecordIn(nodeFile(), 2);
    EXPECT_EQ(r.status, 0);
    // The nick outlives the logout; just the status is cleared.
    EXPECT_EQ(fieldText(r.nick), "Ann");
    std::vector<MsgRecord> got = msgRecordsIn(robotFile);
    ASSERT_EQ(got.size(), 2u);
    // A login is told with < between the two \x01 bytes, a logout with =. Entry 0 is the login's
    // own message.
    EXPECT_EQ(got[1].text, "\x01=\x01"
                           "Ann Lee (Ann)");
    EXPECT_EQ(got[1].senderNode, 2);
}

TEST_F(Callers, BadNodesAreRefused) {
    // In order: the robot's own node, a node above the board's five, a login with no nick, a node
    // that is no number, and half a hex byte.
    EXPECT_NE(sim({"login", IntToText(cfg.robotNode), "Ann Lee", "--nick", "Ann"}).code, 0);
    EXPECT_NE(sim({"login", "6", "Ann Lee", "--nick", "Ann"}).code, 0);
    EXPECT_NE(sim({"login", "2", "Ann Lee"}).code, 0);
    EXPECT_NE(sim({"say", "x", "hello"}).code, 0);
    EXPECT_NE(sim({"raw", "2", "--hex", "0"}).code, 0);
    // A refused command must fail before it writes: the message file is not even created.
    EXPECT_FALSE(fileExists(robotFile));
}

TEST_F(Callers, CommandsSendTheirTextsFromTheNodesNick) {
    ASSERT_EQ(sim({"login", "2", "Ann Lee", "--nick", "Ann"}).code, 0);
    ASSERT_EQ(msgRecordsIn(robotFile).size(), 1u);
    struct Case {
        std::vector<std::string> args;
        std::string text;
        std::string sender;
        int node;
    };
    // Words are joined with one space, and UTF-8 is turned into the board's character set, so the
    // two bytes of the accented e become 0x82. Hex may come with blanks, without them or in
    // several words. A name given with --name, even an empty one, takes the place of the node's
    // nick, and raw accepts sender 7 on a board of five nodes.
    const Case cases[] = {
        {{"say", "2", "stat", "caf\xc3\xa9"}, "stat caf\x82", "Ann", 2},
        {{"stop", "--from", "2"}, "\x01\x9a\x02", "Ann", 2},
        {{"click", "--from", "2"},
         "\x02"
         "CLICK",
         "Ann",
         2},
        {{"raw", "2", "--hex", "02 4b 58 3f 02"}, "\x02KX?\x02", "Ann", 2},
        {{"raw", "7", "--hex", "01", "3d", "01", "--name", ""}, "\x01=\x01", "", 7},
        {{"raw", "3", "--hex", "4142", "--name", "Kestrix"}, "AB", "Kestrix", 3},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(sim(c.args).code, 0) << c.args[0];
        std::vector<MsgRecord> got = msgRecordsIn(robotFile);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().text, c.text) << c.args[0];
        EXPECT_EQ(got.back().senderName, c.sender) << c.args[0];
        EXPECT_EQ(got.back().senderNode, c.node) << c.args[0];
    }
    // The login's message and one for each case: the commands append and do not replace.
    EXPECT_EQ(msgRecordsIn(robotFile).size(), 1u + std::size(cases));
    // With --to the message goes to the file of another node.
    ASSERT_EQ(sim({"raw", "2", "--hex", "41", "--to", "1"}).code, 0);
    ASSERT_EQ(msgRecordsIn(msgFile(1)).size(), 1u);
}

// Options as other Linux tools take them: "--name=value" as "--name value", and
// after "--" every word is text, whatever it begins with.
TEST_F(Callers, OptionValuesWithAnEqualsSignAndWordsAfterTheEndOfOptions) {
    ASSERT_EQ(runBbsim({"login", "2", "Ann Lee", "--nick=Ann", "--board=" + board}).code, 0);
    // The second case shows that a word such as -5 is text even without "--". The first needs
    // "--", since --nick would otherwise be an option.
    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"say", "--board=" + board, "2", "--", "--nick", "-5"}, "--nick -5"},
        {{"say", "2", "-5", "--board", board}, "-5"},
        {{"raw", "2", "--hex=4142", "--name=Bob", "--board=" + board}, "AB"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(runBbsim(c.args).code, 0) << c.text;
        std::vector<MsgRecord> got = msgRecordsIn(robotFile);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().text, c.text);
    }
    EXPECT_EQ(msgRecordsIn(robotFile).back().senderName, "Bob");
}

TEST_F(Callers, ReadPrintsAndEmptiesButKeepsAPartialRecord) {
    // The first 50 bytes of a record, as if its writer had not finished.
    std::string partial =
        recordBytes(message(4, "Kestrix", "later"), encodeMsgRecord).substr(0, 50);
    plant(2, {message(5, "Kestrix", "Calls: 12\t\\"), message(5, "", "\x01\xc4")}, partial);
    SimRun r = sim({"read", "2", "--raw"});
    EXPECT_EQ(r.code, 0);
    // The fields are parted by tabs, so a tab inside the text is printed as \x09 and the backslash
    // itself as \x5c. A line can then be split and turned back into bytes without doubt.
    EXPECT_EQ(r.out, "5\tKestrix\tCalls: 12\\x09\\x5c\n5\t\t\\x01\\xc4\n");
    // The whole records are taken out and the partial one moves to the start of the file.
    EXPECT_EQ(readBytes(msgFile(2)), partial);
    EXPECT_EQ(sim({"read", "2", "--raw"}).out, "");
}

TEST_F(Callers, ReadShowsColoursAndLineDrawingAsTheCallerSeesThem) {
    plant(2, {message(5, "",
                      "\x1b[0m\x03"
                      "cu*Kestrix* \x03"
                      "csCalls \xc4\xc4"),
              message(5, "Kestrix", "plain \x01")});
    SimRun r = sim({"read", "2"});
    EXPECT_EQ(r.code, 0);
    // Byte 3 and a two-letter code become a terminal colour, 0xc4 becomes a line-drawing character
    // and byte 1 a smiling face, both in UTF-8. The coloured message is closed with a reset so
    // that its colour does not run into the next line. It has no sender, so no name is put before
    // it.
    EXPECT_EQ(r.out, "\x1b[0m\x1b[0;1m*Kestrix* \x1b[1;33m"
                     "Calls \xe2\x94\x80\xe2\x94\x80\x1b[0m\n"
                     "Kestrix: plain \xe2\x98\xba\n");
    EXPECT_EQ(readBytes(msgFile(2)), "");
}

TEST_F(Callers, WhoListsEveryNode) {
    ASSERT_EQ(sim({"login", "2", "Ann Lee", "--nick", "Ann", "--speed", "1"}).code, 0);
    SimRun r = sim({"who"});
    EXPECT_EQ(r.code, 0);
    std::vector<std::string> lines;
    for (size_t p = 0, q; (q = r.out.find('\n', p)) != std::string::npos; p = q + 1)
        lines.push_back(r.out.substr(p, q - p));
    // One heading line and five nodes, so lines[n] is node n.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2].substr(0, 5), "2    ");
    EXPECT_NE(lines[2].find("Active"), std::string::npos);
    // Speed 1 is shown as "net" and not as a number.
    EXPECT_NE(lines[2].find(" net "), std::string::npos);
    EXPECT_NE(lines[2].find("Ann Lee"), std::string::npos);
    EXPECT_NE(lines[1].find("Logged Off"), std::string::npos);
    EXPECT_NE(lines[static_cast<size_t>(cfg.robotNode)].find("[robot]"), std::string::npos);
}

// An append waits while the robot's reader holds the file's lock, and lands after it.
TEST_F(Callers, AppendWaitsForTheReadersLock) {
    ASSERT_EQ(sim({"login", "2", "Ann Lee", "--nick", "Ann"}).code, 0);
    FileHandle h;
    ASSERT_EQ(fileOpen(robotFile, true, h), FileError::None);
    ASSERT_TRUE(h.lockWrite(false));
    int fd = -1;
    // Started without waiting for its end, because this process holds the lock it needs.
    pid_t pid = spawnBbsim({"say", "2", "stat", "--board", board}, &fd);
    ASSERT_GT(pid, 0);
    usleep(400 * 1000);
    // With WNOHANG, 0 means that the child is still running. A child that had written without the
    // lock would have ended within the pause.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "bbsim did not wait";
    EXPECT_EQ(msgRecordsIn(robotFile).size(), 1u);
    // The file is emptied under the lock, as a reader does. The append must find the end of the
    // file after it gets the lock; an end looked up earlier would put the record behind a gap.
    ASSERT_TRUE(h.truncate(0));
    h.unlock();
    SimRun r = finishBbsim(pid, fd);
    EXPECT_EQ(r.code, 0);
    std::vector<MsgRecord> got = msgRecordsIn(robotFile);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "stat");
}

}  // namespace
