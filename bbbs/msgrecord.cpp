/*
 * Converts nodemessage records between file bytes and MsgRecord; decoder, encoder and the
 * wholeness check share one fixed layout, so an offset changed in one must change in all.
 */
#include "bbbs/msgrecord.h"

#include "bbbs/bytes.h"

#include <cstring>

MsgRecord decodeMsgRecord(std::span<const uint8_t, msgRecordSize> bytes) {
    const uint8_t* b = bytes.data();
    MsgRecord r;
    r.senderNode = getLe32(b);
    r.reserved4 = getLe16(b + 4);
    r.text = getFixedText(b + 6, msgTextWidth);
    // The sender field starts at 6 + 256 = 262, and its 80 bytes end at 342, exactly
    // msgRecordSize.
    r.senderName = getFixedText(b + 6 + msgTextWidth, msgSenderWidth);
    return r;
}

void encodeMsgRecord(const MsgRecord& r, std::span<uint8_t, msgRecordSize> bytes) {
    uint8_t* b = bytes.data();
    putLe32(b, r.senderNode);
    putLe16(b + 4, r.reserved4);
    putFixedText(b + 6, msgTextWidth, r.text);
    putFixedText(b + 6 + msgTextWidth, msgSenderWidth, r.senderName);
}

std::vector<MsgRecord> decodeMsgRecords(std::string_view bytes) {
    return decodeRecords(bytes, decodeMsgRecord);
}

// The caller must provide msgRecordSize readable bytes, as no length is passed; a reserved4 other
// than 255 fails here, though decodeMsgRecord accepts it.
bool msgRecordLooksWhole(const uint8_t* b) {
    return b[4] == 0xFF && b[5] == 0x00 && std::memchr(b + 6, 0, msgTextWidth) != nullptr &&
           std::memchr(b + 6 + msgTextWidth, 0, msgSenderWidth) != nullptr;
}
