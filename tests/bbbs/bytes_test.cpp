/*
 * Checks the little-endian number and fixed-width text helpers against literal bytes.
 */
#include "bbbs/bytes.h"

#include <gtest/gtest.h>

TEST(Bytes, LittleEndianRoundTripsOnLiteralBytes) {
    uint8_t b[4];
    // -2 is FE FF FF FF in memory, lowest byte first.
    putLe32(b, -2);
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(b[3], 0xFF);
    EXPECT_EQ(getLe32(b), -2);
    const uint8_t lit[2] = {0x34, 0x12};
    EXPECT_EQ(getLe16(lit), 0x1234);
}

TEST(Bytes, FixedTextIsCutSoANulAlwaysEndsIt) {
    uint8_t b[5];
    // Five bytes hold four characters and the NUL.
    putFixedText(b, sizeof b, "abcdefg");
    EXPECT_EQ(getFixedText(b, sizeof b), "abcd");
    EXPECT_EQ(b[4], 0);
    const uint8_t full[3] = {'x', 'y', 'z'};  // no NUL: the width ends it
    EXPECT_EQ(getFixedText(full, 3), "xyz");
}
