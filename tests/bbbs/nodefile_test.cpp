/*
 * Runs the node file's readers and its filler on a real temporary file. Each test writes the
 * starting bytes, opens one shared handle on them, and then checks what is read through it or what
 * the file holds afterwards.
 */
#include "bbbs/nodefile.h"

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "support/records.h"

namespace {

class NodeFile : public testing::Test {
protected:
    TempDir dir;
    std::string path = dir / "bbbsnode";
    FileHandle h;

    void open(const std::string& bytes) {
        writeBytes(path, bytes);
        ASSERT_EQ(fileOpen(path, true, h), FileError::None);
    }
};

TEST_F(NodeFile, APartialRecordAtTheEndIsNeverRead) {
    // 58 + 30 = 88 bytes make one whole record, so index 1 is refused although some of its bytes
    // exist.
    open(literalNodeRecord + literalNodeRecord.substr(0, 30));
    EXPECT_EQ(wholeNodeRecords(h), 1);
    NodeRecord r;
    EXPECT_TRUE(readNodeRecordAt(h, 0, r));
    EXPECT_EQ(r.speed, 33600);
    EXPECT_FALSE(readNodeRecordAt(h, 1, r));
    EXPECT_FALSE(readNodeRecordAt(h, -1, r));
    std::vector<NodeRecord> all;
    ASSERT_TRUE(readNodeRecords(h, all));
    EXPECT_EQ(all.size(), 1u);
}

TEST_F(NodeFile, MissingRecordsAreFilledInPlaceOverAPartialOneAndTheOwnNodeIsLeftOut) {
    open(literalNodeRecord + std::string(20, 'x'));
    const NodeRecord fill = defaultNodeRecord(0x0A1E, 1000);
    // Filling starts at index 1, over the 20 stray bytes, and goes on to four records. Node 3 is
    // the own node; nodes count from 1, so its record is index 2 and stays zero.
    ASSERT_TRUE(fillMissingNodeRecords(h, wholeNodeRecords(h), 4, fill, 3));
    std::string bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 4u * nodeRecordSize);
    EXPECT_EQ(bytes.substr(0, nodeRecordSize), literalNodeRecord);
    EXPECT_EQ(bytes.substr(nodeRecordSize, nodeRecordSize), recordBytes(fill, encodeNodeRecord));
    EXPECT_EQ(bytes.substr(2 * nodeRecordSize, nodeRecordSize), std::string(nodeRecordSize, '\0'));
    EXPECT_EQ(bytes.substr(3 * nodeRecordSize), recordBytes(fill, encodeNodeRecord));
}

TEST_F(NodeFile, AFileLongEnoughIsLeftAsItIs) {
    open(literalNodeRecord + literalNodeRecord);
    ASSERT_TRUE(fillMissingNodeRecords(h, wholeNodeRecords(h), 2, defaultNodeRecord(1, 2)));
    EXPECT_EQ(readBytes(path), literalNodeRecord + literalNodeRecord);
}

}  // namespace
