// BBBS's message areas: the area configuration areacfg4.dat, the per-user area
// selection areausr4.dat, and one message file per area with a header record per
// message, oldest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbbs/bytes.h"

// areacfg4.dat: a 16-byte head whose first four bytes count the areas, then one
// 320-byte record per area with the name at offset 8.
constexpr size_t areaConfigHeadSize = 16;
constexpr size_t areaCountSize = 4;  // the count at the head's start
constexpr size_t areaRecordSize = 320;
constexpr size_t areaNameOffset = 8, areaNameWidth = 65;

// The count of areas from the first four bytes of the head.
int32_t decodeAreaCount(std::span<const uint8_t, areaCountSize> head);
// The name of an area record.
std::string decodeAreaName(std::span<const uint8_t, areaRecordSize> record);
inline int64_t areaRecordOffset(int32_t area) {
    return int64_t(areaConfigHeadSize) + int64_t(areaRecordSize) * area;
}
// A whole areacfg4.dat of the named areas (every other byte zero).
std::string encodeAreaConfig(const std::vector<std::string>& names);

// areausr4.dat: an 8-byte record per user and area, record user * areaCount + area.
constexpr size_t userAreaRecordSize = 8;
constexpr uint32_t areaSelectedBit = 2;  // the area belongs to the user's selection
uint32_t decodeUserAreaFlags(std::span<const uint8_t, userAreaRecordSize> record);
void encodeUserAreaRecord(uint32_t flags, std::span<uint8_t, userAreaRecordSize> record);

// A message header of an area's message file; record 0 is no message.
constexpr size_t messageRecordSize = 268;
struct MessageHeader {
    int32_t totalValue = 0;
    uint32_t messageDate = 0;  // packed: year - 1980 in bits 25-31, month 21-24, day 16-20
    bool operator==(const MessageHeader&) const = default;
};
MessageHeader decodeMessageHeader(std::span<const uint8_t, messageRecordSize> record);
void encodeMessageHeader(const MessageHeader& h, std::span<uint8_t, messageRecordSize> record);

// The file of area i: eight upper-case hexadecimal digits and ".dat" (26: 0000001A.dat).
std::string messageFileName(int32_t area);
