// The nodemessage files when writers or the file system fail: partial records that
// nobody finishes, appends cut short, files that cannot be emptied, and writers
// that race to make a missing file.
#include "robot/nodemsg.h"

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "bbbs/controlmsg.h"
#include "robot/nodeboard.h"

namespace {

using Texts = std::vector<std::string>;

class NodeMsgFaults : public NodeBoard {
protected:
    int memfd = -1;

    void SetUp() override {
        NodeBoard::SetUp();
        writeNodes({{1, "Ann", "Ann Lee"}, {2, "Bob", "Bob Day", 0}, {3, "Cy", "Cy Wu"},
                    {4, "Kestrix", "Kestrix Robot"}, {5, "Dee", "Dee Fox"}});
    }

    void TearDown() override {
        filesSetFaultHook({});
        if (memfd >= 0)
            close(memfd);
        NodeBoard::TearDown();
    }

    std::string ownFile() const { return msgFile(cfg.robotNode); }

    size_t logCount(const std::string& line) const {
        std::vector<std::string> lines = logLines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    // Makes the robot's file an in-memory file holding `bytes` with the given seals,
    // so that the file system refuses to cut it (F_SEAL_SHRINK) or to write it
    // (F_SEAL_WRITE).
    void sealedOwnFile(const std::string& bytes, int seals) {
        memfd = memfd_create("bbbsmsg", MFD_ALLOW_SEALING);
        ASSERT_GE(memfd, 0);
        ASSERT_EQ(write(memfd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(fcntl(memfd, F_ADD_SEALS, seals), 0);
        std::remove(ownFile().c_str());
        ASSERT_EQ(symlink(("/proc/self/fd/" + IntToText(memfd)).c_str(), ownFile().c_str()), 0);
    }

    // Puts an ordinary file with the same bytes in the sealed file's place.
    void unsealOwnFile() {
        std::string bytes = readBytes(ownFile());
        ASSERT_EQ(unlink(ownFile().c_str()), 0);
        writeBytes(ownFile(), bytes);
    }
};

std::string recordBytes(const std::vector<MsgRecord>& records) {
    std::string out;
    for (const MsgRecord& r : records)
        out += encodeMsgRecord(r);
    return out;
}

const std::string droppedLine = "10:30 *** Dropped a broken nodemessage record ***";

TEST_F(NodeMsgFaults, FragmentWithWholeRecordsBehindItIsDroppedAndTheRestRead) {
    const std::string fragment = encodeMsgRecord(message(1, "Ann", "never finished")).substr(0, 100);
    plant({message(1, "Ann", "first")}, fragment);
    readNodeMessages();
    EXPECT_EQ(seen, Texts{"\x01" "first"});
    ASSERT_EQ(readBytes(ownFile()), fragment);

    // Writers that lock append whole records behind the fragment.
    ASSERT_TRUE(appendNodeMessage(ownFile(), message(3, "Cy", "second")));
    ASSERT_TRUE(appendNodeMessage(ownFile(), message(5, "Dee", "third")));
    readNodeMessages();
    EXPECT_EQ(seen, (Texts{"\x01" "first", "\x03" "second", "\x05" "third"}));
    EXPECT_EQ(readBytes(ownFile()), "");
    EXPECT_EQ(logCount(droppedLine), 1u);

    ASSERT_TRUE(appendNodeMessage(ownFile(), message(1, "Ann", "fourth")));
    readNodeMessages();
    EXPECT_EQ(seen.back(), "\x01" "fourth");
    EXPECT_EQ(logCount(droppedLine), 1u);
}

TEST_F(NodeMsgFaults, FragmentThatStaysAsItIsIsDroppedAtTheFourthLook) {
    const std::string fragment = encodeMsgRecord(message(3, "Cy", "stuck")).substr(0, 200);
    plant({}, fragment);
    for (int look = 1; look <= 3; look++) {
        readNodeMessages();
        EXPECT_EQ(readBytes(ownFile()), fragment) << "look " << look;
    }
    EXPECT_EQ(logCount(droppedLine), 0u);
    readNodeMessages();
    EXPECT_EQ(readBytes(ownFile()), "");
    EXPECT_EQ(logCount(droppedLine), 1u);
    EXPECT_TRUE(seen.empty());

    ASSERT_TRUE(appendNodeMessage(ownFile(), message(3, "Cy", "heard")));
    readNodeMessages();
    EXPECT_EQ(seen, Texts{"\x03" "heard"});
}

TEST_F(NodeMsgFaults, FragmentThatGrowsIsKeptUntilItsWriterFinishesIt) {
    const std::string record = encodeMsgRecord(message(1, "Ann", "slow writer"));
    plant({}, record.substr(0, 100));
    for (size_t written : {size_t(150), size_t(200), size_t(250), size_t(300)}) {
        writeBytes(ownFile(), record.substr(0, written));
        readNodeMessages();
        EXPECT_EQ(readBytes(ownFile()), record.substr(0, written));
    }
    writeBytes(ownFile(), record);
    readNodeMessages();
    EXPECT_EQ(seen, Texts{"\x01" "slow writer"});
    EXPECT_EQ(logCount(droppedLine), 0u);
}

// The file system writes part of the record and then refuses the rest (here: the
// file size limit just past the end of the file).
TEST_F(NodeMsgFaults, AppendCutShortLeavesNoPartOfItsRecord) {
    plant({message(1, "Ann", "first")});
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit low = old;
    low.rlim_cur = msgRecordSize + 100;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    bool appended = appendNodeMessage(ownFile(), message(3, "Cy", "cut short"));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(appended);
    EXPECT_EQ(fileSize(ownFile()), msgRecordSize);
    ASSERT_TRUE(appendNodeMessage(ownFile(), message(5, "Dee", "next")));
    readNodeMessages();
    EXPECT_EQ(seen, (Texts{"\x01" "first", "\x05" "next"}));
}

struct UnemptiableCase {
    const char* name;
    std::string tail;  // a partial record behind the whole ones
};

TEST_F(NodeMsgFaults, FileThatCannotBeCutKeepsItsRecordsForTheNextLook) {
    const std::string fragment = encodeMsgRecord(message(5, "Dee", "later")).substr(0, 120);
    const UnemptiableCase cases[] = {{"whole records only", ""}, {"with a partial record", fragment}};
    for (const UnemptiableCase& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        const std::string bytes = recordBytes({message(1, "Ann", "one"), message(3, "Cy", "two")}) + c.tail;
        sealedOwnFile(bytes, F_SEAL_SHRINK);
        readNodeMessages();
        readNodeMessages();
        EXPECT_TRUE(seen.empty()) << "nothing is answered while the records stay in the file";
        EXPECT_EQ(readBytes(ownFile()), bytes) << "the file is as it was";
        EXPECT_FALSE(receivingStopped);

        unsealOwnFile();
        readNodeMessages();
        readNodeMessages();
        EXPECT_EQ(seen, (Texts{"\x01" "one", "\x03" "two"}));
        EXPECT_EQ(readBytes(ownFile()), c.tail);
        close(memfd);
        memfd = -1;
        std::remove(ownFile().c_str());
    }
    EXPECT_EQ(logCount("10:30 *** Can't empty \"" + ownFile() +
                       "\": its nodemessages wait for the next look ***"),
              2u)
        << "one line for each time the fault begins";
}

TEST_F(NodeMsgFaults, FileThatCanBeNeitherEmptiedNorPutBackEndsTheReading) {
    const std::string fragment = encodeMsgRecord(message(5, "Dee", "later")).substr(0, 120);
    const std::string bytes = recordBytes({message(1, "Ann", "one"), message(3, "Cy", "two")}) + fragment;
    sealedOwnFile(bytes, F_SEAL_WRITE | F_SEAL_SHRINK);
    readNodeMessages();
    EXPECT_EQ(seen, (Texts{"\x01" "one", "\x03" "two"})) << "answered once";
    EXPECT_TRUE(receivingStopped);
    readNodeMessages();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(logCount("10:30 *** Can't empty or repair \"" + ownFile() +
                       "\": no more nodemessages are read ***"),
              1u);
}

// A writer that finds no file makes one; another writer may have made it and
// appended its record a moment before (here: between the failed open and the create).
TEST_F(NodeMsgFaults, AppendToAFileARacingWriterMadeKeepsTheOtherRecord) {
    const std::string path = msgFile(3);
    const std::string other = encodeMsgRecord(message(1, "Ann", "racing"));
    bool raced = false;
    filesSetFaultHook([&](const std::string& p, bool create) {
        if (create && p == path && !raced) {
            raced = true;
            writeBytes(path, other);
        }
        return FileError::None;
    });
    EXPECT_TRUE(appendNodeMessage(path, message(4, "Kestrix", "mine")));
    filesSetFaultHook({});
    EXPECT_TRUE(raced);
    std::vector<MsgRecord> got = messagesOf(3);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "racing");
    EXPECT_EQ(got[1].text, "mine");
}

TEST_F(NodeMsgFaults, SendCountsTheRecordsWritten) {
    EXPECT_EQ(sendNodeMessage(0, "to all"), 3);  // nodes 1, 3 and 5
    EXPECT_EQ(sendNodeMessage(3, "to Cy"), 1);
    EXPECT_EQ(sendNodeMessage(2, "logged off"), 0);
    EXPECT_EQ(sendNodeMessage(9, "no such node"), 0);
    EXPECT_EQ(sendNodeMessage(4, "the local screen"), 1);
    // A file that takes no record: the device that is always full.
    std::remove(msgFile(5).c_str());
    ASSERT_EQ(symlink("/dev/full", msgFile(5).c_str()), 0);
    EXPECT_EQ(sendNodeMessage(5, "disk full"), 0);
    EXPECT_EQ(sendNodeMessage(0, "to all again"), 2);
    EXPECT_EQ(messagesOf(1).size(), 2u);
    EXPECT_EQ(messagesOf(3).size(), 3u);
}

TEST_F(NodeMsgFaults, AnEmptySenderNameNamesNoNode) {
    // Node 1's caller is on line, but BBBS has no nick for it yet.
    writeNodes({{1, "", "Ann Lee"}, {3, "Cy", "Cy Wu"}, {4, "Kestrix", "Kestrix Robot"}});
    plant({message(1, "", "no name"), message(3, "Cy", "named")});
    readNodeMessages();
    EXPECT_EQ(seen, Texts{"\x03" "named"});
}

} // namespace
