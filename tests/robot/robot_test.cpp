#include "robot/robot.h"

#include "robot/nodeboard.h"

namespace {

class RobotStartUp : public NodeBoard {
protected:
    void TearDown() override {
        filesSetFaultHook({});
        ownNodemsgPath.clear();
        NodeBoard::TearDown();
    }
};

// The polling thread makes a missing file again; a caller's node may have made it
// and appended a record a moment before (here: between the look and the create).
TEST_F(RobotStartUp, PollingRemakesAMissingFileWithoutCuttingARacingRecord) {
    ownNodemsgPath = msgFile(4);
    const std::string other = encodeMsgRecord(message(1, "Ann", "racing"));
    bool raced = false;
    filesSetFaultHook([&](const std::string& p, bool create) {
        if (create && p == ownNodemsgPath && !raced) {
            raced = true;
            writeBytes(p, other);
        }
        return FileError::None;
    });
    pollOnce();
    EXPECT_TRUE(raced);
    EXPECT_EQ(readBytes(msgFile(4)), other);
}

TEST_F(RobotStartUp, PollingMakesAMissingFileEmpty) {
    ownNodemsgPath = msgFile(4);
    pollOnce();
    EXPECT_TRUE(fileExists(msgFile(4)));
    EXPECT_EQ(fileSize(msgFile(4)), 0);
}

struct NodeNumbersCase {
    int robotNode;
    int nodeCount;
    std::string problem;
};

TEST_F(RobotStartUp, NodeNumbersTheInternalFormCannotNameAreRefused) {
    const NodeNumbersCase table[] = {
        {1, 5, ""},
        {255, 255, ""},
        {200, 0, ""},  // a board without nodes, the robot above the node count
        {256, 5, "`7Robot node 256 is out of range (1..255).\r\n"},
        {0, 5, "`7Robot node 0 is out of range (1..255).\r\n"},
        {-3, 5, "`7Robot node -3 is out of range (1..255).\r\n"},
        {4, 256, "`7BBBS node count 256 is out of range (0..255).\r\n"},
        {300, 300, "`7Robot node 300 is out of range (1..255).\r\n"},
    };
    for (const NodeNumbersCase& c : table) {
        cfg.robotNode = c.robotNode;
        bbbs.bbbsNodeCount = c.nodeCount;
        EXPECT_EQ(nodeNumbersProblem(), c.problem) << c.robotNode << " " << c.nodeCount;
    }
}

} // namespace
