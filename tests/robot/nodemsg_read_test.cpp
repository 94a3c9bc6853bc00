// The robot's nodemessage file when reading it fails part of the way: nothing is
// taken and the file is left as it was, for the next look.
#include "robot/nodemsg.h"
#include "robot/nodemsgread.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "bbbs/msgtake.h"
#include "robot/nodeboard.h"
#include "support/faults.h"
#include "support/readfault.h"
#include "support/eventually.h"

namespace {

class NodeMsgRead : public NodeBoard {
protected:
    void SetUp() override {
        NodeBoard::SetUp();
        writeNodes({{1, "Ann", "Ann Lee"}, {4, "Kestrix", "Kestrix Robot"}});
    }
    std::string ownFile() const { return msgFile(cfg.robotNode); }

    // More records than one read takes, so that the fault comes after a part.
    void plantMany(int count) {
        std::vector<MsgRecord> records;
        for (int i = 0; i < count; i++)
            records.push_back(message(1, "Ann", "msg " + IntToText(i)));
        plant(records);
    }
};

TEST_F(NodeMsgRead, TakeLeavesTheFileWholeWhenAReadFails) {
    plantMany(300);
    const std::string before = readBytes(ownFile());
    std::string records = "stale";
    {
        ReadFaults faults(ownFile(), {0, EIO});
        EXPECT_FALSE(takeNodeMessages(ownFile(), records));
        EXPECT_EQ(faults.reads(), 2u);
    }
    EXPECT_EQ(records, "");
    EXPECT_EQ(readBytes(ownFile()), before);
    // The fault gone, every record is there to take.
    EXPECT_TRUE(takeNodeMessages(ownFile(), records));
    EXPECT_EQ(records, before);
    EXPECT_EQ(readBytes(ownFile()), "");
}

TEST_F(NodeMsgRead, ReaderAnswersNothingAndKeepsTheRecordsForTheNextLook) {
    // More than one piece of the taken file: the first piece is answered before the
    // second is read, and a fault there keeps the rest for a later look.
    constexpr int count = 4000;
    plantMany(count);
    const std::string taken = msgTakeFor(ownFile(), msgRecordSize).takenPath;
    {
        ReadFaults faults(taken, {EIO});
        readNodeMessages();
        EXPECT_EQ(faults.reads(), 1u);
    }
    EXPECT_TRUE(seen.empty());
    {
        ReadFaults faults(taken, {0, EIO});
        readNodeMessages();
        const size_t firstPiece = seen.size();
        EXPECT_GT(firstPiece, 0u);
        EXPECT_LT(firstPiece, size_t(count));
        readNodeMessages();
        EXPECT_EQ(faults.reads(), 2u);
        EXPECT_EQ(seen.size(), firstPiece);
    }
    while (ownTakePending() && seen.size() < size_t(count))
        readNodeMessages();
    ASSERT_EQ(seen.size(), size_t(count));
    for (int i = 0; i < count; i++)
        ASSERT_EQ(seen[size_t(i)], "\x01"
                                   "msg " +
                                       IntToText(i));
    EXPECT_EQ(readBytes(ownFile()), "");
}

// Two writers that overwrote each other leave a piece of a record: only that record
// is lost, the 999 behind and before it are answered, and the loss is logged.
TEST_F(NodeMsgRead, AMisalignedFileLosesOnlyTheDamagedRecord) {
    std::string bytes;
    for (int i = 0; i < 1000; i++) {
        const std::string r =
            recordBytes(message(1, "Ann", "msg " + IntToText(i)), encodeMsgRecord);
        bytes += i == 500 ? r.substr(0, 100) : r;
    }
    writeBytes(ownFile(), bytes);
    for (int i = 0; i < 10 && (i == 0 || ownTakePending()); i++)
        readNodeMessages();
    ASSERT_EQ(seen.size(), 999u);
    EXPECT_EQ(seen[499], "\x01"
                         "msg 499");
    EXPECT_EQ(seen[500], "\x01"
                         "msg 501");
    EXPECT_EQ(seen.back(), "\x01"
                           "msg 999");
    size_t dropped = 0;
    for (const std::string& l : logLines())
        dropped += l.find("Dropped 1 nodemessage record of") != std::string::npos;
    EXPECT_EQ(dropped, 1u);
}

// True once "WAIT!" shows anywhere on the screen within `ms`.
bool waitShows(int ms) {
    return eventually(
        [] {
        ScreenLock lk(screenMutex());
        for (int row = 1; row <= 25; row++)
            if (screenRowText(row).find("WAIT!") != std::string::npos)
                return true;
        return false;
        },
        ms);
}

// Another program's lock on the file is waited for as every data file's is, and is
// no fault to log: once it goes, the records are answered, each once.
TEST_F(NodeMsgRead, ALockAnotherProgramHoldsIsWaitedForWithWait) {
    plantMany(3);
    ChildLock lock(ownFile());
    ASSERT_TRUE(lock.held());
    std::thread reader([] { readNodeMessages(); });
    EXPECT_TRUE(waitShows(3000));
    lock.release();
    reader.join();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back(), "\x01"
                           "msg 2");
    EXPECT_EQ(readBytes(dir / "kx.log").find("Can't"), std::string::npos)
        << readBytes(dir / "kx.log");
    readNodeMessages();
    EXPECT_EQ(seen.size(), 3u);
}

// A look that comes at a writer's notice often finds the writer's lock still on the
// file for the moment of its append: that is no other program's lock to wait for
// with "WAIT!" (100 ms a try), and the records are answered at once.
TEST_F(NodeMsgRead, AWritersMomentaryLockIsNoWaitForTheLook) {
    dataFileSetWaitNoticeMs(0);
    for (int lockedOpens : {1, 3, 10}) {
        seen.clear();
        plantMany(2);
        const std::string taken = msgTakeFor(ownFile(), msgRecordSize).takenPath;
        int opens = 0;
        filesSetFaultHook([&](const std::string& path, bool create) {
            if (create || path != taken)
                return FileError::None;
            return ++opens <= lockedOpens ? FileError::Locked : FileError::None;
        });
        readNodeMessages();
        filesSetFaultHook({});
        EXPECT_EQ(seen.size(), 2u) << lockedOpens;
        for (const std::string& l : logLines())
            EXPECT_EQ(l.find("Still waiting"), std::string::npos) << lockedOpens << ": " << l;
        readLateNodeMessages();
        readNodeMessages();
        EXPECT_EQ(seen.size(), 2u) << lockedOpens << ": answered once";
    }
    dataFileSetWaitNoticeMs(30000);
}

}  // namespace
