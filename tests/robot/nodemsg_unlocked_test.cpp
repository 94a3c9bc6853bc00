// The robot's own nodemessage file against writers that take no lock, as BBBS's own
// nodes append to it: open, seek to the end, write, close.
#include "robot/nodemsg.h"
#include "robot/nodemsgread.h"

#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "robot/nodeboard.h"

namespace {

using Texts = std::vector<std::string>;

class NodeMsgUnlocked : public NodeBoard {
protected:
    void SetUp() override {
        NodeBoard::SetUp();
        writeNodes({{1, "Ann", "Ann Lee"}, {3, "Cy", "Cy Wu"}, {4, "Kestrix", "Kestrix Robot"}});
    }
    void TearDown() override {
        filesSetFaultHook({});
        NodeBoard::TearDown();
    }
    std::string ownFile() const { return msgFile(cfg.robotNode); }

    // One append as BBBS makes it.
    void appendUnlocked(const MsgRecord& r) const {
        const std::string bytes = recordBytes(r, encodeMsgRecord);
        int fd = ::open(ownFile().c_str(), O_WRONLY | O_CREAT, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_GE(::lseek(fd, 0, SEEK_END), 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
    }
    size_t logLinesWith(const std::string& what) const {
        size_t n = 0;
        for (const std::string& l : logLines())
            n += l.find(what) != std::string::npos;
        return n;
    }
};

// The reader looks up the senders in bbbsnode; a caller's record that arrives just
// then (here: while the reader opens bbbsnode) must wait for the next look, not be
// cut away with the records read.
TEST_F(NodeMsgUnlocked, ARecordWrittenWhileTheSendersAreLookedUpIsReadAtTheNextLook) {
    std::vector<MsgRecord> batch;
    for (int i = 0; i < 50; i++)
        batch.push_back(message(1, "Ann", "msg " + IntToText(i)));
    plant(batch);
    int statusOpens = 0;
    bool written = false;
    filesSetFaultHook([&](const std::string& path, bool) {
        if (path.ends_with("bbbsnode")) {
            statusOpens++;
            if (!written) {
                written = true;
                appendUnlocked(message(3, "Cy", "just then"));
            }
        }
        return FileError::None;
    });
    readNodeMessages();
    EXPECT_EQ(statusOpens, 1) << "one look of bbbsnode for the whole batch";
    ASSERT_EQ(seen.size(), 50u);
    filesSetFaultHook({});
    readNodeMessages();
    ASSERT_EQ(seen.size(), 51u);
    EXPECT_EQ(seen.back(), "\x03"
                           "just then");
    readNodeMessages();
    EXPECT_EQ(seen.size(), 51u) << "answered once";
}

// A writer that opened the file (and found its end) just before the reader took it
// writes into the taken file; the look answers what is there at once, and the late
// read what the writer wrote afterwards.
TEST_F(NodeMsgUnlocked, AWriterThatOpenedTheFileJustBeforeTheLookIsReadByTheLateRead) {
    plant({message(1, "Ann", "first")});
    int fd = ::open(ownFile().c_str(), O_WRONLY);
    ASSERT_GE(::lseek(fd, 0, SEEK_END), 0);
    readNodeMessages();
    EXPECT_EQ(seen, (Texts{"\x01"
                           "first"}));
    const std::string bytes = recordBytes(message(3, "Cy", "second"), encodeMsgRecord);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
    readLateNodeMessages();
    EXPECT_EQ(seen, (Texts{"\x01"
                           "first",
                           "\x03"
                           "second"}));
    readNodeMessages();
    EXPECT_EQ(seen.size(), 2u) << "answered once";
}

TEST_F(NodeMsgUnlocked, DroppedRecordsAreLoggedOnceALookWithTheirFileAndCount) {
    plant({message(1, "Ann", "heard"), message(2, "Ghost", "nobody on node 2"),
           message(1, "", "no name"), message(3, "Cy", "heard too")});
    readNodeMessages();
    EXPECT_EQ(seen, (Texts{"\x01"
                           "heard",
                           "\x03"
                           "heard too"}));
    EXPECT_EQ(logLinesWith("Dropped"), 1u);
    EXPECT_EQ(logLinesWith("*** Dropped 2 nodemessage records of \"" + ownFile() + "\""), 1u);
    plant({message(1, "Ann", "fine")});
    readNodeMessages();
    EXPECT_EQ(logLinesWith("Dropped"), 1u) << "a look that drops nothing says nothing";
}

// A writer that locks (the robot's own appends, bbsim) may have opened the file
// before the reader took it away and get the lock only afterwards: it must write to
// the file the path names now, not into the taken one, which may be gone by then.
TEST_F(NodeMsgUnlocked, AnAppendThatGetsTheLockAfterTheFileWasTakenWritesToTheNewFile) {
    plant({});
    int holder = ::open(ownFile().c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &fl), 0);
    std::thread appender(
        [&] { EXPECT_TRUE(appendNodeMessage(ownFile(), message(3, "Cy", "kept"))); });
    usleep(100 * 1000);  // it has opened the file and waits for the lock
    // Meanwhile the file is taken away and, a look later, removed.
    const std::string away = dir / "taken-away";
    ASSERT_EQ(std::rename(ownFile().c_str(), away.c_str()), 0);
    writeBytes(ownFile(), "");
    ASSERT_EQ(::unlink(away.c_str()), 0);
    ::close(holder);
    appender.join();
    std::vector<MsgRecord> got = messagesOf(cfg.robotNode);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "kept");
}

}  // namespace
