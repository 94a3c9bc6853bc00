// BBBS's user file bbbsuser.dat: 273-byte records without a header, record k is
// user number k and record 0 is the SysOp. The robot only ever reads it; the
// encoder exists for boards that bbsim makes and for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "bbbs/bytes.h"

#include "platform/files.h"

constexpr size_t userRecordSize = 273;

// The fields that the robot reads; every other byte is zero after encoding.
struct UserRecord {
    std::string name;        // upper case, at most 29 characters
    std::string address;     // street address
    std::string postalCode;  // postal code and state
    std::string phone;
    std::string birthDate;     // free text, as the caller typed it
    uint8_t status = 0;        // 0 active, 1 no login, 2 killed, 3 boot+kill
    uint8_t terminalType = 0;  // low 4 bits of offset 143
    uint8_t editor = 0;        // high 4 bits of offset 143
    uint8_t lines = 0;
    uint8_t charset = 0;
    uint8_t language = 0;
    uint8_t readMode = 0;    // low 4 bits of offset 147
    uint8_t grabFormat = 0;  // high 4 bits of offset 147
    uint8_t packer = 0;
    uint8_t protocol = 0;
    uint8_t nodemsgFilter = 0;
    int16_t timeLimit = 0;  // minutes; 0 = unlimited
    uint16_t timeBank = 0;
    uint16_t limit = 0;  // ratio level
    int32_t timesOn = 0;
    int32_t msgLeft = 0;
    int32_t msgRead = 0;
    int32_t msgDumped = 0;
    int32_t filesUp = 0;
    int32_t filesDown = 0;
    int32_t kbUp = 0;
    int32_t kbDown = 0;
    int32_t resume = 0;
    uint32_t access = 0;   // bits 0-7 SysOp level, bits 30-31 file access
    uint32_t options = 0;  // option bits (flash name, colours, ...)
    uint32_t lastOn = 0;   // packed dates
    uint32_t firstOn = 0;
    bool operator==(const UserRecord&) const = default;
};

// Offsets of the fields within a record, for readers that look at one field only.
namespace userfield {
constexpr size_t name = 0, nameWidth = 30;
constexpr size_t address = 46, postalCode = 76, textWidth = 30;
constexpr size_t phone = 106, birthDate = 124, shortWidth = 18;
constexpr size_t timeLimit = 151, timeBank = 157, limit = 159, timesOn = 161;
constexpr size_t msgLeft = 169, msgRead = 177, msgDumped = 185;
constexpr size_t filesUp = 193, filesDown = 201, kbUp = 209, kbDown = 217;
constexpr size_t resume = 225, access = 229, options = 233, lastOn = 241, firstOn = 245;
}  // namespace userfield

UserRecord decodeUserRecord(std::span<const uint8_t, userRecordSize> bytes);
void encodeUserRecord(const UserRecord& rec, std::span<uint8_t, userRecordSize> bytes);

// The name field alone (read up to its first NUL), without decoding the rest.
std::string_view userRecordName(std::string_view record);

// SysOp level and file access of the access word.
inline int userSysopLevel(uint32_t access) { return int(access & 0xFF); }
inline int userFileAccess(uint32_t access) { return int(access >> 30); }

// A packed date: day in bits 16-20, month in 21-24, year - 1980 in 25-31.
struct PackedDate {
    int day = 0, month = 0, year = 0;
};
PackedDate unpackDate(uint32_t packed);
uint32_t packDate(int year, int month, int day);

// Reads the open file from its current position to its end, record by record, and
// calls visit with each whole record's number and bytes; visit returns false to
// stop. A short record at the end is not visited. firstIndex is the number of the
// record at the current position. Returns None, or the read error.
using UserVisit = std::function<bool(int32_t index, std::string_view record)>;
[[nodiscard]] FileError scanUserRecords(FileHandle& file, int32_t firstIndex,
                                        const UserVisit& visit);

// The same from record `first` to the end of the file as it stands when the scan
// begins, cut into `parts` runs of records that are read at the same time, each by a
// thread of its own (run 0 by the caller), so that a big file costs about a part of
// its reading. visitorOf(part) is called once for each run, before the threads start,
// and gives the visitor of its records, which sees them in order; a visitor
// returning false ends its own run. A file cut short meanwhile gives whole records
// only. None, or the error of the first run whose read failed.
using UserPartVisitors = std::function<UserVisit(int part)>;
[[nodiscard]] FileError scanUserRecordsInParts(FileHandle& file, int32_t first, int parts,
                                               const UserPartVisitors& visitorOf);

// The number of the first record whose name equals upperName, or -1.
int32_t findUserIndexIn(std::string_view fileBytes, std::string_view upperName);
// The same over an open file read from its start; -1 also when a read fails.
int32_t findUserIndexInFile(FileHandle& file, std::string_view upperName);
