/*
 * Checks the statistics record, seven days of 48 bytes with the newest last, and the day numbers
 * it stores. One literal day is decoded from and encoded into the last slot, and a patterned
 * record goes through both steps to show that no byte is lost. Day numbers give every month 31
 * places and every year 372, counted from 1 January 1980, so labels come from plain division.
 */
#include "bbbs/statfile.h"

#include <gtest/gtest.h>

namespace {

// One day record as it stands in the file: 5 September 1998 (day number 6948),
// 1234 user minutes, 56 calls, 7 messages, 20 bytes BBBS uses for itself, then
// 300 net minutes, 2 net calls and -1 net messages.
const std::string dayBytes(
    "\x24\x1b\x00\x00"
    "\xd2\x04\x00\x00"
    "\x38\x00\x00\x00"
    "\x07\x00\x00\x00"
    "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\xff"
    "\x2c\x01\x00\x00"
    "\x02\x00\x00\x00"
    "\xff\xff\xff\xff",
    48);

TEST(StatFile, DecodesADayRecordFromLiteralBytes) {
    ASSERT_EQ(dayBytes.size(), statDaySize);
    // The known day in the newest slot, a marker day number in the oldest.
    std::string file = std::string(statRecordSize, '\0');
    file.replace(6 * statDaySize, statDaySize, dayBytes);
    // The value must come out as positive 32769; reading only 16 signed bits would make it
    // negative.
    file[0] = '\x01', file[1] = '\x80';  // day number 0x8001 in the first record
    StatRecord r;
    ASSERT_TRUE(decodeRecordFrom(file, decodeStatRecord, r));
    const StatDay& d = r.today();
    EXPECT_EQ(d.dayNumber, 6948);
    EXPECT_EQ(d.userMinutes, 1234);
    EXPECT_EQ(d.userCalls, 56);
    EXPECT_EQ(d.userMessages, 7);
    EXPECT_EQ(d.netMinutes, 300);
    EXPECT_EQ(d.netCalls, 2);
    EXPECT_EQ(d.netMessages, -1);
    EXPECT_EQ(d.unused[0], 0x01);
    EXPECT_EQ(d.unused[19], 0xff);
    EXPECT_EQ(r.days[0].dayNumber, 0x8001);
    // Only slots 0 and 6 were given bytes, so the day before the newest is all zero.
    EXPECT_EQ(r.yesterday(), StatDay{});
    EXPECT_EQ(recordBytes(r, encodeStatRecord), file);
}

TEST(StatFile, EncodesFieldsAtTheirOffsets) {
    StatRecord r;
    StatDay& d = r.days[6];
    d.dayNumber = 6948, d.userMinutes = 1234, d.userCalls = 56, d.userMessages = 7;
    for (int i = 0; i < 19; i++)
        d.unused[i] = static_cast<uint8_t>(i + 1);
    d.unused[19] = 0xff;
    d.netMinutes = 300, d.netCalls = 2, d.netMessages = -1;
    std::string bytes = recordBytes(r, encodeStatRecord);
    ASSERT_EQ(bytes.size(), 336u);
    EXPECT_EQ(bytes.substr(6 * 48), dayBytes);
    EXPECT_EQ(bytes.substr(0, 6 * 48), std::string(6 * 48, '\0'));
}

TEST(StatFile, EveryByteSurvivesARoundTrip) {
    std::string bytes(statRecordSize, '\0');
    // Since 37 is odd, the pattern passes through all 256 byte values before it repeats, and 336
    // bytes are enough for that.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<char>((i * 37 + 11) & 0xff);
    StatRecord r;
    ASSERT_TRUE(decodeRecordFrom(bytes, decodeStatRecord, r));
    EXPECT_EQ(recordBytes(r, encodeStatRecord), bytes);
}

TEST(StatFile, ReadsOnlyTheFirst336BytesAndRefusesFewer) {
    std::string bytes(statRecordSize + 10, '\x05');
    StatRecord r;
    ASSERT_TRUE(decodeRecordFrom(bytes, decodeStatRecord, r));
    EXPECT_EQ(recordBytes(r, encodeStatRecord), bytes.substr(0, statRecordSize));

    // A refused decode must leave the caller's record as it was; the 42 would show a partial
    // overwrite.
    StatRecord untouched;
    untouched.days[3].userCalls = 42;
    EXPECT_FALSE(
        decodeRecordFrom(bytes.substr(0, statRecordSize - 1), decodeStatRecord, untouched));
    EXPECT_EQ(untouched.days[3].userCalls, 42);
}

TEST(DayLabel, FormatsDayAndMonthWithLeadingZeros) {
    // 6948 = 18 * 372 + 8 * 31 + 4: year 1998, ninth month, fifth day.
    EXPECT_EQ(dayLabel(6948), "05.09");  // 5 September 1998
    EXPECT_EQ(dayLabel(0), "01.01");     // 1 January 1980
    EXPECT_EQ(dayLabel(9 * 31 + 9), "10.10");
    EXPECT_EQ(dayLabel((2024 - 1980) * 372 + 11 * 31 + 30), "31.12");
}

// A damaged file's day numbers before 1980, down to the smallest, still read as days.
TEST(DayLabel, DaysBefore1980ReadAsRealDays) {
    // The remainder by 372 must be brought up into 0 to 371 first, as C++ gives a negative one
    // here. So -5 becomes 367 = 11 * 31 + 26, which is 27.12, and INT32_MIN becomes 184 = 5 * 31 +
    // 29, which is 30.06.
    const std::pair<int32_t, const char*> cases[] = {
        {-1, "31.12"},        {dayNumberOf(1979, 3, 9), "09.03"}, {-372, "01.01"}, {-5, "27.12"},
        {INT32_MIN, "30.06"},
    };
    for (const auto& [day, label] : cases)
        EXPECT_EQ(dayLabel(day), label) << day;
}

TEST(DayLabel, DayNumbersOfDatesReadBackAsTheirLabels) {
    EXPECT_EQ(dayNumberOf(1998, 9, 5), 6948);
    EXPECT_EQ(dayNumberOf(1980, 1, 1), 0);
    EXPECT_EQ(dayLabel(dayNumberOf(2024, 12, 31)), "31.12");
    EXPECT_EQ(dayLabel(dayNumberOf(2026, 2, 28)), "28.02");
}

}  // namespace
