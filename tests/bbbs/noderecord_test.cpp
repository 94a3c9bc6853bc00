/*
 * Holds the 58-byte node record to literal bytes, both decoded and encoded, and checks the record
 * a node gets by default. The texts shown for speed and status are derived from the decoded
 * fields, so they are tested here on plain values. Arrays are decoded by whole records.
 */
#include "bbbs/noderecord.h"

#include <gtest/gtest.h>

#include "support/records.h"

namespace {

TEST(NodeRecordCodec, DecodesAndEncodesTheLiteralBytes) {
    ASSERT_EQ(literalNodeRecord.size(), 58u);
    NodeRecord r = decodeNodeRecord(recordSpan<nodeRecordSize>(literalNodeRecord));
    EXPECT_EQ(r.reserved0[0], 0x11);
    EXPECT_EQ(r.reserved0[1], 0x22);
    EXPECT_EQ(r.activity, 1);
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.speed, 33600);
    EXPECT_EQ(r.loginTime, 0x0A1E);
    EXPECT_EQ(r.reserved10[0], 0x33);
    EXPECT_EQ(r.reserved10[1], 0x44);
    EXPECT_EQ(fieldText(r.nick), "Ann");
    EXPECT_EQ(r.byte23, 1);
    EXPECT_EQ(fieldText(r.callerName), "Ann Lee");
    EXPECT_EQ(r.lastUpdate, 0x12345678);
    EXPECT_EQ(recordBytes(r, encodeNodeRecord), literalNodeRecord);
}

TEST(NodeRecordCodec, DefaultRecordHasTheBlankAfterTheEmptyTexts) {
    // The login time 0x0A1E stands low byte first at offset 8. The lengths are given because the
    // literals contain NULs.
    std::string expected("\0\0\0\0\0\0\0\0\x1e\x0a\0\0", 12);
    // The nick takes offsets 12 to 22, byte23 is 1, and the caller name takes 24 to 53; the last
    // four bytes are 1000, low byte first.
    expected += std::string("\0 \0\0\0\0\0\0\0\0\0", 11) + "\x01" + std::string("\0 ", 2) +
                std::string(28, '\0') + std::string("\xe8\x03\0\0", 4);
    EXPECT_EQ(recordBytes(defaultNodeRecord(0x0A1E, 1000), encodeNodeRecord), expected);
}

TEST(NodeSpeedText, LocalNetOrTheBitsPerSecond) {
    const std::pair<int32_t, std::string> cases[] = {
        {0, "local"}, {1, "net"}, {2, "2"}, {33600, "33600"}, {-1, "-1"},
    };
    for (const auto& [speed, text] : cases)
        EXPECT_EQ(nodeSpeedTextOf(speed), text) << speed;
}

TEST(NodeStatusText, ActivityFirstThenTheStatusCode) {
    struct Case {
        uint8_t activity, status;
        std::string text;
    };
    // A known activity hides the status: 1 with status 5 is a mail session. Activity 3 has no text
    // of its own, so status 255 decides.
    const Case cases[] = {
        {0, 0, "Logged Off"},           {0, 1, "Active"},    {0, 11, "Shelled to OS"},
        {1, 5, "Mail session"},         {2, 0, "Groupchat"}, {0, 12, "Unknown status 12"},
        {3, 255, "Unknown status 255"},
    };
    for (const Case& c : cases) {
        NodeRecord r;
        r.activity = c.activity;
        r.status = c.status;
        EXPECT_EQ(nodeStatusText(r), c.text) << int(c.activity) << "/" << int(c.status);
    }
}

TEST(NodeRecordCodec, ArraysHoldTheWholeRecordsOnly) {
    std::string two = literalNodeRecord + recordBytes(defaultNodeRecord(1, 2), encodeNodeRecord);
    // 116 + 57 = 173 bytes: the third record lacks one byte and is left out.
    std::vector<NodeRecord> all = decodeNodeRecords(two + literalNodeRecord.substr(0, 57));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].speed, 33600);
    EXPECT_EQ(all[1].lastUpdate, 2);
    EXPECT_TRUE(decodeNodeRecords(literalNodeRecord.substr(0, 57)).empty());
}

}  // namespace
