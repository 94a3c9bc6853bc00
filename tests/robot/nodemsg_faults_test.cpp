// The nodemessage files when writers or the file system fail: partial records that
// nobody finishes, appends cut short, files that cannot be emptied, and writers
// that race to make a missing file.
#include "robot/nodemsg.h"
#include "robot/nodemsgread.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "bbbs/controlmsg.h"
#include "bbbs/msgtake.h"
#include "robot/nodeboard.h"
#include "robot/state.h"
#include "support/writefault.h"

namespace {

using Texts = std::vector<std::string>;

class NodeMsgFaults : public NodeBoard {
protected:
    std::unique_ptr<WriteFaults> sealed;

    void SetUp() override {
        NodeBoard::SetUp();
        writeNodes({{1, "Ann", "Ann Lee"},
                    {2, "Bob", "Bob Day", 0},
                    {3, "Cy", "Cy Wu"},
                    {4, "Kestrix", "Kestrix Robot"},
                    {5, "Dee", "Dee Fox"}});
    }

    void TearDown() override {
        filesSetFaultHook({});
        msgTakeSetRenameFault(0);
        sealed.reset();
        NodeBoard::TearDown();
    }

    std::string ownFile() const { return msgFile(cfg.robotNode); }

    size_t logCount(const std::string& line) const {
        std::vector<std::string> lines = logLines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    // Makes the robot's file hold `bytes` and refuse to be cut (F_SEAL_SHRINK) or
    // written (F_SEAL_WRITE), as a file sealed against them refuses.
    void sealedOwnFile(const std::string& bytes, int seals) {
        writeBytes(ownFile(), bytes);
        sealed = std::make_unique<WriteFaults>(ownFile(), seals & F_SEAL_WRITE ? EPERM : 0,
                                               seals & F_SEAL_SHRINK ? EPERM : 0);
    }

    // The file is an ordinary one again, with the same bytes.
    void unsealOwnFile() { sealed.reset(); }
};

std::string recordBytes(const std::vector<MsgRecord>& records) {
    std::string out;
    for (const MsgRecord& r : records)
        out += recordBytes(r, encodeMsgRecord);
    return out;
}

std::string droppedLine(const std::string& file, int count) {
    return "10:30 *** Dropped " + IntToText(count) + " nodemessage record" +
           (count == 1 ? "" : "s") + " of \"" + file +
           "\": no node on line sent them, or they are no whole record ***";
}

// A writer that has opened the robot's file and will write into it later.
struct OpenWriter {
    int fd;
    explicit OpenWriter(const std::string& path) : fd(::open(path.c_str(), O_WRONLY | O_APPEND)) {}
    ~OpenWriter() { ::close(fd); }
    void write(const std::string& bytes) const {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
};

TEST_F(NodeMsgFaults, APieceOfARecordNobodyFinishesIsDroppedOnceAndTheRestRead) {
    const std::string fragment =
        recordBytes(message(1, "Ann", "never finished"), encodeMsgRecord).substr(0, 100);
    plant({message(1, "Ann", "first")}, fragment);
    readNodeMessages();
    EXPECT_EQ(seen, Texts{"\x01"
                          "first"});
    EXPECT_EQ(readBytes(ownFile()), "") << "the piece waits apart from the file";

    ASSERT_TRUE(appendNodeMessage(ownFile(), message(3, "Cy", "second")));
    ASSERT_TRUE(appendNodeMessage(ownFile(), message(5, "Dee", "third")));
    readNodeMessages();
    EXPECT_EQ(seen, (Texts{"\x01"
                           "first",
                           "\x03"
                           "second",
                           "\x05"
                           "third"}));
    EXPECT_EQ(readBytes(ownFile()), "");
    EXPECT_EQ(logCount(droppedLine(ownFile(), 1)), 1u);

    ASSERT_TRUE(appendNodeMessage(ownFile(), message(1, "Ann", "fourth")));
    readNodeMessages();
    EXPECT_EQ(seen.back(), "\x01"
                           "fourth");
    EXPECT_EQ(logCount(droppedLine(ownFile(), 1)), 1u);
}

TEST_F(NodeMsgFaults, APieceOfARecordItsWriterFinishesBeforeTheNextLookIsRead) {
    const std::string record = recordBytes(message(1, "Ann", "slow writer"), encodeMsgRecord);
    plant({});
    OpenWriter w(ownFile());
    w.write(record.substr(0, 100));
    readNodeMessages();
    EXPECT_TRUE(seen.empty());
    w.write(record.substr(100));
    readNodeMessages();
    EXPECT_EQ(seen, Texts{"\x01"
                          "slow writer"});
    std::vector<std::string> log = logLines();
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& l) { return l.find("Dropped") != std::string::npos; }),
        0);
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
    EXPECT_EQ(seen, (Texts{"\x01"
                           "first",
                           "\x05"
                           "next"}));
}

struct UnemptiableCase {
    const char* name;
    std::string tail;  // a partial record behind the whole ones
    int seals;
};

// A node directory the robot may not write: the file is taken in place, and one
// that cannot be cut (here an in-memory file sealed against it) keeps its records
// unanswered until it can be.
TEST_F(NodeMsgFaults, AFileThatCanBeNeitherRenamedNorCutKeepsItsRecordsForTheNextLook) {
    const std::string fragment =
        recordBytes(message(5, "Dee", "later"), encodeMsgRecord).substr(0, 120);
    const UnemptiableCase cases[] = {{"whole records only", "", F_SEAL_SHRINK},
                                     {"with a partial record", fragment, F_SEAL_SHRINK},
                                     {"nor written", fragment, F_SEAL_SHRINK | F_SEAL_WRITE}};
    msgTakeSetRenameFault(EACCES);
    for (const UnemptiableCase& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        const std::string bytes =
            recordBytes({message(1, "Ann", "one"), message(3, "Cy", "two")}) + c.tail;
        sealedOwnFile(bytes, c.seals);
        readNodeMessages();
        readNodeMessages();
        EXPECT_TRUE(seen.empty()) << "nothing is answered while the records stay in the file";
        EXPECT_EQ(readBytes(ownFile()), bytes) << "the file is as it was";
        EXPECT_FALSE(receivingStopped);

        unsealOwnFile();
        readNodeMessages();
        readNodeMessages();
        EXPECT_EQ(seen, (Texts{"\x01"
                               "one",
                               "\x03"
                               "two"}))
            << "answered once";
        EXPECT_EQ(readBytes(ownFile()), c.tail);
        std::remove(ownFile().c_str());
    }
    msgTakeSetRenameFault(0);
    EXPECT_EQ(logCount("10:30 *** Can't empty \"" + ownFile() +
                       "\": its nodemessages wait for the next look ***"),
              3u)
        << "one line for each time the fault begins";
    EXPECT_EQ(logCount("10:30 *** Can't rename \"" + ownFile() +
                       "\": it is read in place, which writers that take no lock can race ***"),
              1u);
}

// A writer slower than the grace interval added a record to the file taken at the
// last look. The next look hands it out first, then takes the node's file away and
// cannot read that at once (a writer holds it locked just then): the late record is
// out of every file by then and is read all the same, with the others once the lock
// is gone. A stop while the lock is held puts it back for the next start.
TEST_F(NodeMsgFaults, ALateRecordIsReadWhenTheFileTakenAfterItCannotBeReadYet) {
    const std::string taken = dir / (".kx-taken." + IntToText(cfg.robotNode));
    struct Case {
        const char* name;
        bool stop;
        Texts read, later;
    } cases[] = {
        {"the lock goes",
         false,
         {"\x03"
          "late",
          "\x05"
          "next"},
         {}},
        {"a stop meanwhile",
         true,
         {},
         {"\x03"
          "late",
          "\x05"
          "next"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        plant({message(1, "Ann", "first")});
        readNodeMessages();
        ASSERT_EQ(seen, Texts{"\x01"
                              "first"});
        seen.clear();
        ASSERT_TRUE(appendNodeMessage(taken, message(3, "Cy", "late")));
        ASSERT_TRUE(appendNodeMessage(ownFile(), message(5, "Dee", "next")));
        int takenOpens = 0;
        filesSetFaultHook([&](const std::string& p, bool create) {
            // The stop comes while the writer still holds the file.
            if (create || p != taken || (++takenOpens != 2 && !c.stop))
                return FileError::None;
            if (c.stop)
                quitFlag = true;
            return takenOpens >= 2 ? FileError::Locked : FileError::None;
        });
        readNodeMessages();
        filesSetFaultHook({});
        quitFlag = false;
        EXPECT_EQ(seen, c.read);
        seen.clear();
        readNodeMessages();
        readNodeMessages();
        std::sort(seen.begin(), seen.end());  // what was put back comes after the rest
        EXPECT_EQ(seen, c.later) << "each record read once";
    }
}

// A writer that finds no file makes one; another writer may have made it and
// appended its record a moment before (here: between the failed open and the create).
TEST_F(NodeMsgFaults, AppendToAFileARacingWriterMadeKeepsTheOtherRecord) {
    const std::string path = msgFile(3);
    const std::string other = recordBytes(message(1, "Ann", "racing"), encodeMsgRecord);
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
    // A file that takes no record: a disk that is full.
    WriteFaults full(msgFile(5), ENOSPC, 0);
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
    EXPECT_EQ(seen, Texts{"\x03"
                          "named"});
}

}  // namespace
