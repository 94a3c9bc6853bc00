/*
 * Converts a last-callers record between its stored bytes and an LcEntry; both directions repeat
 * the same offsets, so a layout change must be made in both.
 */
#include "common/lcentry.h"

#include <cstring>

#include "bbbs/bytes.h"

namespace {

// Each text takes one length byte plus its maximum, so the fields abut: 20 + 1 + 30 = 51, 51 + 1 +
// 11 = 63, 63 + 1 + 10 = 74, where msgRead starts.
constexpr size_t offName = 20, nameMax = 30;
constexpr size_t offNick = 51, nickMax = 11;
constexpr size_t offSpeed = 63, speedMax = 10;

std::string getShortString(const uint8_t* p, size_t maxLen) {
    // A length byte of 200 in the name field gives 30, which keeps the copy out of the next field.
    size_t n = p[0] < maxLen ? p[0] : maxLen;
    return std::string(reinterpret_cast<const char*>(p + 1), n);
}

void putShortString(uint8_t* p, size_t maxLen, const std::string& s) {
    size_t n = s.size() < maxLen ? s.size() : maxLen;
    // Clears what a longer text may have left in a reused buffer.
    std::memset(p, 0, maxLen + 1);
    p[0] = uint8_t(n);
    std::memcpy(p + 1, s.data(), n);
}

}  // namespace

LcEntry decodeLcEntry(std::span<const uint8_t, lcEntrySize> bytes) {
    const uint8_t* p = bytes.data();
    LcEntry e;
    e.login = getLe32(p + 0);
    e.logout = getLe32(p + 4);
    e.node = getLe32(p + 8);
    e.userNo = getLe32(p + 12);
    e.calls = getLe32(p + 16);
    e.name = getShortString(p + offName, nameMax);
    e.nick = getShortString(p + offNick, nickMax);
    e.speed = getShortString(p + offSpeed, speedMax);
    e.msgRead = getLe32(p + 74);
    e.msgDumped = getLe32(p + 78);
    e.msgLeft = getLe32(p + 82);
    e.uploaded = getLe32(p + 86);
    e.downloaded = getLe32(p + 90);
    return e;
}

// Writes all 94 bytes without a gap, so the buffer needs no clearing beforehand.
void encodeLcEntry(const LcEntry& e, std::span<uint8_t, lcEntrySize> bytes) {
    uint8_t* p = bytes.data();
    putLe32(p + 0, e.login);
    putLe32(p + 4, e.logout);
    putLe32(p + 8, e.node);
    putLe32(p + 12, e.userNo);
    putLe32(p + 16, e.calls);
    putShortString(p + offName, nameMax, e.name);
    putShortString(p + offNick, nickMax, e.nick);
    putShortString(p + offSpeed, speedMax, e.speed);
    putLe32(p + 74, e.msgRead);
    putLe32(p + 78, e.msgDumped);
    putLe32(p + 82, e.msgLeft);
    putLe32(p + 86, e.uploaded);
    putLe32(p + 90, e.downloaded);
}
