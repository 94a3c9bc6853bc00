// Fixed-width text fields and runs of records, as BBBS's binary files store them; their
// little-endian integers come from platform/littleendian.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/littleendian.h"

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
