/*
 * Pins the byte layout of the area records: the configuration file, the user's area flags and the
 * message header. Records are encoded, compared at fixed offsets and decoded again, and one that
 * is cut short must give the default or a failure.
 */
#include "bbbs/areas.h"

#include <gtest/gtest.h>

namespace {

TEST(Areas, ConfigHeadAndRecordsAtTheirOffsets) {
    std::string file = encodeAreaConfig({"Local chat", std::string(70, 'N')});
    // A head of 16 bytes, then 320 for each area. The count opens the head, low byte first, and a
    // name starts 8 bytes into its record.
    ASSERT_EQ(file.size(), 16u + 2 * 320u);
    EXPECT_EQ(file.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
    EXPECT_EQ(file.substr(16 + 8, 11), std::string("Local chat\0", 11));
    EXPECT_EQ(decodeRecordOr(file, decodeAreaCount, 0), 2);
    EXPECT_EQ(decodeRecordOr(std::string("\x01\x02", 2), decodeAreaCount, 0),
              0);  // a head cut short
    EXPECT_EQ(decodeRecordOr(file.substr(size_t(areaRecordOffset(0)), 320), decodeAreaName, ""),
              "Local chat");
    // 65 bytes with its NUL: 64 characters of a longer name are kept.
    EXPECT_EQ(decodeRecordOr(file.substr(size_t(areaRecordOffset(1)), 320), decodeAreaName, ""),
              std::string(64, 'N'));
    // One byte short of 320 is refused, although the name itself would still be whole.
    EXPECT_EQ(decodeRecordOr(file.substr(size_t(areaRecordOffset(1)), 319), decodeAreaName, ""),
              "");
}

TEST(Areas, UserAreaFlagsSitAtOffsetFour) {
    std::string r = recordBytes(0x80000002u, encodeUserAreaRecord);
    EXPECT_EQ(r, std::string("\0\0\0\0\x02\0\0\x80", 8));
    EXPECT_EQ(decodeRecordOr(r, decodeUserAreaFlags, 0), 0x80000002u);
    EXPECT_EQ(decodeRecordOr(r.substr(0, 7), decodeUserAreaFlags, 0), 0u);
}

TEST(Areas, MessageHeaderTotalAndDate) {
    MessageHeader h{-5, 0x28390000u};
    std::string r = recordBytes(h, encodeMessageHeader);
    ASSERT_EQ(r.size(), 268u);
    // -5 in two's complement, low byte first; the date follows the same order at offset 236.
    EXPECT_EQ(r.substr(0, 4), std::string("\xFB\xFF\xFF\xFF", 4));
    EXPECT_EQ(r.substr(236, 4), std::string("\0\0\x39\x28", 4));
    MessageHeader back;
    ASSERT_TRUE(decodeRecordFrom(r, decodeMessageHeader, back));
    EXPECT_EQ(back, h);
    EXPECT_FALSE(decodeRecordFrom(r.substr(0, 267), decodeMessageHeader, back));
}

TEST(Areas, MessageFilesAreNamedInUpperCaseHex) {
    // Eight digits with leading zeros: 26 is 1A in hexadecimal.
    EXPECT_EQ(messageFileName(0), "00000000.dat");
    EXPECT_EQ(messageFileName(26), "0000001A.dat");
    EXPECT_EQ(messageFileName(0x7FFFFFFF), "7FFFFFFF.dat");
}

}  // namespace
