/*
 * Checks how node messages travel through files: a send to another node appends a fixed-size
 * record to that node's file, and a look by the reader empties the robot's own file and hands each
 * accepted message on as one byte of sender node followed by the text. The tests plant or send
 * records, then compare what was collected in `seen`, what the files still hold and what was
 * logged. Configuration, node list and stop flags are shared by the whole process, so each must be
 * set before the call that depends on it. Later tests add a handler that writes back, a second
 * thread and several writer processes.
 */
#include "robot/nodemsg.h"
#include "robot/nodemsgread.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/texts.h"
#include "robot/nodeboard.h"
#include "robot/nodestatus.h"
#include "support/eventually.h"
#include "support/robotservices.h"

namespace {

class NodeMsg : public NodeBoard {
protected:
    void SetUp() override {
        NodeBoard::SetUp();
        // Bob's fourth field is 0, which makes node 2 inactive; the entries that leave it out
        // count as active. Node 4 is the robot's own, so chat has nodes 1, 3 and 5 to reach.
        writeNodes({{1, "Ann", "Ann Lee"},
                    {2, "Bob", "Bob Day", 0},
                    {3, "Cy", "Cy Wu"},
                    {4, "Kestrix", "Kestrix Robot"},
                    {5, "Dee", "Dee Fox"}});
    }

    // The console rows that hold `text`, with their attributes.
    int rowWith(const std::string& text) {
        for (int row = 1; row <= 25; row++)
            if (screenRowText(row).find(text) != std::string::npos)
                return row;
        // Screen rows start at 1, so 0 means not found, and a caller's check that the row lies
        // below the log fails for missing text too.
        return 0;
    }
};

// Target 0 means chat: one record is written for each active node, and the robot's own node is
// left out.
TEST_F(NodeMsg, ChatGoesToEveryActiveNodeButTheRobot) {
    sendNodeMessage(0, "hello all");
    for (int k : {1, 3, 5}) {
        std::string bytes = readBytes(msgFile(k));
        ASSERT_EQ(bytes.size(), 342u) << k;
        // The length 6 is given because the bytes contain zeros; without it the string would end
        // after the first byte.
        EXPECT_EQ(bytes.substr(0, 6), std::string("\x04\x00\x00\x00\xff\x00", 6));
        std::vector<MsgRecord> got = decodeMsgRecords(bytes);
        EXPECT_EQ(got[0].text, "hello all");
        EXPECT_EQ(got[0].senderName, "#chat:Kestrix");
    }
    // Not even an empty file may appear for the inactive node or for the robot itself.
    EXPECT_FALSE(fileExists(msgFile(2)));
    EXPECT_FALSE(fileExists(msgFile(4)));
}

TEST_F(NodeMsg, InactiveAndUnknownNodesGetNothing) {
    // Node 2 is known but inactive, 6 and 99 have no record, and -1 is no node number; each send
    // must be dropped without creating a file.
    for (int node : {2, 6, 99, -1})
        sendNodeMessage(node, "lost");
    for (int node : {1, 2, 3, 5, 6, 99})
        EXPECT_FALSE(fileExists(msgFile(node))) << node;
    sendNodeMessage(3, "one");
    sendNodeMessage(3, "two");
    std::vector<MsgRecord> got = messagesOf(3);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "one");
    EXPECT_EQ(got[1].text, "two");
}

// The name written depends on three things. Chat gets "#chat:" before the given name or the nick,
// in both modes. A message to one node carries the bare name in plain mode and an empty one in
// ANSI mode. The KX texts carry the bare nick whatever the target or mode, so the robot at the
// other end can look up who sent them.
TEST_F(NodeMsg, SenderNameDependsOnTargetTextAndMode) {
    struct Case {
        int node;
        const char* text;
        const char* given;
        bool ansi;
        const char* expected;
    };
    const Case cases[] = {
        {3, "hi", "", false, "Kestrix"},         {3, "hi", "", true, ""},
        {0, "hi", "", true, "#chat:Kestrix"},    {0, "hi", "Alarm", false, "#chat:Alarm"},
        {3, "hi", "Alarm", false, "Alarm"},      {3, "hi", "Alarm", true, ""},
        {3, "\x02KX?\x02", "", true, "Kestrix"}, {0, "\x02KX!\x02", "", false, "Kestrix"},
    };
    for (const Case& c : cases) {
        cfg.useAnsi = c.ansi;
        sendNodeMessage(c.node, c.text, c.given);
        // Node 3 serves for the chat cases as well, since a send to 0 reaches it too.
        std::vector<MsgRecord> got = messagesOf(3);
        ASSERT_EQ(got.size(), 1u) << c.text;
        EXPECT_EQ(got[0].senderName, c.expected) << c.node << " " << c.text << " " << c.ansi;
        // Sends append, so a file left from one case would give the next one two records. Nodes 1
        // and 5 get theirs from the chat cases.
        std::remove(msgFile(3).c_str());
        std::remove(msgFile(1).c_str());
        std::remove(msgFile(5).c_str());
    }
    EXPECT_EQ(cfg.robotNick, "Kestrix");
}

// A message to the robot's own node goes to its console window instead of to a file, where the
// reader would take it for a request.
TEST_F(NodeMsg, OwnNodePlainModeShowsTheNickInWhiteAndTheTextInYellow) {
    sendNodeMessage(4, "Calls today: 12");
    int row = rowWith("*Kestrix* Calls today: 12");
    ASSERT_GT(row, layoutNow().logBottom + 1) << "not in the console window";
    std::string attrs = screenRowAttrs(row);
    // The low four bits are the text colour; the background is left out of the comparison.
    // "*Kestrix* " fills columns 0 to 9, so the message itself starts at column 10.
    EXPECT_EQ(attrs[0] & 0x0F, colWhite);
    EXPECT_EQ(attrs[10] & 0x0F, colYellow);  // "C"
    EXPECT_FALSE(fileExists(msgFile(4)));
    EXPECT_EQ(chatLineCounter, 2);
}

TEST_F(NodeMsg, OwnNodeAnsiModeShowsThePrefixCodesAsColours) {
    cfg.useAnsi = true;
    sendNodeMessage(4, replyPrefix() + "Calls today: 12");
    int row = rowWith("*Kestrix* Calls today: 12");
    ASSERT_GT(row, layoutNow().logBottom + 1);
    std::string text = screenRowText(row);
    // The prefix already brings the nick in this mode; the first and last find agree only if the
    // send did not put a second one before it.
    EXPECT_EQ(text.find("Kestrix"), text.rfind("Kestrix")) << "the nick is added once only";
    // The colour codes must be turned into attributes, not shown as characters.
    EXPECT_EQ(text.find('\x03'), std::string::npos);
    std::string attrs = screenRowAttrs(row);
    EXPECT_EQ(attrs[0] & 0x0F, colWhite);
    EXPECT_EQ(attrs[10] & 0x0F, colYellow);
}

TEST_F(NodeMsg, ReplyPrefixIsTextTwoWithTheNick) {
    EXPECT_EQ(replyPrefix(), "");
    cfg.useAnsi = true;
    cfg.robotNick = "Kestrix3";
    // The literal is split because a hex escape takes every hex digit that follows: "\x03cu" in
    // one piece would read the c as part of the number.
    EXPECT_EQ(replyPrefix(), "\x1b[0m\x03"
                             "cu*Kestrix3* \x03"
                             "cs");
    EXPECT_EQ(textGet(2), "\x1b[0m\x03"
                          "cu*%s* \x03"
                          "cs");
}

// The forwarded command is put in the robot's own file. Its node field holds 4, the robot, but its
// name is Cy's, and the reader goes by the name, so it is dispatched as from node 3. Forwarding as
// the robot itself plants nothing.
TEST_F(NodeMsg, ForwardPlantsACommandThatReadsAsTheOtherNodes) {
    forwardAsNode(3, "stat");
    forwardAsNode(4, "ignored");
    std::vector<MsgRecord> got = messagesOf(4);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].senderNode, 4);
    EXPECT_EQ(got[0].senderName, "Cy");
    readNodeMessages();
    EXPECT_EQ(seen, std::vector<std::string>{"\x03stat"});
    EXPECT_EQ(readBytes(msgFile(4)), "");
}

// The replies of one batch check their target's record as it is when each is sent:
// a caller who logs off between two of her requests (BBBS writes her record in
// place) gets the answer to the first and no more, and the node's next caller
// none of hers.
TEST_F(NodeMsg, ACallerWhoLogsOffInTheMiddleOfABatchGetsNoMoreReplies) {
    plant({message(1, "Ann", "one"), message(3, "Cy", "first"), message(1, "Ann", "two"),
           message(3, "Cy", "second")});
    std::vector<int> written;
    changeRobotServices([&](RobotServices& s_) {
        s_.messages = [&](const std::string& m) {
            const int node = static_cast<unsigned char>(m[0]);
            // The send returns how many nodes it wrote to, so 0 records a reply that was withheld.
            written.push_back(sendNodeMessage(node, "answer to " + m.substr(1)));
            if (m.substr(1) == "one") {
                // Ann's record logged off, in place (the same file, its other records as they
                // were).
                std::string bytes = statusFile();
                // Ann is node 1 and her record is the first in the file, hence offset 0.
                bytes.replace(
                    0, nodeRecordSize,
                    recordBytes(callerRecord({1, "Ann", "Ann Lee", 0}), encodeNodeRecord));
                // Mode "r+b" overwrites without emptying the file first, so the other nodes'
                // records can be read throughout.
                std::FILE* f = std::fopen((dir / "bbbsnode").c_str(), "r+b");
                ASSERT_NE(f, nullptr);
                ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
                std::fclose(f);
            }
        };
    });
    readNodeMessages();
    // The requests come from nodes 1, 3, 1, 3. Ann's record changes after the first reply, so just
    // the third send finds its target gone.
    EXPECT_EQ(written, (std::vector<int>{1, 1, 0, 1}));
    std::vector<MsgRecord> ann = messagesOf(1);
    ASSERT_EQ(ann.size(), 1u);
    EXPECT_EQ(ann[0].text, "answer to one");
    EXPECT_EQ(messagesOf(3).size(), 2u);
}

// The sender is looked up by name and the node field is ignored: Dee arrives as node 5 though her
// record says 7, and Cy as 3 though his says 0. Inactive, unknown and empty names and the robot's
// own are dropped. An empty text is still a message, and 255 characters arrive as 254.
TEST_F(NodeMsg, ReaderFindsSendersByNickAndDropsTheRest) {
    plant({message(1, "Ann", "hello"), message(1, "Bob", "logged off"),
           message(9, "Zed", "stranger"), message(1, "Kestrix", "as the robot"),
           message(1, "", "no name"), message(7, "Dee", ""),
           message(0, "Cy", std::string(255, 'x'))});
    readNodeMessages();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "\x01hello");
    EXPECT_EQ(seen[1], std::string("\x05"));
    EXPECT_EQ(seen[2], "\x03" + std::string(254, 'x'));
    EXPECT_EQ(readBytes(msgFile(4)), "");
}

// Someone logging out may no longer be in the node list, so for the "=" notice the name is not
// needed and the node field decides. Its low byte is what arrives: 0x0102 gives node 2, and 150
// gives \x96.
TEST_F(NodeMsg, LogoutSenderComesFromTheNodeField) {
    plant({message(0x0102, "Gone",
                   "\x01=\x01"
                   "Al Gone (Al)"),
           message(150, "",
                   "\x01=\x01"
                   "Far (F)"),
           message(3, "Cy",
                   "\x01<\x01"
                   "Cy Wu (Cy)")});
    readNodeMessages();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "\x02\x01=\x01"
                       "Al Gone (Al)");
    EXPECT_EQ(seen[1], "\x96\x01=\x01"
                       "Far (F)");
    EXPECT_EQ(seen[2], "\x03\x01<\x01"
                       "Cy Wu (Cy)");
}

// A node number above 127 must survive the one-byte prefix and the sender lookup, and the instance
// query from such a node must be answered as well.
TEST_F(NodeMsg, MessageFromNodeAboveTheFlagsArrives) {
    bbbs.bbbsNodeCount = 160;
    std::vector<Caller> callers = {{150, "Far", "Far Away"}};
    writeNodes(callers);
    plant({message(150, "Far", "stat"), message(150, "Far", "\x02KX?\x02")});
    readNodeMessages();
    EXPECT_EQ(seen, std::vector<std::string>{"\x96stat"});
    EXPECT_EQ(skipRule().node, 150);
    EXPECT_EQ(messagesOf(150).size(), 1u);
}

TEST_F(NodeMsg, PartialTrailingRecordWaitsForTheNextLook) {
    std::string third = recordBytes(message(1, "Ann", "third"), encodeMsgRecord);
    plant({message(1, "Ann", "first"), message(3, "Cy", "second")});
    int writer = ::open(msgFile(4).c_str(), O_WRONLY | O_APPEND);
    // Only 100 bytes of the record are there at the first look, so the two whole records are
    // dispatched and the piece is held back.
    ASSERT_EQ(::write(writer, third.data(), 100), 100);
    readNodeMessages();
    EXPECT_EQ(seen, (std::vector<std::string>{"\x01"
                                              "first",
                                              "\x03"
                                              "second"}));
    // The writer finishes its record.
    ASSERT_EQ(::write(writer, third.data() + 100, third.size() - 100), ssize_t(third.size() - 100));
    ::close(writer);
    // The descriptor stayed on the file it had opened, so the rest joins the first 100 bytes and
    // the record comes out whole, once.
    readNodeMessages();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2], "\x01third");
    EXPECT_EQ(readBytes(msgFile(4)), "");
}

TEST_F(NodeMsg, InstanceQueryIsAnsweredAndNotDispatched) {
    struct Case {
        std::string query;
        int counter;
    };
    // In ANSI mode an ordinary message to one node has an empty sender name, which makes this the
    // mode where the reply's name matters.
    cfg.useAnsi = true;
    // Both forms of the query get the same reply and set the skip rule to the sender's node. The
    // trailing @ makes its counter 3 instead of 2 and logs the closing line, yet it does not set
    // the quit flag.
    for (const Case& c : {Case{"\x02KX?\x02", 2}, Case{"\x02KX?\x02@", 3}}) {
        seen.clear();
        std::remove(msgFile(3).c_str());
        plant({message(3, "Cy", c.query), message(3, "Cy", "\x01<\x01Kx Two (Cy)")});
        readNodeMessages();
        EXPECT_EQ(seen, std::vector<std::string>{"\x03\x01<\x01Kx Two (Cy)"});
        EXPECT_EQ(skipRule().node, 3);
        EXPECT_EQ(skipRule().counter, c.counter);
        std::vector<MsgRecord> reply = messagesOf(3);
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(reply[0].text, "\x02KX!\x02");
        EXPECT_EQ(reply[0].senderName, "Kestrix") << "a robot must find the answer's sender";
    }
    std::vector<std::string> log = logLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "10:30 Another copy of Kestrix started!");
    EXPECT_EQ(log[1], "10:30 Closing Kestrix from node 3");
    EXPECT_FALSE(quitFlag);
}

// Two robots on one board: the first on node 4, a second one starting on node 2.
TEST_F(NodeMsg, SecondRobotStopsAtTheInstanceReply) {
    writeNodes(
        {{1, "Ann", "Ann Lee"}, {2, "Kestrix2", "Kestrix Robot"}, {4, "Kestrix", "Kestrix Robot"}});
    // One process plays both robots in turn by switching node and nick. `seen`, the log and the
    // flags are shared between the roles, which is why `seen` is cleared before the second robot
    // reads.
    auto becomeSecond = [] { cfg.robotNode = 2, cfg.robotNick = "Kestrix2"; };
    auto becomeFirst = [] { cfg.robotNode = 4, cfg.robotNick = "Kestrix"; };

    // The second robot starts: a caller's message already waits for it, then it
    // sends its query and login notice.
    becomeSecond();
    writeBytes(msgFile(2), recordBytes(message(1, "Ann", "early"), encodeMsgRecord));
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++)
        if (isActiveNode(k))
            sendNodeMessage(k, "\x02KX?\x02");
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++)
        if (isActiveNode(k))
            sendNodeMessage(k, "\x01<\x01Kestrix Robot (Kestrix2)");
    ASSERT_EQ(messagesOf(4).size(), 2u);

    becomeFirst();
    readNodeMessages();
    // The query is answered and kept from the dispatcher; the login notice behind it is passed on
    // as from node 2.
    EXPECT_EQ(seen, std::vector<std::string>{"\x02\x01<\x01Kestrix Robot (Kestrix2)"});
    EXPECT_EQ(skipRule().node, 2);
    EXPECT_EQ(skipRule().counter, 2);
    EXPECT_FALSE(quitFlag);
    // A caller writes to the second robot after the reply.
    appendNodeMessage(msgFile(2), message(1, "Ann", "late"));

    becomeSecond();
    seen.clear();
    readNodeMessages();
    // The early message stands before the reply in the file and is still dispatched; reading stops
    // at the reply itself.
    EXPECT_EQ(seen, std::vector<std::string>{"\x01"
                                             "early"});
    EXPECT_TRUE(receivingStopped);
    EXPECT_TRUE(quitFlag);
    std::vector<MsgRecord> left = messagesOf(2);
    ASSERT_EQ(left.size(), 2u) << "the reply and what follows stay unread";
    EXPECT_EQ(left[0].text, "\x02KX!\x02");
    EXPECT_EQ(left[1].text, "late");
    // With receiving stopped, another look must neither dispatch nor remove anything.
    readNodeMessages();
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(messagesOf(2).size(), 2u);

    std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "10:30 Kestrix already running on node 4");
    ASSERT_FALSE(toneRecorded().empty()) << "the alarm sounds";
}

// Appending to the robot's own file while its reader dispatches must not wait for
// the reader's own lock.
TEST_F(NodeMsg, DispatchedMessagesMayWriteTheRobotsOwnFile) {
    plant({message(1, "Ann", "forward"), message(3, "Cy", "second")});
    changeRobotServices([&](RobotServices& s_) {
        s_.messages = [this](const std::string& m) {
            seen.push_back(m);
            if (m == "\x01"
                     "forward")
                forwardAsNode(5, "from the dispatcher");
        };
    });
    readNodeMessages();
    EXPECT_EQ(seen.size(), 2u);
    // What the handler adds during a look is no part of that look: it waits in the file for the
    // next one.
    std::vector<MsgRecord> planted = messagesOf(4);
    ASSERT_EQ(planted.size(), 1u);
    EXPECT_EQ(planted[0].senderName, "Dee");
    readNodeMessages();
    EXPECT_EQ(seen.back(), "\x05"
                           "from the dispatcher");
}

// The polling thread reads while the main thread forwards into the same file: the
// lock must hold between threads of one process too.
TEST_F(NodeMsg, ForwardFromAnotherThreadIsNeverLost) {
    constexpr int count = 400;
    std::atomic<bool> done{false};
    std::thread poller([&] {
        // The poller goes on after `done` until the file is empty, because the last forwards may
        // come after its latest look.
        while (!done || fileSize(msgFile(4)) > 0) {
            readNodeMessages();
            usleep(500);
        }
    });
    for (int i = 0; i < count; i++)
        forwardAsNode(i % 2 ? 3 : 5, "n " + IntToText(i));
    done = true;
    poller.join();
    // `seen` is read only after the join, so the two threads never use it at once.
    ASSERT_EQ(seen.size(), size_t(count));
    // Order must hold as well as number: message 7 is odd, so it must be the eighth seen and come
    // from node 3.
    for (int i = 0; i < count; i++)
        EXPECT_EQ(seen[static_cast<size_t>(i)],
                  std::string(1, i % 2 ? '\x03' : '\x05') + "n " + IntToText(i));
}

TEST_F(NodeMsg, ReaderDoesNothingOnceReceivingStopped) {
    plant({message(1, "Ann", "hello")});
    receivingStopped = true;
    readNodeMessages();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(messagesOf(4).size(), 1u);
}

// Eight writer processes append under the lock while the reader empties the file:
// every record is read exactly once and the file ends empty.
TEST_F(NodeMsg, LoadEveryRequestSeenOnce) {
    constexpr int writers = 8, perWriter = 2000;
    // The robot moves to node 10 because nodes 1 to 8 belong to the writers.
    cfg.robotNode = 10;
    bbbs.bbbsNodeCount = 10;
    std::vector<Caller> callers;
    for (int w = 1; w <= writers; w++)
        callers.push_back({w, "W" + IntToText(w), "Writer " + IntToText(w)});
    writeNodes(callers);
    writeBytes(msgFile(10), "");
    seen.reserve(writers * perWriter);

    auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    for (int w = 1; w <= writers; w++) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < perWriter; i++)
                if (!appendNodeMessage(msgFile(10),
                                       message(w, "W" + IntToText(w), "req " + IntToText(i))))
                    _exit(1);
            // A child leaves by _exit so that it runs none of the test program's cleanup and does
            // not write out its copy of buffered output. Its status tells the parent whether every
            // append succeeded.
            _exit(0);
        }
        pids.push_back(pid);
    }
    int running = writers;
    // Records a writer slower than a look's grace interval put in the taken file
    // come out at the next look.
    const bool timedOut = !eventually(
        [&] {
        readNodeMessages();
        for (pid_t& pid : pids) {
            int st = 0;
            // WNOHANG keeps this from blocking, so the reader goes on emptying the file while
            // writers run.
            if (pid > 0 && waitpid(pid, &st, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
                // Zero marks a child as collected, so it is neither waited for nor killed again.
                pid = 0;
                running--;
            }
        }
        // All three are needed: a running writer may still append, and an empty file says nothing
        // of records already taken but not yet dispatched.
        return running == 0 && fileSize(msgFile(10)) == 0 && !ownTakePending();
        },
        55000, 2);
    // Leftover children are ended before the assertion below, which would leave the test at once.
    // The test for a positive pid matters: kill with 0 would signal the whole process group, this
    // test included.
    for (pid_t pid : pids)
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    ASSERT_FALSE(timedOut) << "seen " << seen.size();
    std::map<std::string, int> count;
    for (const std::string& m : seen)
        count[m]++;
    // The total of 16000 and a count of 1 for each distinct message together show that nothing was
    // lost or doubled. The samples in between, 21 for each writer, name a missing request in the
    // failure output.
    EXPECT_EQ(seen.size(), size_t(writers * perWriter));
    for (int w = 1; w <= writers; w++)
        for (int i = 0; i < perWriter; i += 97)
            EXPECT_EQ(count[std::string(1, char(w)) + "req " + IntToText(i)], 1) << w << " " << i;
    EXPECT_TRUE(std::all_of(count.begin(), count.end(), [](auto& e) { return e.second == 1; }));
    EXPECT_EQ(fileSize(msgFile(10)), 0);
    auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(secs.count(), 60);
}

}  // namespace
