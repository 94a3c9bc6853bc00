// The 58-byte record of BBBS's node status file, one per node.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bbbs/bytes.h"

inline constexpr int nodeRecordSize = 58;

struct NodeRecord {
    std::array<uint8_t, 2> reserved0{};   // kept as the file had it
    uint8_t activity = 0;                 // 1 mail session, 2 group chat
    uint8_t status = 0;                   // 0 logged off, 1 active, ...
    int32_t speed = 0;                    // 0 local, 1 net, else bits per second
    uint16_t loginTime = 0;               // hours * 256 + minutes; 0xFFFF none
    std::array<uint8_t, 2> reserved10{};  // kept as the file had it
    std::array<uint8_t, 11> nick{};       // NUL-terminated
    uint8_t byte23 = 1;
    std::array<uint8_t, 30> callerName{};  // NUL-terminated
    int32_t lastUpdate = 0;                // Unix time of the last write
};

NodeRecord decodeNodeRecord(std::span<const uint8_t, nodeRecordSize> bytes);
void encodeNodeRecord(const NodeRecord& r, std::span<uint8_t, nodeRecordSize> bytes);
// Every whole record of a node file's bytes; a partial record at the end is left out.
std::vector<NodeRecord> decodeNodeRecords(std::string_view bytes);

// A node's speed as the lists show it: "local", "net" or the bits per second.
std::string nodeSpeedTextOf(int32_t speed);

// The record written for a node that has none yet.
NodeRecord defaultNodeRecord(uint16_t clockWord, int32_t unixNow);

// A node's state as the who lists show it: the activity kind where there is one,
// else the status code's text; codes BBBS may add later than the table show their
// number.
std::string nodeStatusText(const NodeRecord& r);
