/*
 * Checks the byte layout of a stored LcEntry in both directions: a record built by hand is decoded
 * field by field and encoded back to the same bytes, and texts too long for their fields are cut.
 */
#include "common/lcentry.h"

#include <gtest/gtest.h>

namespace {

std::string literalEntry() {
    std::string b(lcEntrySize, '\0');
    auto put = [&](size_t at, std::initializer_list<int> bytes) {
        for (int v : bytes)
            b[at++] = char(v);
    };
    // Numbers are stored low byte first, so 3C 00 00 36 reads as 0x3600003C.
    put(0, {0x3C, 0x00, 0x00, 0x36});  // login
    put(4, {0x78, 0x00, 0x00, 0x36});  // logout
    put(8, {3, 0, 0, 0});
    put(12, {0xFF, 0xFF, 0xFF, 0xFF});  // no user record
    put(16, {0x2A, 0, 0, 0});
    put(20, {7, 'A', 'n', 'n', ' ', 'L', 'e', 'e'});
    // A text is a length byte followed by room for its longest value: 20 + 1 + 30 gives 51, 51 + 1
    // + 11 gives 63, and 63 + 1 + 10 gives 74.
    put(51, {3, 'A', 'n', 'n'});
    put(63, {5, '3', '3', '6', '0', '0'});
    put(74, {1, 0, 0, 0});
    put(78, {2, 0, 0, 0});
    put(82, {3, 0, 0, 0});
    put(86, {4, 0, 0, 0});
    put(90, {0x05, 0x01, 0, 0});
    return b;
}

}  // namespace

TEST(LcEntry, RoundTripsLiteralBytes) {
    LcEntry e;
    ASSERT_TRUE(decodeRecordFrom(literalEntry(), decodeLcEntry, e));
    EXPECT_EQ(e.login, 0x3600003C);
    EXPECT_EQ(e.logout, 0x36000078);
    EXPECT_EQ(e.node, 3);
    EXPECT_EQ(e.userNo, -1);
    EXPECT_EQ(e.calls, 42);
    EXPECT_EQ(e.name, "Ann Lee");
    EXPECT_EQ(e.nick, "Ann");
    EXPECT_EQ(e.speed, "33600");
    EXPECT_EQ(e.msgRead, 1);
    EXPECT_EQ(e.msgDumped, 2);
    EXPECT_EQ(e.msgLeft, 3);
    EXPECT_EQ(e.uploaded, 4);
    EXPECT_EQ(e.downloaded, 261);
    EXPECT_EQ(recordBytes(e, encodeLcEntry), literalEntry());
}

TEST(LcEntry, TextsAreHeldToTheirFields) {
    LcEntry e;
    e.name = std::string(40, 'n');
    e.nick = "a-very-long-nick";
    e.speed = "115200 V.42bis";
    std::string b = recordBytes(e, encodeLcEntry);
    ASSERT_EQ(b.size(), lcEntrySize);
    EXPECT_EQ(uint8_t(b[20]), 30);
    EXPECT_EQ(uint8_t(b[51]), 11);
    EXPECT_EQ(uint8_t(b[63]), 10);
    // A length byte that claims more than the field holds reads the field only.
    b[51] = char(200);
    LcEntry back;
    ASSERT_TRUE(decodeRecordFrom(b, decodeLcEntry, back));
    EXPECT_EQ(back.nick, "a-very-long");
    EXPECT_EQ(back.speed, "115200 V.4");
    // The last number takes bytes 90 to 93, so a record of 93 bytes is one short and is refused.
    EXPECT_FALSE(decodeRecordFrom(b.substr(0, 93), decodeLcEntry, back));
}
