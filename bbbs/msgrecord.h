// The 342-byte record of a nodemessage file "bbbsmsg.N".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbbs/bytes.h"

inline constexpr int msgRecordSize = 342;
inline constexpr int msgTextWidth = 256;   // text, NUL-terminated
inline constexpr int msgSenderWidth = 80;  // sender name, NUL-terminated

struct MsgRecord {
    int32_t senderNode = 0;    // read only for logout notices
    uint16_t reserved4 = 255;  // the robot writes 0xFF 0x00
    std::string text;          // at most 255 bytes are stored
    std::string senderName;    // at most 79 bytes are stored
};

// Text fields are taken up to their first NUL.
MsgRecord decodeMsgRecord(std::span<const uint8_t, msgRecordSize> bytes);
// Texts are cut so that each field keeps its NUL; the rest is zero-padded.
void encodeMsgRecord(const MsgRecord& r, std::span<uint8_t, msgRecordSize> bytes);
// True when msgRecordSize bytes can be a whole record: bytes 4 and 5 are 0xFF 0x00
// and both texts end within their fields. Zero bytes (a hole in a sparse file) and
// most pieces of records fail it; a reader finds the next record by it.
bool msgRecordLooksWhole(const uint8_t* bytes);
// Every whole record of a nodemessage file's bytes, in file order.
std::vector<MsgRecord> decodeMsgRecords(std::string_view bytes);
