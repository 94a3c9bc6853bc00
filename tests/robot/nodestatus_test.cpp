/*
 * Checks the bbbsnode status file, 58 bytes a node, as the robot writes its own record and looks
 * up the others. The tests plant a file with writeNodes, call the function under test, and mostly
 * decode the bytes left on disk with recordAt, so that the file itself is judged. The calls take
 * their setting from the shared cfg, bbbs and quitFlag, which have to be changed before the call.
 * Unless a test sets something else, the robot is node 4 of five nodes.
 */
#include "robot/nodestatus.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/leds.h"
#include "robot/nodeboard.h"
#include "support/records.h"
#include "support/writefault.h"

namespace {

class NodeStatus : public NodeBoard {};

// Nodes count from 1 and offsets from 0, so node 4 starts at 3 * 58 = 174. The text passed in is a
// copy of the file: after a further write it has to be read again with statusFile().
NodeRecord recordAt(const std::string& file, int node) {
    return decodeNodeRecord(recordSpan<nodeRecordSize>(file, (node - 1) * 58));
}

TEST_F(NodeStatus, ShortFileGetsDefaultRecordsAndTheRobotsRecord) {
    // The 2 ends the file after node 2, at 116 bytes, which leaves records 3 to 5 for the call to
    // make.
    writeNodes({{1, "Ann", "Ann Lee"}}, 2);
    std::string before = statusFile();
    setRobotNodeStatus(1);
    std::string after = statusFile();
    ASSERT_EQ(after.size(), 5u * 58);
    EXPECT_EQ(after.substr(0, 2 * 58), before);
    // The expected default carries the time, so it equals the written one byte for byte only while
    // the clock stands still between the call and this line.
    std::string fresh = recordBytes(
        defaultNodeRecord(static_cast<uint16_t>(ClockWord()), UnixNow()), encodeNodeRecord);
    EXPECT_EQ(after.substr(2 * 58, 58), fresh);
    EXPECT_EQ(after.substr(4 * 58, 58), fresh);
    NodeRecord own = recordAt(after, 4);
    EXPECT_EQ(own.status, 1);
    EXPECT_EQ(own.speed, 19200);
    EXPECT_EQ(own.loginTime, 0x0910);
    EXPECT_EQ(fieldText(own.nick), "Kestrix");
    EXPECT_EQ(fieldText(own.callerName), "Kestrix Robot");
    EXPECT_EQ(own.byte23, 1);
    EXPECT_EQ(own.lastUpdate, UnixNow());
    // The texts are padded with NUL bytes, not left with the default blank.
    EXPECT_EQ(own.callerName[14], 0);
}

// What the start finds of the robot's own record, before it writes one.
TEST_F(NodeStatus, TheRobotsRecordStatusIsReadWithoutMakingAnything) {
    // -1 means that there is no record, which is kept apart from status 0 of a record that exists.
    // It covers both a missing file and a file of three records, which ends at 174, just where
    // node 4 would begin.
    EXPECT_EQ(robotRecordStatus(), -1);
    EXPECT_FALSE(fileExists(dir / "bbbsnode")) << "no file is made";
    writeNodes({{1, "Ann", "Ann Lee"}}, 3);
    EXPECT_EQ(robotRecordStatus(), -1) << "no record for node 4";
    writeNodes({{4, "Kestrix", "Kestrix Robot", 1}});
    const std::string before = statusFile();
    EXPECT_EQ(robotRecordStatus(), 1);
    EXPECT_EQ(statusFile(), before);
    writeNodes({{4, "Kestrix", "Kestrix Robot", 0}});
    EXPECT_EQ(robotRecordStatus(), 0);
}

TEST_F(NodeStatus, PartialRecordAtTheEndIsNeverReadAndIsReplacedInPlace) {
    writeNodes({{1, "Ann", "Ann Lee"}, {2, "Bob", "Bob Day"}}, 2);
    // 40 of node 3's 58 bytes follow two whole records, so the file is 156 bytes long. They come
    // from a real caller, yet the lookups must answer as if node 3 had no record.
    std::string partial =
        recordBytes(callerRecord({3, "Cy", "Cy Wu"}), encodeNodeRecord).substr(0, 40);
    writeBytes(dir / "bbbsnode", statusFile() + partial);
    EXPECT_EQ(nodeCallerName(3), "none");
    EXPECT_EQ(nodeNick(3), "");
    EXPECT_EQ(nodeCallerNameAnyStatus(3), "");
    EXPECT_EQ(nodeCallerName(2), "Bob Day");
    // Node 3's default record has to start at 116, over the fragment. Appended behind it, at 156,
    // every later record would sit 40 bytes too far and the file would end at 330 instead of 290.
    setRobotNodeStatus(1);
    std::string after = statusFile();
    ASSERT_EQ(after.size(), 5u * 58);
    EXPECT_EQ(recordAt(after, 3).status, 0);
    EXPECT_EQ(fieldText(recordAt(after, 4).nick), "Kestrix");
}

TEST_F(NodeStatus, OwnRecordKeepsTheBytesItDoesNotOwn) {
    NodeRecord old = decodeNodeRecord(recordSpan<nodeRecordSize>(literalNodeRecord));
    // The literal record goes in at node 4's place, offset 174, so the refresh finds an older
    // record there instead of a default one.
    writeNodes({}, 5);
    std::string file = statusFile();
    file.replace(3 * 58, 58, recordBytes(old, encodeNodeRecord));
    writeBytes(dir / "bbbsnode", file);
    setRobotNodeStatus(0);
    NodeRecord own = recordAt(statusFile(), 4);
    // These fields must come from the disk: the refresh reads the record, changes its own fields
    // and writes it back. A record built afresh would lose them.
    EXPECT_EQ(own.reserved0, old.reserved0);
    EXPECT_EQ(own.activity, old.activity);
    EXPECT_EQ(own.reserved10, old.reserved10);
    EXPECT_EQ(own.status, 0);
    // The old, longer name leaves nothing behind.
    EXPECT_EQ(fieldText(own.callerName), "Kestrix Robot");
    EXPECT_EQ(fieldText(own.nick), "Kestrix");
}

TEST_F(NodeStatus, LoginTimeFollowsRobotModeAndTheQuitFlag) {
    struct Case {
        bool robotMode;
        bool quit;
        uint16_t expected;
    };
    const uint16_t now = static_cast<uint16_t>(ClockWord());
    // Were the clock word 0x0910 too, the last two cases could not be told apart.
    ASSERT_NE(now, 0x0910);
    // robotMode decides first: with it the value is 0xFFFF whether or not the robot is quitting.
    // Without it, quitFlag chooses between 0x0910 and the current clock word. The cases rewrite
    // one and the same record, so a value left over from the case before would show.
    for (Case c : {Case{true, false, 0xFFFF}, Case{true, true, 0xFFFF}, Case{false, false, 0x0910},
                   Case{false, true, now}}) {
        cfg.robotMode = c.robotMode;
        quitFlag = c.quit;
        setRobotNodeStatus(c.quit ? 0 : 1);
        EXPECT_EQ(recordAt(statusFile(), 4).loginTime, c.expected)
            << "robotMode " << c.robotMode << " quit " << c.quit;
    }
}

TEST_F(NodeStatus, RobotNodeAboveTheNodeCountWritesNoRobotRecord) {
    // Node 9 would begin at 8 * 58 = 464, far behind the five records that end at 290. Writing it
    // would stretch the file past the node count; the missing default records are made all the
    // same.
    cfg.robotNode = 9;
    writeNodes({{1, "Ann", "Ann Lee"}}, 1);
    setRobotNodeStatus(1);
    std::string after = statusFile();
    ASSERT_EQ(after.size(), 5u * 58);
    for (int k = 2; k <= 5; k++)
        EXPECT_EQ(recordAt(after, k).status, 0) << k;
}

TEST_F(NodeStatus, MissingFileIsMadeBeforeALookup) {
    // The lookup finds no file and has one made first, the robot's own record with status 1
    // included. Its answer then comes from node 2's default record.
    EXPECT_EQ(nodeCallerName(2), "none");
    std::string made = statusFile();
    ASSERT_EQ(made.size(), 5u * 58);
    EXPECT_EQ(fieldText(recordAt(made, 4).nick), "Kestrix");
    EXPECT_EQ(recordAt(made, 4).status, 1);
}

TEST_F(NodeStatus, LookupsFollowTheStatus) {
    // Node 1 has texts but status 0, so nodeCallerName hides the name while the any-status lookup
    // and the nick still give it. Node 2's 7 shows that a status other than 1 counts as active
    // too.
    writeNodes({{1, "Ann", "Ann Lee", 0},
                {2, "Sue", "Sue Ray", 7},
                {3, "Tenletters", "Twentynine Characters Long Xy"}});
    EXPECT_EQ(nodeCallerName(1), "none");
    EXPECT_EQ(nodeCallerNameAnyStatus(1), "Ann Lee");
    EXPECT_EQ(nodeNick(1), "Ann");
    EXPECT_EQ(nodeCallerName(2), "Sue Ray");
    EXPECT_EQ(nodeNick(3), "Tenletters");
    EXPECT_EQ(nodeCallerName(3), "Twentynine Characters Long Xy");
    // Node 6 lies behind the last record, and node 0 would give the negative offset -58. Both have
    // to be caught before reading and answer like a node without a caller.
    EXPECT_EQ(nodeCallerName(6), "none");
    EXPECT_EQ(nodeCallerNameAnyStatus(6), "");
    EXPECT_EQ(nodeCallerName(0), "none");
    EXPECT_FALSE(isActiveNode(1));
    EXPECT_TRUE(isActiveNode(2));
}

TEST_F(NodeStatus, NickLookupGivesTheSpeedFromTheSameRecord) {
    writeNodes({{1, "Ann", "Ann Lee"}, {2, "Bob", "Bob Day"}, {3, "Cy", "Cy Wu"}});
    struct Case {
        int32_t speed;
        const char* text;
    };
    std::string file = statusFile();
    // Speeds 0 and 1 come back as words, 33600 as its digits. Node 2's record is replaced at
    // offset 58 with nothing but the speed changed, so the nick must stay the same throughout.
    for (Case c : {Case{0, "local"}, Case{1, "net"}, Case{33600, "33600"}}) {
        NodeRecord r = recordAt(file, 2);
        r.speed = c.speed;
        file.replace(58, 58, recordBytes(r, encodeNodeRecord));
        writeBytes(dir / "bbbsnode", file);
        EXPECT_EQ(nodeNick(2), "Bob");
        NodeNick got = nodeNickAndSpeed(2);
        EXPECT_EQ(got.nick, "Bob");
        EXPECT_EQ(got.speed, c.text);
    }
    NodeNick none = nodeNickAndSpeed(9);  // no such record: nothing, not the last speed
    EXPECT_EQ(none.nick, "");
    EXPECT_EQ(none.speed, "");
}

TEST_F(NodeStatus, SenderByNickTakesTheLowestActiveNodeButNeverTheRobot) {
    writeNodes({{1, "Ann", "Ann Lee", 0},
                {2, "Kestrix", "Other Robot"},
                {3, "Bob", "Bob Day"},
                {4, "Kestrix", "Kestrix Robot"},
                {5, "Bob", "Bob Two"}});
    // Ann's status is 0, so her nick finds nobody, and 0 stands for no node. Of the two Bobs the
    // lower node wins, and "bob" fails because case counts.
    EXPECT_EQ(nodeWithNick("Ann"), 0);
    EXPECT_EQ(nodeWithNick("Bob"), 3);
    EXPECT_EQ(nodeWithNick("bob"), 0);
    EXPECT_EQ(nodeWithNick("Kestrix"), 2);
    // The robot is left out by its node number and not by its nick: once it is node 2, the same
    // nick leads to node 4.
    cfg.robotNode = 2;
    EXPECT_EQ(nodeWithNick("Kestrix"), 4);
}

TEST_F(NodeStatus, TheEmptyNickNamesNoNode) {
    // Node 2's caller is on line before BBBS has a nick for it; the other nodes
    // have none either, having no caller.
    writeNodes({{2, "", "New Caller"}, {3, "Bob", "Bob Day"}});
    // Compared plainly, the empty nick would match node 2, whose caller is active with an empty
    // nick field, so it has to be ruled out separately.
    EXPECT_EQ(nodeWithNick(""), 0);
    EXPECT_EQ(nodeWithNick("Bob"), 3);
}

TEST_F(NodeStatus, LedsShowNodesOneToThreeAndLeaveMissingNodesAlone) {
    std::vector<int> masks;
    ledsSetSink([&](int m) { masks.push_back(m); });
    // This call already puts one mask into the list, so masks[0] belongs to it and masks[1] to the
    // first update. Scroll is lit beforehand because the file has no record for node 3, whose lamp
    // must then keep its state.
    ledsSet(ledScroll, ledScroll);
    writeNodes({{1, "Ann", "Ann Lee"}}, 2);
    // Node 2 is logged off but in a mail session.
    std::string file = statusFile();
    NodeRecord mail = recordAt(file, 2);
    // Activity 1 is enough to light the lamp of node 2 although its status is 0.
    mail.activity = 1;
    file.replace(58, 58, recordBytes(mail, encodeNodeRecord));
    writeBytes(dir / "bbbsnode", file);
    updateNodeLeds();
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[1], ledNum | ledCaps | ledScroll);

    // Now nodes 1 and 3 have records without a caller, so their lamps go out and node 2's alone
    // stays lit.
    writeNodes({{2, "Bob", "Bob Day"}}, 5);
    updateNodeLeds();
    ASSERT_EQ(masks.size(), 3u);
    EXPECT_EQ(masks[2], ledCaps);
    // The sink holds a reference to masks; left installed, it would write to a vector that no
    // longer exists.
    ledsSetSink({});
}

// A refresh that cannot write the robot's record (a disk that takes nothing) is
// logged when the failing starts and when it ends, not at every refresh: the record
// is rewritten every couple of minutes and with every nodemessage.
TEST_F(NodeStatus, AFailingOwnRecordIsLoggedOncePerSpell) {
    struct Case {
        const char* name;
        int node, count;  // the robot's node and the node count
    };
    const std::string path = dir / "bbbsnode";
    const std::vector<std::string> failing = {
        "10:30 *** The robot's node record could not be written to \"" + path + "\" ***"};
    const std::vector<std::string> again = {failing[0],
                                            "10:30 The robot's node record is written again."};
    // As node 4 of 5 the robot already fails at the default records in front of its own. As node 1
    // of 1 there are none, so its own record is the first write to fail. Both ways must lead to
    // the same single line.
    for (const Case& c :
         {Case{"the default records before it", 4, 5}, Case{"its own record", 1, 1}}) {
        SCOPED_TRACE(c.name);
        cfg.robotNode = c.node;
        bbbs.bbbsNodeCount = c.count;
        // The second case needs an empty log and a missing file again, or it would see what the
        // first one left.
        std::remove((dir / "kx.log").c_str());
        std::remove(path.c_str());
        {
            // The fault lasts as long as this object, so the block's end makes the disk writable
            // again. Three refreshes fail inside it and the first alone is logged.
            WriteFaults full(path, ENOSPC, 0);
            for (int i = 0; i < 3; i++)
                setRobotNodeStatus(1);
            EXPECT_EQ(logLines(), failing);
        }
        std::remove(path.c_str());
        setRobotNodeStatus(1);
        // A second success must not repeat the line about the recovery.
        setRobotNodeStatus(0);
        EXPECT_EQ(logLines(), again);
        EXPECT_EQ(recordAt(statusFile(), c.node).status, 0);
    }
}


// A batch refreshes the robot's record for every nodemessage: within one second and
// one status the record is written once, while another status, the next second or
// the next batch writes it again (BBBS may have written it in between).
TEST_F(NodeStatus, ABatchRefreshesTheRecordOnceASecond) {
    struct Case {
        const char* name;
        std::function<void()> between;  // after the first refresh of the batch
        int status;                     // the second refresh's
        bool sameBatch;
        int writes;  // of the robot's record, the first refresh's included
    };
    const Case cases[] =
        {
            {"the same second and status", [] {}, 1, true, 1},
            {"another status", [] {}, 0, true, 2},
            {"the next second", [] { clockFreeze(makeTime(2024, 3, 9, 10, 30, 16)); }, 1, true, 2},
            {"the next batch, BBBS having written the record",
             [this] {
        // This puts a file without the robot's refresh in place. Were the second write skipped as
        // already done, the wrong status would stay on disk and the last checks would fail.
        writeNodes({{1, "Ann", "Ann Lee"}});
             },
             1, false, 2},
    };
    const std::string path = dir / "bbbsnode";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each case, since one of them moves the clock on to second 16.
        clockFreeze(makeTime(2024, 3, 9, 10, 30, 15));
        writeNodes({{1, "Ann", "Ann Lee"}});
        std::optional<WriteCount> count(std::in_place);
        {
            // The hold marks the batch: while it lives, a refresh with the same second and status
            // is left out.
            std::optional<NodeFileHold> batch(std::in_place);
            setRobotNodeStatus(1);
            c.between();
            if (!c.sameBatch) {
                // The first hold ends before the next one starts, so what it remembered of the
                // last write must not carry over.
                batch.reset();
                batch.emplace();
            }
            setRobotNodeStatus(c.status);
        }
        const int writes = count->of(path);
        count.reset();
        EXPECT_EQ(writes, c.writes);
        // This holds for the skipped write too: the record must show what the last refresh asked
        // for.
        EXPECT_EQ(recordAt(statusFile(), 4).status, c.status);
        EXPECT_EQ(recordAt(statusFile(), 4).lastUpdate, UnixNow());
    }
}

}  // namespace
