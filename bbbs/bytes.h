// Fixed-width text fields and records, as BBBS's binary files store them; their
// little-endian integers come from platform/littleendian.h.
//
// Every record codec has one shape: `X decodeX(std::span<const uint8_t, xSize>)` and
// `void encodeX(const X&, std::span<uint8_t, xSize>)`, the encoder writing every byte
// of its span. The helpers below take records to and from strings of bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/littleendian.h"

// A NUL-terminated or zero-padded text of at most width bytes.
std::string getFixedText(const uint8_t* p, size_t width);
// Writes text into width bytes, cut to width - 1 so that a NUL always ends it, zero-padded.
void putFixedText(uint8_t* p, size_t width, const std::string& text);

// The same for the text fields of the records, kept as byte arrays.
template <size_t N> std::string fieldText(const std::array<uint8_t, N>& f) {
    return getFixedText(f.data(), N);
}
template <size_t N> void setFieldText(std::array<uint8_t, N>& f, const std::string& text) {
    putFixedText(f.data(), N, text);
}

// The `Size` bytes of a record at `offset` in `bytes`, which must hold them all.
template <size_t Size>
std::span<const uint8_t, Size> recordSpan(std::string_view bytes, size_t offset = 0) {
    return std::span<const uint8_t, Size>(reinterpret_cast<const uint8_t*>(bytes.data()) + offset,
                                          Size);
}
template <size_t Size> std::span<uint8_t, Size> recordSpan(std::string& bytes, size_t offset = 0) {
    return std::span<uint8_t, Size>(reinterpret_cast<uint8_t*>(bytes.data()) + offset, Size);
}

// Decodes the record in the first bytes of `bytes` into `out`; false, and `out`
// untouched, when there are fewer than a record's.
template <class Record, size_t Size, class Out>
[[nodiscard]] bool decodeRecordFrom(std::string_view bytes,
                                    Record (*decode)(std::span<const uint8_t, Size>), Out& out) {
    if (bytes.size() < Size)
        return false;
    out = decode(recordSpan<Size>(bytes));
    return true;
}
// The record in the first bytes of `bytes`, or `fallback` when they are too few.
template <class Record, size_t Size>
Record decodeRecordOr(std::string_view bytes, Record (*decode)(std::span<const uint8_t, Size>),
                      std::type_identity_t<Record> fallback) {
    (void)decodeRecordFrom(bytes, decode, fallback);  // too few bytes leave the fallback
    return fallback;
}

// A value encoded as the `Size` bytes of its record.
template <class Arg, size_t Size>
std::string recordBytes(const std::type_identity_t<std::remove_cvref_t<Arg>>& value,
                        void (*encode)(Arg, std::span<uint8_t, Size>)) {
    std::string out(Size, '\0');
    encode(value, recordSpan<Size>(out));
    return out;
}

// Every whole record in `bytes`, decoded in order; a partial record at the end is left out.
template <class Record, size_t Size>
std::vector<Record> decodeRecords(std::string_view bytes,
                                  Record (*decode)(std::span<const uint8_t, Size>)) {
    std::vector<Record> out;
    for (size_t off = 0; off + Size <= bytes.size(); off += Size)
        out.push_back(decode(recordSpan<Size>(bytes, off)));
    return out;
}
