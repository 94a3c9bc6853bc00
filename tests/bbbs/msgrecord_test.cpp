/*
 * Pins the 342-byte nodemessage record to literal bytes in both directions: 4 bytes of sender
 * node, 2 reserved, 256 of text and 80 of sender name, then checks how a run of such records is
 * split.
 */
#include "bbbs/msgrecord.h"

#include <gtest/gtest.h>

#include "support/records.h"

namespace {

TEST(MsgRecordCodec, DecodesAndEncodesTheLiteralBytes) {
    std::string bytes = literalMessage();
    ASSERT_EQ(bytes.size(), 342u);
    MsgRecord r = decodeMsgRecord(recordSpan<msgRecordSize>(bytes));
    EXPECT_EQ(r.senderNode, 0x01020304);
    EXPECT_EQ(r.reserved4, 0x00FF);
    EXPECT_EQ(r.text, "stat\x01\xc4");
    EXPECT_EQ(r.senderName, "#chat:Kestrix");
    EXPECT_EQ(recordBytes(r, encodeMsgRecord), bytes);
}

TEST(MsgRecordCodec, FieldsAreReadToTheirFirstNulAndCutWhenWritten) {
    std::string bytes = literalMessage();
    bytes[6 + 2] = '\0';  // "st", the rest of the old text behind the NUL
    // The name starts at 6 + 256 = 262, so this NUL replaces the colon and leaves "#chat".
    bytes[262 + 5] = '\0';
    MsgRecord r = decodeMsgRecord(recordSpan<msgRecordSize>(bytes));
    EXPECT_EQ(r.text, "st");
    EXPECT_EQ(r.senderName, "#chat");

    MsgRecord longer;
    longer.senderNode = -1;
    longer.text = std::string(300, 't');
    longer.senderName = std::string(100, 'n');
    std::string out = recordBytes(longer, encodeMsgRecord);
    ASSERT_EQ(out.size(), 342u);
    // The node is -1; the last two bytes are the untouched default 0x00FF, low byte first. The
    // explicit length keeps the closing NUL.
    EXPECT_EQ(out.substr(0, 6), std::string("\xff\xff\xff\xff\xff\x00", 6));
    // 300 characters are cut to 255 because the field's last byte must stay NUL.
    EXPECT_EQ(out.substr(6, 256), std::string(255, 't') + '\0');
    EXPECT_EQ(out.substr(262, 80), std::string(79, 'n') + '\0');
    // A full field reads back without running into the next one.
    MsgRecord back = decodeMsgRecord(recordSpan<msgRecordSize>(out));
    EXPECT_EQ(back.text, std::string(255, 't'));
    EXPECT_EQ(back.senderName, std::string(79, 'n'));
}

TEST(MsgRecordCodec, ArraysHoldTheWholeRecordsOnly) {
    std::string two = literalMessage() + literalMessage();
    EXPECT_EQ(decodeMsgRecords(two).size(), 2u);
    // 341 bytes are one short of a record.
    EXPECT_EQ(decodeMsgRecords(two + std::string(341, 'x')).size(), 2u);
    EXPECT_TRUE(decodeMsgRecords(two.substr(0, 341)).empty());
}

}  // namespace
