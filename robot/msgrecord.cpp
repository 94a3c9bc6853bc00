/*
 * Converts message records to and from fixed-width bytes: sender number and reserved word low byte
 * first, then two text fields, zero-padded on encoding.
 */
#include "robot/msgrecord.h"

#include <algorithm>
#include <cstring>

#include "robot/noderecord.h"

namespace {
// Zeroing first clears old bytes from the field; copying at most width - 1 leaves a closing zero,
// so a width of 10 keeps 9 bytes.
void putText(uint8_t* field, size_t width, const std::string& text) {
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}
} // namespace

MsgRecord decodeMsgRecord(const uint8_t* b) {
    MsgRecord r;
    // Each byte is made unsigned before its shift, since b[3] of 128 or more would overflow an int
    // at 24 bits.
    r.senderNode = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 |
                                        uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    r.reserved4 = static_cast<uint16_t>(b[4] | b[5] << 8);
    r.text = fieldText(b + 6, msgTextWidth);
    r.senderName = fieldText(b + 6 + msgTextWidth, msgSenderWidth);
    return r;
}

void encodeMsgRecord(const MsgRecord& r, uint8_t* b) {
    uint32_t n = static_cast<uint32_t>(r.senderNode);
    b[0] = n & 0xFF, b[1] = (n >> 8) & 0xFF, b[2] = (n >> 16) & 0xFF, b[3] = n >> 24;
    b[4] = r.reserved4 & 0xFF;
    b[5] = r.reserved4 >> 8;
    putText(b + 6, msgTextWidth, r.text);
    putText(b + 6 + msgTextWidth, msgSenderWidth, r.senderName);
}

std::string encodeMsgRecord(const MsgRecord& r) {
    // Sized in full first, because the pointer overload fills the buffer in place.
    std::string out(msgRecordSize, '\0');
    encodeMsgRecord(r, reinterpret_cast<uint8_t*>(out.data()));
    return out;
}
