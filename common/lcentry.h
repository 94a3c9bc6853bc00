// One record of the last-callers data file ambrolc.dat: 94 bytes, little-endian,
// texts as short strings (a length byte, then the characters, zero-padded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bbbs/bytes.h"

constexpr size_t lcEntrySize = 94;

// Sums and differences of the record's 32-bit values wrap as the stored values do,
// so that a damaged record never makes the arithmetic undefined.
inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

struct LcEntry {
    int32_t login = 0;   // whole minutes of the robot's Unix time
    int32_t logout = 0;  // 0 while the caller is online
    int32_t node = 0;
    int32_t userNo = -1;  // record number in the user file, -1 when not found
    int32_t calls = 0;    // times on at login; 0 marks a new user
    std::string name;     // at most 30 characters, name case
    std::string nick;     // at most 11
    std::string speed;    // at most 10
    // Totals of the user file while online; what this call did once logged off.
    int32_t msgRead = 0;
    int32_t msgDumped = 0;
    int32_t msgLeft = 0;
    int32_t uploaded = 0;
    int32_t downloaded = 0;
    bool online() const { return logout == 0; }
    bool operator==(const LcEntry&) const = default;
};

// A length byte beyond its field is held to the field.
LcEntry decodeLcEntry(std::span<const uint8_t, lcEntrySize> bytes);
// Texts longer than their fields are cut.
void encodeLcEntry(const LcEntry& entry, std::span<uint8_t, lcEntrySize> bytes);
