/*
 * Checks that little-endian appends extend the string and drop high bytes: 0x12345678 as 16 bits
 * adds 78 56.
 */
#include "platform/littleendian.h"

#include <gtest/gtest.h>

TEST(LittleEndian, AppendedValuesKeepOnlyTheirLowBytesLowestFirst) {
    std::string s = "x";
    appendLe16(s, 0x12345678u);
    appendLe32(s, 0xA1B2C3D4u);
    appendLe(s, 0x00FFEEDDu, 3);
    EXPECT_EQ(s, std::string("x\x78\x56\xD4\xC3\xB2\xA1\xDD\xEE\xFF", 10));
}
