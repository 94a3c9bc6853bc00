// Little-endian integers and fixed-width text fields, as BBBS's binary records store them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
    for (int i = 0; i < 4; i++) p[i] = uint8_t(u >> (8 * i));
}

// A NUL-terminated or zero-padded text of at most width bytes.
std::string getFixedText(const uint8_t* p, size_t width);
// Writes text into width bytes, cut to width - 1 so that a NUL always ends it, zero-padded.
void putFixedText(uint8_t* p, size_t width, const std::string& text);

// The same for the text fields of the records, kept as byte arrays.
template <size_t N>
std::string fieldText(const std::array<uint8_t, N>& f) { return getFixedText(f.data(), N); }
template <size_t N>
void setFieldText(std::array<uint8_t, N>& f, const std::string& text) {
    putFixedText(f.data(), N, text);
}

// Every whole record of `size` bytes in `bytes`, decoded in order; a partial record at
// the end is left out.
template <class Record>
std::vector<Record> decodeRecords(std::string_view bytes, size_t size,
                                  Record (*decode)(const uint8_t*)) {
    std::vector<Record> out;
    const auto* base = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t off = 0; off + size <= bytes.size(); off += size)
        out.push_back(decode(base + off));
    return out;
}
