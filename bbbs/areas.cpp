/*
 * Converts between the fixed-size little-endian records of the area files and plain values;
 * callers bring the bytes and do the file access. The decoders check the length before they read,
 * since getLe32 and getFixedText can't tell where the buffer ends. The encoders start from a
 * zero-filled string of full size and set just the fields known here, so decoding a record and
 * encoding it again loses its other bytes.
 */
#include "bbbs/areas.h"

#include "bbbs/bytes.h"

namespace {

constexpr size_t flagsOffset = 4;
constexpr size_t totalOffset = 0, dateOffset = 236;

const uint8_t* bytesOf(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint8_t* bytesOf(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }

} // namespace

int32_t decodeAreaCount(std::string_view head) {
    return head.size() < 4 ? 0 : getLe32(bytesOf(head));
}

std::string decodeAreaName(std::string_view record) {
    if (record.size() < areaRecordSize)
        return std::string();
    return getFixedText(bytesOf(record) + areaNameOffset, areaNameWidth);
}

std::string encodeAreaConfig(const std::vector<std::string>& names) {
    std::string out(areaConfigHeadSize + areaRecordSize * names.size(), '\0');
    putLe32(bytesOf(out), int32_t(names.size()));
    // Record i starts at 16 + 320 * i, so the name of area 1 begins at byte 336 + 8 = 344.
    for (size_t i = 0; i < names.size(); i++)
        putFixedText(bytesOf(out) + areaRecordOffset(int32_t(i)) + areaNameOffset, areaNameWidth,
                     names[i]);
    return out;
}

uint32_t decodeUserAreaFlags(std::string_view record) {
    if (record.size() < userAreaRecordSize)
        return 0;
    return uint32_t(getLe32(bytesOf(record) + flagsOffset));
}

std::string encodeUserAreaRecord(uint32_t flags) {
    std::string out(userAreaRecordSize, '\0');
    putLe32(bytesOf(out) + flagsOffset, int32_t(flags));
    return out;
}

bool decodeMessageHeader(std::string_view record, MessageHeader& out) {
    if (record.size() < messageRecordSize)
        return false;
    out.totalValue = getLe32(bytesOf(record) + totalOffset);
    out.messageDate = uint32_t(getLe32(bytesOf(record) + dateOffset));
    return true;
}

std::string encodeMessageHeader(const MessageHeader& h) {
    std::string out(messageRecordSize, '\0');
    putLe32(bytesOf(out) + totalOffset, h.totalValue);
    putLe32(bytesOf(out) + dateOffset, int32_t(h.messageDate));
    return out;
}

std::string messageFileName(int32_t area) {
    static const char hex[] = "0123456789ABCDEF";
    std::string name(8, '0');
    uint32_t v = uint32_t(area);
    // The lowest four bits go in last place: 26 is 0x1A, so "A" lands at index 7 and "1" at index
    // 6.
    for (int k = 7; k >= 0; k--, v >>= 4)
        name[size_t(k)] = hex[v & 0xF];
    return name + ".dat";
}
