/*
 * Reads and writes tagged items. The path overload opens the file and passes the handle on, the
 * handle overload loads the remaining bytes into memory, and the parser walks them, calling the
 * handler for each whole item. The encoders produce values for WriteConfigItem, and the decoders
 * take the values a handler receives.
 */
#include "bbbs/tagged.h"

#include "platform/littleendian.h"

namespace {

constexpr size_t headerSize = 3;  // tag (2) + length byte (1)

// Length 0 is handled first, since subtracting 1 from it would wrap to a huge size.
size_t valueLength(uint8_t lengthByte, ValueRule rule) {
    if (lengthByte == 0)
        return 0;
    if (lengthByte == 1 && rule == ValueRule::KeepSingle)
        return 1;
    return lengthByte - 1u;
}

}  // namespace

TaggedResult ParseTaggedItems(std::string_view bytes, const TaggedHandler& handler,
                              ValueRule rule) {
    TaggedResult r;
    size_t pos = 0;
    // One buffer serves all items, so a handler that keeps a value must copy it.
    std::string value;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < headerSize) {
            r.ok = false, r.badOffset = static_cast<long>(pos);
            return r;
        }
        int tag = static_cast<uint8_t>(bytes[pos]) | static_cast<uint8_t>(bytes[pos + 1]) << 8;
        uint8_t len = static_cast<uint8_t>(bytes[pos + 2]);
        // The header check above keeps this subtraction from wrapping below zero.
        if (bytes.size() - pos - headerSize < len) {
            r.ok = false, r.badOffset = static_cast<long>(pos);
            return r;
        }
        value.assign(bytes.substr(pos + headerSize, valueLength(len, rule)));
        handler(tag, value);
        r.items++;
        // Steps by the stored length, not the value's, to pass the terminator: length 3 moves 6
        // bytes. Length 0 still moves 3, so the loop ends.
        pos += headerSize + len;
    }
    return r;
}

TaggedResult ReadTaggedItems(FileHandle& file, const TaggedHandler& handler, ValueRule rule) {
    std::string bytes;
    if (!file.readToEnd(bytes)) {
        // Whole items before the fault still count; the fault is where reading stopped.
        TaggedResult r = ParseTaggedItems(bytes, handler, rule);
        r.ok = false;
        r.error = FileError::IoError;
        // Replaces any offset the parser set for an item cut short by the fault.
        r.badOffset = static_cast<long>(bytes.size());
        return r;
    }
    return ParseTaggedItems(bytes, handler, rule);
}

TaggedResult ReadTaggedItems(const std::string& path, const TaggedHandler& handler,
                             ValueRule rule) {
    FileHandle file;
    FileError err = fileOpen(path, false, file);
    if (err != FileError::None) {
        TaggedResult r;
        r.ok = false;
        r.error = err;
        return r;
    }
    return ReadTaggedItems(file, handler, rule);
}

void WriteConfigItem(std::string& out, int tag, std::string_view value) {
    if (value.empty())
        return;
    if (value.size() > maxItemValue)
        value = value.substr(0, maxItemValue);
    appendLe16(out, static_cast<uint32_t>(tag));
    // The count includes the terminator; the cut to 254 keeps it within one byte.
    out += static_cast<char>(value.size() + 1);
    out += value;
    out += '\0';
}

std::string EncodeWord16(int32_t n) {
    std::string out;
    appendLe16(out, static_cast<uint32_t>(n));
    return out;
}

std::string EncodeWord24(int32_t n) {
    std::string out;
    appendLe(out, static_cast<uint32_t>(n), 3);
    return out;
}

std::string EncodeFlag(bool b) { return std::string(1, b ? '\x01' : '\x00'); }

namespace {
int32_t decodeLittle(std::string_view value, size_t width) {
    // Collected unsigned and never sign-extended: -1 stored in 16 bits reads back as 65535.
    uint32_t n = 0;
    for (size_t i = 0; i < width && i < value.size(); i++)
        n |= static_cast<uint32_t>(static_cast<uint8_t>(value[i])) << (8 * i);
    return static_cast<int32_t>(n);
}
}  // namespace

int32_t DecodeWord16(std::string_view value) { return decodeLittle(value, 2); }
int32_t DecodeWord24(std::string_view value) { return decodeLittle(value, 3); }
bool DecodeFlag(std::string_view value) { return !value.empty() && value[0] != '\0'; }
