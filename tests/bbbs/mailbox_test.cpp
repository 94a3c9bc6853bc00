#include "bbbs/mailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <set>
#include <thread>
#include <unistd.h>

#include "support/faults.h"
#include "support/fixture.h"
#include "support/opener.h"
#include "support/records.h"

namespace {

class Mailbox : public testing::Test {
protected:
    TempDir dir;
    std::string path = dir / "bbbsmsg.4";
    RecordingOpener opener;
    MailboxTake box = mailboxTakeFor(path);

    std::vector<std::string> takeTexts(int refuseAt = -1) {
        std::vector<std::string> texts;
        TakeResult r = takeMessages(
            box,
            [&](const MsgRecord& m) {
            if (static_cast<int>(texts.size()) == refuseAt)
                return false;
            texts.push_back(m.text);
            return true;
            },
            opener);
        EXPECT_EQ(r, TakeResult::Done);
        return texts;
    }
};

TEST_F(Mailbox, AppendCreatesTheFileAndTakeEmptiesIt) {
    ASSERT_TRUE(appendMessage(path, message(1, "Ann", "one"), opener));
    ASSERT_TRUE(appendMessage(path, message(3, "Cy", "two"), opener));
    EXPECT_EQ(readBytes(path), recordBytes(message(1, "Ann", "one"), encodeMsgRecord) +
                                   recordBytes(message(3, "Cy", "two"), encodeMsgRecord));
    EXPECT_EQ(takeTexts(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(readBytes(path), "");
}

// A disk that takes only part of a record: the part is taken back, so that no
// later record is shifted, and the opener hears why the append failed.
TEST_F(Mailbox, ARecordWrittenOnlyInPartIsTakenBackAndTheFailureSaid) {
    ASSERT_TRUE(appendMessage(path, message(1, "Ann", "one"), opener));
    const std::string before = readBytes(path);
    {
        FileSizeLimit limit(msgRecordSize + 100);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(appendMessage(path, message(3, "Cy", "two"), opener));
    }
    EXPECT_EQ(readBytes(path), before);
    ASSERT_EQ(opener.failedWrites.size(), 1u);
    EXPECT_EQ(opener.failedWrites[0], std::make_pair(path, EFBIG));
    ASSERT_TRUE(appendMessage(path, message(3, "Cy", "three"), opener));
    EXPECT_EQ(takeTexts(), (std::vector<std::string>{"one", "three"}));
}

// A writer that appends with O_APPEND and takes no lock, beside the locked append:
// neither overwrites the other, every record of both lies whole in the file.
TEST_F(Mailbox, ALockedAppendBesideAnUnlockedOAppendWriterLosesNothing) {
    constexpr int each = 3000;
    writeBytes(path, "");
    std::atomic<bool> go{false};
    std::thread other([&] {
        while (!go) {
        }
        for (int i = 0; i < each; i++) {
            const std::string r =
                recordBytes(message(2, "Bob", "o" + std::to_string(i)), encodeMsgRecord);
            int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
            ASSERT_EQ(::write(fd, r.data(), r.size()), ssize_t(r.size()));
            ::close(fd);
        }
    });
    go = true;
    for (int i = 0; i < each; i++)
        ASSERT_TRUE(appendMessage(path, message(1, "Ann", "l" + std::to_string(i)), opener));
    other.join();
    const std::string bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), size_t(2 * each * msgRecordSize));
    std::set<std::string> texts;
    for (const MsgRecord& r : decodeMsgRecords(bytes))
        texts.insert(r.text);
    EXPECT_EQ(texts.size(), size_t(2 * each));
}

TEST_F(Mailbox, ARefusedRecordAndEverythingAfterItStayAtTheFront) {
    std::string bytes;
    for (const char* t : {"a", "b", "c"})
        bytes += recordBytes(message(1, "Ann", t), encodeMsgRecord);
    writeBytes(path, bytes + "part");
    EXPECT_EQ(takeTexts(1), std::vector<std::string>{"a"});
    EXPECT_EQ(readBytes(path), bytes.substr(msgRecordSize) + "part");
}

TEST_F(Mailbox, APartialRecordWaitsAndIsDroppedOnceWholeRecordsFollowIt) {
    const std::string part = recordBytes(message(2, "Bob", "half"), encodeMsgRecord).substr(0, 100);
    writeBytes(path, recordBytes(message(1, "Ann", "whole"), encodeMsgRecord) + part);
    EXPECT_EQ(takeTexts(), std::vector<std::string>{"whole"});
    EXPECT_EQ(readBytes(path), part);  // its writer may still finish it
    ASSERT_TRUE(appendMessage(path, message(3, "Cy", "after"), opener));
    EXPECT_EQ(takeTexts(), std::vector<std::string>{"after"});
    EXPECT_EQ(opener.reports,
              std::vector<std::string>{" `4*** `fDropped a broken nodemessage record `4***"});
    EXPECT_EQ(readBytes(path), "");
}

TEST_F(Mailbox, AFileThatCannotBeOpenedIsNotTaken) {
    const std::string missing = dir / "no/such/bbbsmsg.1";
    std::string records = "old";
    MailboxTake missingBox = mailboxTakeFor(missing);
    EXPECT_FALSE(takeAllMessages(missingBox, records, opener));
    EXPECT_EQ(records, "");
    EXPECT_FALSE(appendMessage(missing, message(1, "Ann", "x"), opener));
    EXPECT_EQ(opener.failedOpens, (std::vector<std::string>{missing, missing}));
}

// Appends in a directory held for a batch: the same bytes as the path's append, a
// missing file made, a fault reported under the file's whole path.
class MailboxInDir : public Mailbox {
protected:
    DirHandle held;
    void SetUp() override { ASSERT_EQ(dirOpen(dir.path(), held), FileError::None); }
    void TearDown() override { filesSetFaultHook({}); }

    bool append(const MsgRecord& m) {
        uint8_t bytes[msgRecordSize];
        encodeMsgRecord(m, bytes);
        return appendMessageIn(held, "bbbsmsg.4", bytes, opener);
    }
};

TEST_F(MailboxInDir, AppendsWhatThePathsAppendWritesAndMakesAMissingFile) {
    ASSERT_TRUE(append(message(1, "Ann", "one")));  // the file does not exist yet
    ASSERT_TRUE(appendMessage(path, message(2, "Bob", "two"), opener));
    ASSERT_TRUE(append(message(3, "Cy", "three")));
    EXPECT_EQ(readBytes(path), recordBytes(message(1, "Ann", "one"), encodeMsgRecord) +
                                   recordBytes(message(2, "Bob", "two"), encodeMsgRecord) +
                                   recordBytes(message(3, "Cy", "three"), encodeMsgRecord));
    EXPECT_TRUE(opener.failedOpens.empty());
}

TEST_F(MailboxInDir, AFaultIsReportedWithTheWholePath) {
    writeBytes(path, "");
    filesSetFaultHook([&](const std::string& p, bool) {
        return p == path ? FileError::IoError : FileError::None;
    });
    EXPECT_FALSE(append(message(1, "Ann", "lost")));
    EXPECT_EQ(opener.failedOpens, std::vector<std::string>{path});
    filesSetFaultHook({});
    EXPECT_EQ(readBytes(path), "");
}

// The batch's own append cuts off a part written and says why, as the path's does.
TEST_F(MailboxInDir, ARecordWrittenOnlyInPartIsTakenBackAndTheFailureSaid) {
    ASSERT_TRUE(append(message(1, "Ann", "one")));
    const std::string before = readBytes(path);
    {
        FileSizeLimit limit(msgRecordSize + 100);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(append(message(3, "Cy", "two")));
    }
    EXPECT_EQ(readBytes(path), before);
    ASSERT_EQ(opener.failedWrites.size(), 1u);
    EXPECT_EQ(opener.failedWrites[0], std::make_pair(path, EFBIG));
}

// Another writer holds the lock; meanwhile the reader takes the file away and a
// new one takes its name. The append waits, then writes to the new file.
TEST_F(MailboxInDir, AnAppendThatWaitsForTheLockWritesToTheFileTheNameNamesThen) {
    writeBytes(path, "");
    FileHandle holder;
    ASSERT_EQ(fileOpen(path, true, holder), FileError::None);
    ASSERT_TRUE(holder.lockWrite(false));
    std::atomic<bool> done{false};
    std::thread appender([&] {
        EXPECT_TRUE(append(message(3, "Cy", "kept")));
        done = true;
    });
    usleep(50 * 1000);
    EXPECT_FALSE(done) << "the append must wait for the lock";
    const std::string away = dir / "taken-away";
    ASSERT_EQ(std::rename(path.c_str(), away.c_str()), 0);
    writeBytes(path, "");
    holder.close();
    appender.join();
    EXPECT_EQ(readBytes(path), recordBytes(message(3, "Cy", "kept"), encodeMsgRecord));
    EXPECT_EQ(readBytes(away), "");
}

}  // namespace
