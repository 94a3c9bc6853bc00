// Tagged-item files: kxcfg3.000 and BBBS's bbbscfg4.000 / bbbscfg4.NNN.
//
// An item is a 16-bit little-endian tag, a length byte L, then L bytes of which the
// last is a 0x00 written after the value. The file has no header and no count; it
// ends at end of file. Nothing here trusts the length bytes: an item that runs past
// the end stops the reader with the offset of that item.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files.h"

// How many of an item's L bytes are its value.
enum class ValueRule {
    DropLast,    // always L - 1 (kxcfg3.000, node log paths)
    KeepSingle,  // L - 1, except that L = 1 keeps its one byte (BBBS start-up reads)
};

struct [[nodiscard]] TaggedResult {
    bool ok = true;
    // The open or read failure, or None when the file was opened and read.
    FileError error = FileError::None;
    // Offset of the first item that is cut short (or of the read fault); -1 when ok.
    long badOffset = -1;
    int items = 0;  // items handed to the handler
};

using TaggedHandler = std::function<void(int tag, const std::string& value)>;

// Calls the handler with every whole item in file order; items before a damaged
// one are delivered, nothing after it.
TaggedResult ReadTaggedItems(const std::string& path, const TaggedHandler& handler,
                             ValueRule rule = ValueRule::DropLast);
// The same on an open file, from its current position.
TaggedResult ReadTaggedItems(FileHandle& file, const TaggedHandler& handler,
                             ValueRule rule = ValueRule::DropLast);
// The same on bytes in memory (fuzzing, benchmarks).
TaggedResult ParseTaggedItems(std::string_view bytes, const TaggedHandler& handler,
                              ValueRule rule = ValueRule::DropLast);

// The longest value an item can hold: its length byte stores value length + 1.
constexpr size_t maxItemValue = 254;

// Appends one item to `out`; an empty value is not written, a longer value than
// maxItemValue is cut to it.
void WriteConfigItem(std::string& out, int tag, std::string_view value);

// Integers are stored unsigned and wrap: 70000 becomes 4464 in 16 bits.
std::string EncodeWord16(int32_t n);
std::string EncodeWord24(int32_t n);
std::string EncodeFlag(bool b);
// Missing high bytes read as 0, so a 1-byte value reads as that byte.
int32_t DecodeWord16(std::string_view value);
int32_t DecodeWord24(std::string_view value);
bool DecodeFlag(std::string_view value);
