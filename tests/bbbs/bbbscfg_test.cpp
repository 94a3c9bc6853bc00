/*
 * Checks the readers of the tagged configuration files against small files written into a
 * temporary directory. An item is a tag of two bytes, low byte first, a length byte and the value.
 * The tests go from the main file's values and ratio tables to the node files and the node's log
 * path, and look at what a missing or damaged file reports. The opener records failed opens and
 * messages, so a test can also show that nothing was said.
 */
#include "bbbs/bbbscfg.h"

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "support/opener.h"
#include "support/records.h"

using namespace std::string_literals;

namespace {

// The two methods bear the names of the functions they call, so the leading `::` is needed to
// reach the global ones. `dir` is declared before `paths`, which is initialised from it.
class BbbsCfgTest : public testing::Test {
protected:
    TempDir dir;
    BbbsValues bbbs;
    BbbsPaths paths{dir.path(), {}, {}};
    RecordingOpener opener;

    int ReadBbbsConfig(TaggedResult* detail = nullptr) {
        return ::ReadBbbsConfig(dir.path(), bbbs, detail);
    }
    std::string ReadNodeLogPath(int node) { return ::ReadNodeLogPath(paths, node, opener); }
};

TEST_F(BbbsCfgTest, ReadsTheListedValuesWithTheOneByteRule) {
    // Tag 11 lies between wanted tags and must be passed over without upsetting the items after
    // it. The two raw items carry their value in a single byte, and all of that byte is the value.
    writeBytes(dir / "bbbscfg4.000",
               item(10, "/bbs/stat/") + item(12, "/bbs/up/") + item(14, "/bbs/node/") +
                   item(278, "/bbs/text/") + item(11, "not ours") +
                   "\x24\x00\x01\x05"s    // node count 5, one byte, no trailing 0x00
                   "\x5d\x00\x01\x01"s    // BRoboCop: flag of length byte 1
                   + item(94, "\x00"s));  // Hippo: off
    ASSERT_EQ(ReadBbbsConfig(), 0);
    EXPECT_EQ(bbbs.bbbsStatDir, "/bbs/stat/");
    EXPECT_EQ(bbbs.bbbsUploadTmpDir, "/bbs/up/");
    EXPECT_EQ(bbbs.bbbsNodeDir, "/bbs/node/");
    EXPECT_EQ(bbbs.bbbsTextDir, "/bbs/text/");
    EXPECT_EQ(bbbs.bbbsNodeCount, 5);
    EXPECT_TRUE(bbbs.bbbsRoboCopNode);
    EXPECT_FALSE(bbbs.bbbsHippoNode);
}

TEST_F(BbbsCfgTest, ValuesOfAnEarlierReadDoNotSurvive) {
    writeBytes(dir / "bbbscfg4.000", item(36, "\x08\x00"s) + item(14, "/a/"));
    ASSERT_EQ(ReadBbbsConfig(), 0);
    ASSERT_EQ(bbbs.bbbsNodeCount, 8);
    // The second file has neither tag 36 nor tag 14, so the 8 and "/a/" of the first read must be
    // gone.
    writeBytes(dir / "bbbscfg4.000", item(10, "/s/"));
    ASSERT_EQ(ReadBbbsConfig(), 0);
    EXPECT_EQ(bbbs.bbbsNodeCount, 0);  // no tag 36: the robot sees no nodes
    EXPECT_EQ(bbbs.bbbsNodeDir, "");
    EXPECT_EQ(bbbs.bbbsStatDir, "/s/");
}

TEST_F(BbbsCfgTest, RatioTablesFillInFileOrderUpTo128) {
    std::string bytes;
    // The high range first: positions follow the file, not the tags.
    for (int tag = 4100; tag <= 4217; tag++)
        bytes += item(tag, std::string(1, static_cast<char>(tag - 4100 + 1)));
    for (int tag = 102; tag <= 117; tag++)
        bytes += item(tag, std::string(1, static_cast<char>(200 + tag - 102)));
    // Tag 118 comes right after the file ratios' 117 and belongs to the byte ratios. The three
    // tags are out of numerical order, and their values must land in file order all the same.
    bytes += item(4017, "\x03"s) + item(118, "\x09\x07"s) + item(3900, "\x04"s);
    writeBytes(dir / "bbbscfg4.000", bytes);
    ASSERT_EQ(ReadBbbsConfig(), 0);

    EXPECT_EQ(bbbs.fileRatioCount, 128);
    EXPECT_EQ(bbbs.bbbsFileRatio[0], 1);
    EXPECT_EQ(bbbs.bbbsFileRatio[117], 118);  // last of the 4100 range
    EXPECT_EQ(bbbs.bbbsFileRatio[118], 200);  // tag 102
    EXPECT_EQ(bbbs.bbbsFileRatio[127], 209);  // tag 111; 112..117 are ignored
    EXPECT_EQ(bbbs.byteRatioCount, 3);
    EXPECT_EQ(bbbs.bbbsByteRatio[0], 3);
    EXPECT_EQ(bbbs.bbbsByteRatio[1], 9);  // the first byte of the value
    EXPECT_EQ(bbbs.bbbsByteRatio[2], 4);
    EXPECT_EQ(bbbs.bbbsByteRatio[3], 0);
}

TEST_F(BbbsCfgTest, MissingAndDamagedFilesGiveErrorCodes) {
    TaggedResult detail;
    EXPECT_NE(ReadBbbsConfig(&detail), 0);
    EXPECT_EQ(detail.error, FileError::NotFound);

    // The second item is cut off. The offset reported is where that item begins, right after the 6
    // bytes of the first, and not where the data ran out.
    writeBytes(dir / "bbbscfg4.000", item(36, "\x04\x00"s) + item(14, "/node/").substr(0, 5));
    EXPECT_EQ(ReadBbbsConfig(&detail), bbbsCfgDamaged);
    EXPECT_EQ(detail.badOffset, 6);
}

TEST_F(BbbsCfgTest, NodeConfigIsNamedByTheNodeInThreeDigitsAtLeast) {
    // The same call fails before the file exists and succeeds after, which proves the name: 7 is
    // filled up to "007", while 1234 keeps its four digits.
    EXPECT_NE(ReadBbbsNodeConfig(paths, 7), 0);
    writeBytes(dir / "bbbscfg4.007", item(8, "/log/7"));
    EXPECT_EQ(ReadBbbsNodeConfig(paths, 7), 0);
    EXPECT_NE(ReadBbbsNodeConfig(paths, 1234), 0);
    // An empty file holds no items and is not damaged.
    writeBytes(dir / "bbbscfg4.1234", "");
    EXPECT_EQ(ReadBbbsNodeConfig(paths, 1234), 0);
    TaggedResult detail;
    writeBytes(dir / "bbbscfg4.012", item(8, "/log/12").substr(0, 4));
    EXPECT_EQ(ReadBbbsNodeConfig(paths, 12, &detail), bbbsCfgDamaged);
    EXPECT_EQ(detail.badOffset, 0);
}

TEST_F(BbbsCfgTest, NodeLogPathIsTheLastTag8Item) {
    // The tag 9 item between the two must not end the search, and the later path replaces the
    // older one.
    writeBytes(dir / "bbbscfg4.007", item(8, "/old/7.log") + item(9, "x") + item(8, "/log/7.log"));
    writeBytes(dir / "bbbscfg4.1234", item(8, "/log/1234.log"));
    // This lookup always drops the last byte, so length byte 1 means an empty path.
    writeBytes(dir / "bbbscfg4.002", "\x08\x00\x01X"s);
    EXPECT_EQ(ReadNodeLogPath(7), "/log/7.log");
    EXPECT_EQ(ReadNodeLogPath(1234), "/log/1234.log");
    EXPECT_EQ(ReadNodeLogPath(2), "");
    EXPECT_TRUE(opener.reports.empty());  // nothing went wrong, nothing was reported
    EXPECT_TRUE(opener.failedOpens.empty());
}

TEST_F(BbbsCfgTest, NodeLogPathGivesUpWithAMessage) {
    // The opener reports a file it cannot open; the reader goes no further.
    EXPECT_EQ(ReadNodeLogPath(3), "");
    EXPECT_EQ(opener.failedOpens, std::vector<std::string>{dir / "bbbscfg4.003"});
    EXPECT_TRUE(opener.reports.empty());

    // The second item promises 9 bytes and has 3. The good path before it is not returned either:
    // damage anywhere in this file gives an empty path. The first item takes 14 bytes, hence the
    // "byte 14" in the message.
    writeBytes(dir / "bbbscfg4.004", item(8, "/log/4.log") + "\x08\x00\x09/lo"s);
    EXPECT_EQ(ReadNodeLogPath(4), "");
    ASSERT_EQ(opener.reports.size(), 1u);
    EXPECT_EQ(opener.reports[0],
              " `7File \"" + dir.path() + "bbbscfg4.004\" is damaged at byte 14.");
}

}  // namespace
