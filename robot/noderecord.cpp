/*
 * Converts a node's 58-byte status record between its stored bytes, low byte first, and
 * NodeRecord, and turns its fields into display texts. Decoder and encoder mirror each other's
 * offsets, so a change to one needs the same change in the other. Bytes without a known meaning
 * travel through the struct, so a record that is read, altered and written back keeps them.
 */
#include "robot/noderecord.h"

#include <cstring>
#include <iterator>

#include "common/convert.h"

namespace {
// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more cannot overflow
// an int. Bytes 00 E1 00 00 give 57600.
int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}
void put32(uint8_t* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = u & 0xFF, p[1] = (u >> 8) & 0xFF, p[2] = (u >> 16) & 0xFF, p[3] = u >> 24;
}

// The position is the status code, 0 to 11, so entries must keep their order.
const char* const statusTexts[] = {
    "Logged Off", "Active",    "Not Available",       "Writing a message",
    "Grabbing",   "Download",  "Uploading",           "Chatting with SysOp",
    "Using door", "Groupchat", "Using net",           "Shelled to OS",
};
} // namespace

NodeRecord decodeNodeRecord(const uint8_t* b) {
    NodeRecord r;
    std::memcpy(r.reserved0.data(), b, 2);
    r.activity = b[2];
    r.status = b[3];
    r.speed = get32(b + 4);
    // Low byte first: 13:45 is 13 * 256 + 45 = 3373, stored as 2D 0D.
    r.loginTime = static_cast<uint16_t>(b[8] | b[9] << 8);
    std::memcpy(r.reserved10.data(), b + 10, 2);
    std::memcpy(r.nick.data(), b + 12, 11);
    r.byte23 = b[23];
    std::memcpy(r.callerName.data(), b + 24, 30);
    r.lastUpdate = get32(b + 54);
    return r;
}

void encodeNodeRecord(const NodeRecord& r, uint8_t* b) {
    std::memcpy(b, r.reserved0.data(), 2);
    b[2] = r.activity;
    b[3] = r.status;
    put32(b + 4, r.speed);
    b[8] = r.loginTime & 0xFF;
    b[9] = r.loginTime >> 8;
    std::memcpy(b + 10, r.reserved10.data(), 2);
    std::memcpy(b + 12, r.nick.data(), 11);
    b[23] = r.byte23;
    std::memcpy(b + 24, r.callerName.data(), 30);
    put32(b + 54, r.lastUpdate);
}

std::string fieldText(const uint8_t* field, size_t width) {
    size_t n = 0;
    while (n < width && field[n] != 0)
        n++;
    return std::string(reinterpret_cast<const char*>(field), n);
}

std::string nodeSpeedTextOf(int32_t speed) {
    if (speed == 0)
        return "local";
    if (speed == 1)
        return "net";
    return IntToText(speed);
}

NodeRecord defaultNodeRecord(uint16_t clockWord, int32_t unixNow) {
    NodeRecord r;
    r.loginTime = clockWord;
    // Byte 0 stays NUL, so fieldText reads the name as empty despite this space.
    r.nick[1] = ' ';
    r.callerName[1] = ' ';
    r.byte23 = 1;
    r.lastUpdate = unixNow;
    return r;
}

std::string nodeStatusText(const NodeRecord& r) {
    // Activity outranks status: activity 1 with status 5 shows "Mail session", not "Download".
    if (r.activity == 1)
        return "Mail session";
    if (r.activity == 2)
        return "Groupchat";
    if (r.status < std::size(statusTexts))
        return statusTexts[r.status];
    return "Unknown status " + IntToText(r.status);
}
