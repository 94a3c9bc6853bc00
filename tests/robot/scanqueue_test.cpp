/*
 * Checks the queue of uploads waiting for their scan and the file that carries it from one run to
 * the next. encodeScanQueue and decodeScanQueue turn the uploads into tab-separated lines under a
 * heading and back. loadScanQueue fills the queue from that file or sets a damaged one aside, and
 * queueUpload adds an upload and writes the file again. The queue belongs to the whole process, so
 * the fixture resets it before and after each test.
 */
#include <gtest/gtest.h>

#include "platform/dirtree.h"
#include "robot/scanboard.h"
#include "robot/scanqueue.h"

namespace {

class ScanQueue : public ScanBoard {
protected:
    void SetUp() override {
        ScanBoard::SetUp();
        resetScanQueue();
    }
    void TearDown() override {
        resetScanQueue();
        ScanBoard::TearDown();
    }
};

UploadNotice notice(int node, const std::string& name, const std::string& uploader,
                    const std::string& nick) {
    UploadNotice u;
    u.node = node;
    u.name = name;
    u.uploader = uploader;
    u.nick = nick;
    return u;
}

}  // namespace

TEST_F(ScanQueue, TheFileHoldsEveryUploadInArrivalOrder) {
    // A tab inside a field would split it, so MARY\tJONES is written with a blank and the line
    // keeps its four fields. An empty nick leaves the line ending in a tab.
    const std::vector<UploadNotice> all = {notice(3, "b file.zip", "JOHN SMITH", "John"),
                                           notice(12, "a.txt", "MARY\tJONES", "")};
    const std::string text = encodeScanQueue(all);
    EXPECT_EQ(text, "ambroscan 1\n3\tb file.zip\tJOHN SMITH\tJohn\n12\ta.txt\tMARY JONES\t\n");
    const auto back = decodeScanQueue(text);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].name, "b file.zip");
    EXPECT_EQ((*back)[1].node, 12);
    EXPECT_EQ((*back)[1].uploader, "MARY JONES");
    // The heading alone is a valid, empty queue; a file of no bytes counts as damaged.
    EXPECT_TRUE(decodeScanQueue("ambroscan 1\n").has_value());
}

TEST_F(ScanQueue, ADamagedFileIsSetAsideAndNothingIsQueued) {
    // One bad line spoils the whole file: a field too few or too many, node 0, a node that is no
    // number, or a name with a path in it.
    const char* damaged[] = {
        "",
        "ambroscan 2\n",
        "ambroscan 1\n3\ta.txt\tJOHN\n",
        "ambroscan 1\n0\ta.txt\tJOHN\tJohn\n",
        "ambroscan 1\nx3\ta.txt\tJOHN\tJohn\n",
        "ambroscan 1\n3\t../etc/passwd\tJOHN\tJohn\n",
        "ambroscan 1\n3\ta.txt\tJOHN\tJohn\textra\n",
        "\x89PNG garbage",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodeScanQueue(text).has_value());
        writeBytes(scanQueuePath(), text);
        loadScanQueue();
        EXPECT_EQ(scanQueueLength(), 0u);
        EXPECT_EQ(pathKind(scanQueuePath()), PathKind::Missing);
        // The bytes are kept as they were, and each round's .bad file takes the place of the one
        // before.
        EXPECT_EQ(readBytes(scanQueuePath() + ".bad"), text);
    }
    EXPECT_NE(log().find("is damaged; set aside as \"" + scanQueuePath() + ".bad\""),
              std::string::npos)
        << log();
}

TEST_F(ScanQueue, WhatALastRunLeftIsTakenUpAndQueuingWritesTheFile) {
    writeBytes(scanQueuePath(), encodeScanQueue({notice(3, "a.txt", "JOHN SMITH", "John")}));
    loadScanQueue();
    EXPECT_EQ(scanQueueLength(), 1u);
    EXPECT_NE(log().find("1 upload(s) left queued by the last run will be scanned."),
              std::string::npos);
    // queueUpload is given just a node and a file name; the uploader checked below comes from this
    // entry for node 3.
    writeNodes({{3, "John", "JOHN SMITH"}});
    writeBytes(dir / "up/b.txt", "x");
    queueUpload(3, "b.txt");
    EXPECT_EQ(scanQueueLength(), 2u);
    const auto back = decodeScanQueue(readBytes(scanQueuePath()));
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[1].name, "b.txt");
    EXPECT_EQ((*back)[1].uploader, "JOHN SMITH");
    // Not there: answered at once, never queued.
    queueUpload(3, "ghost.txt");
    EXPECT_EQ(scanQueueLength(), 2u);
}
