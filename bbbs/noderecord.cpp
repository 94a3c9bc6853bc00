/*
 * Converts node records between their 58 file bytes and NodeRecord, and words their speed and
 * state for display. Decoder and encoder share one set of offsets, so a layout change must be made
 * in both. The reserved bytes and byte23 pass through unchanged, which keeps a read-modify-write
 * from altering them.
 */
#include "bbbs/noderecord.h"

#include <cstring>
#include <iterator>

#include "bbbs/bytes.h"

namespace {

// The status code is the index, so the order is fixed and new texts go at the end.
const char* const statusTexts[] = {
    "Logged Off", "Active",    "Not Available", "Writing a message",
    "Grabbing",   "Download",  "Uploading",     "Chatting with SysOp",
    "Using door", "Groupchat", "Using net",     "Shelled to OS",
};

}  // namespace

NodeRecord decodeNodeRecord(std::span<const uint8_t, nodeRecordSize> bytes) {
    const uint8_t* b = bytes.data();
    NodeRecord r;
    std::memcpy(r.reserved0.data(), b, 2);
    r.activity = b[2];
    r.status = b[3];
    r.speed = getLe32(b + 4);
    r.loginTime = getLe16(b + 8);
    std::memcpy(r.reserved10.data(), b + 10, 2);
    std::memcpy(r.nick.data(), b + 12, 11);
    r.byte23 = b[23];
    std::memcpy(r.callerName.data(), b + 24, 30);
    r.lastUpdate = getLe32(b + 54);
    return r;
}

void encodeNodeRecord(const NodeRecord& r, std::span<uint8_t, nodeRecordSize> bytes) {
    uint8_t* b = bytes.data();
    std::memcpy(b, r.reserved0.data(), 2);
    b[2] = r.activity;
    b[3] = r.status;
    putLe32(b + 4, r.speed);
    putLe16(b + 8, r.loginTime);
    std::memcpy(b + 10, r.reserved10.data(), 2);
    std::memcpy(b + 12, r.nick.data(), 11);
    b[23] = r.byte23;
    std::memcpy(b + 24, r.callerName.data(), 30);
    putLe32(b + 54, r.lastUpdate);
}

std::vector<NodeRecord> decodeNodeRecords(std::string_view bytes) {
    return decodeRecords(bytes, decodeNodeRecord);
}

std::string nodeSpeedTextOf(int32_t speed) {
    if (speed == 0)
        return "local";
    if (speed == 1)
        return "net";
    return std::to_string(speed);
}

// Byte 0 of both names stays NUL, so each reads as empty text despite the blank in byte 1.
NodeRecord defaultNodeRecord(uint16_t clockWord, int32_t unixNow) {
    NodeRecord r;
    r.loginTime = clockWord;
    r.nick[1] = ' ';
    r.callerName[1] = ' ';
    r.byte23 = 1;
    r.lastUpdate = unixNow;
    return r;
}

std::string nodeStatusText(const NodeRecord& r) {
    // Activity 1 or 2 hides the status code; other values fall through to it.
    if (r.activity == 1)
        return "Mail session";
    if (r.activity == 2)
        return "Groupchat";
    // This bound keeps codes from 12 up out of the table: 12 gives "Unknown status 12".
    if (r.status < std::size(statusTexts))
        return statusTexts[r.status];
    return "Unknown status " + std::to_string(r.status);
}
