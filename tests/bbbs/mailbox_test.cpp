#include "bbbs/mailbox.h"

#include <gtest/gtest.h>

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

    std::vector<std::string> takeTexts(int refuseAt = -1) {
        std::vector<std::string> texts;
        TakeResult r = takeMessages(path, [&](const MsgRecord& m) {
            if (static_cast<int>(texts.size()) == refuseAt)
                return false;
            texts.push_back(m.text);
            return true;
        }, opener);
        EXPECT_EQ(r, TakeResult::Done);
        return texts;
    }
};

TEST_F(Mailbox, AppendCreatesTheFileAndTakeEmptiesIt) {
    ASSERT_TRUE(appendMessage(path, message(1, "Ann", "one"), opener));
    ASSERT_TRUE(appendMessage(path, message(3, "Cy", "two"), opener));
    EXPECT_EQ(readBytes(path), encodeMsgRecord(message(1, "Ann", "one")) +
                                   encodeMsgRecord(message(3, "Cy", "two")));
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

TEST_F(Mailbox, ARefusedRecordAndEverythingAfterItStayAtTheFront) {
    std::string bytes;
    for (const char* t : {"a", "b", "c"})
        bytes += encodeMsgRecord(message(1, "Ann", t));
    writeBytes(path, bytes + "part");
    EXPECT_EQ(takeTexts(1), std::vector<std::string>{"a"});
    EXPECT_EQ(readBytes(path), bytes.substr(msgRecordSize) + "part");
}

TEST_F(Mailbox, APartialRecordWaitsAndIsDroppedOnceWholeRecordsFollowIt) {
    const std::string part = encodeMsgRecord(message(2, "Bob", "half")).substr(0, 100);
    writeBytes(path, encodeMsgRecord(message(1, "Ann", "whole")) + part);
    EXPECT_EQ(takeTexts(), std::vector<std::string>{"whole"});
    EXPECT_EQ(readBytes(path), part);  // its writer may still finish it
    ASSERT_TRUE(appendMessage(path, message(3, "Cy", "after"), opener));
    EXPECT_EQ(takeTexts(), std::vector<std::string>{"after"});
    EXPECT_EQ(opener.reports, std::vector<std::string>{" `4*** `fDropped a broken nodemessage record `4***"});
    EXPECT_EQ(readBytes(path), "");
}

TEST_F(Mailbox, AFileThatCannotBeOpenedIsNotTaken) {
    const std::string missing = dir / "no/such/bbbsmsg.1";
    std::string records = "old";
    EXPECT_FALSE(takeAllMessages(missing, records, opener));
    EXPECT_EQ(records, "");
    EXPECT_FALSE(appendMessage(missing, message(1, "Ann", "x"), opener));
    EXPECT_EQ(opener.failedOpens, (std::vector<std::string>{missing, missing}));
}

} // namespace
