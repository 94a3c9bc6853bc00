/*
 * Converts BBBS's area configuration, user selection and message header records between raw bytes
 * and plain values, and forms message file names. It opens no file: callers hand in spans of
 * exactly one record's size, and the field offsets here and in the header must match BBBS's
 * layout.
 */
#include "bbbs/areas.h"

#include <algorithm>

#include "bbbs/bytes.h"

namespace {

constexpr size_t flagsOffset = 4;
constexpr size_t totalOffset = 0, dateOffset = 236;

uint8_t* bytesOf(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }

}  // namespace

int32_t decodeAreaCount(std::span<const uint8_t, areaCountSize> head) {
    return getLe32(head.data());
}

std::string decodeAreaName(std::span<const uint8_t, areaRecordSize> record) {
    return getFixedText(record.data() + areaNameOffset, areaNameWidth);
}

std::string encodeAreaConfig(const std::vector<std::string>& names) {
    // Starting from zeros leaves only the count and names to write: two areas make 16 + 2 * 320 =
    // 656 bytes, with the second name at 336 + 8 = 344.
    std::string out(areaConfigHeadSize + areaRecordSize * names.size(), '\0');
    putLe32(bytesOf(out), int32_t(names.size()));
    for (size_t i = 0; i < names.size(); i++)
        putFixedText(bytesOf(out) + areaRecordOffset(int32_t(i)) + areaNameOffset, areaNameWidth,
                     names[i]);
    return out;
}

uint32_t decodeUserAreaFlags(std::span<const uint8_t, userAreaRecordSize> record) {
    return uint32_t(getLe32(record.data() + flagsOffset));
}

void encodeUserAreaRecord(uint32_t flags, std::span<uint8_t, userAreaRecordSize> record) {
    std::fill(record.begin(), record.end(), uint8_t(0));
    putLe32(record.data() + flagsOffset, int32_t(flags));
}

MessageHeader decodeMessageHeader(std::span<const uint8_t, messageRecordSize> record) {
    MessageHeader h;
    h.totalValue = getLe32(record.data() + totalOffset);
    h.messageDate = uint32_t(getLe32(record.data() + dateOffset));
    return h;
}

void encodeMessageHeader(const MessageHeader& h, std::span<uint8_t, messageRecordSize> record) {
    // Only two four-byte fields are written back, so decoding a record and encoding it again
    // zeroes its other 260 bytes.
    std::fill(record.begin(), record.end(), uint8_t(0));
    putLe32(record.data() + totalOffset, h.totalValue);
    putLe32(record.data() + dateOffset, int32_t(h.messageDate));
}

std::string messageFileName(int32_t area) {
    static const char hex[] = "0123456789ABCDEF";
    std::string name(8, '0');
    // Unsigned, so that the shifts bring in zeros and a negative number still yields eight digits.
    uint32_t v = uint32_t(area);
    for (int k = 7; k >= 0; k--, v >>= 4)
        name[size_t(k)] = hex[v & 0xF];
    return name + ".dat";
}
