// Literal record bytes, every field set, shared by the record tests and the tests of
// the code that keeps the fields it does not own.
#pragma once

#include <string>

#include "bbbs/msgrecord.h"

// Every field of a node record at its offset, with values that differ in each byte.
inline const std::string literalNodeRecord =
    std::string("\x11\x22"                                               // 0: kept
                "\x01"                                                   // 2: activity
                "\x07"                                                   // 3: status
                "\x40\x83\x00\x00"                                       // 4: speed 33600
                "\x1e\x0a"                                               // 8: login time 10:30
                "\x33\x44"                                               // 10: kept
                "Ann\0\0\0\0\0\0\0\0"                                    // 12: nick
                "\x01"                                                   // 23
                "Ann Lee\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"  // 24: name
                "\x78\x56\x34\x12",                                      // 54: last update
                58);

// A nodemessage record with every field set: node 0x01020304 (written little-endian),
// the 16-bit 0x00FF, a text and a sender name, both NUL-padded.
inline std::string literalMessage() {
    std::string b("\x04\x03\x02\x01\xff\x00", 6);
    std::string text = "stat\x01\xc4";
    b += text + std::string(256 - text.size(), '\0');
    std::string sender = "#chat:Kestrix";
    b += sender + std::string(80 - sender.size(), '\0');
    return b;
}

// A nodemessage record from a node, with its sender's name and text.
inline MsgRecord message(int node, const std::string& sender, const std::string& text) {
    MsgRecord r;
    r.senderNode = node;
    r.text = text;
    r.senderName = sender;
    return r;
}

// One tagged item as BBBS and kxcfg3 write it (tag, value length + 1, value, 0x00),
// built here without the writer under test.
inline std::string item(int tag, const std::string& value) {
    return std::string{static_cast<char>(tag & 0xFF), static_cast<char>(tag >> 8),
                       static_cast<char>(value.size() + 1)} +
           value + '\0';
}
