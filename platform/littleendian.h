// Little-endian integers in bytes: BBBS's records, the tagged configuration items,
// the WAV and zip headers all store their numbers lowest byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline uint16_t getLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int32_t getLe32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                   (uint32_t(p[3]) << 24));
}
inline void putLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(uint8_t* p, int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(u >> (8 * i));
}

// Appends the low `width` bytes of v to out, lowest first (higher bits are dropped).
inline void appendLe(std::string& out, uint32_t v, size_t width) {
    for (size_t i = 0; i < width; i++)
        out += static_cast<char>(uint8_t(v >> (8 * i)));
}
inline void appendLe16(std::string& out, uint32_t v) { appendLe(out, v, 2); }
inline void appendLe32(std::string& out, uint32_t v) { appendLe(out, v, 4); }
