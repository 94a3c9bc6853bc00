// Feeds arbitrary bytes as BBBS's user file: every whole record decodes, its texts
// stay inside their fields, a record whose texts fit encodes back to the bytes the
// robot reads, the scan over the file visits exactly the whole records in order, and
// a name search finds the first record of that name, in memory and on disk alike.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unistd.h>

#include "bbbs/user.h"
#include "fuzz/check.h"
#include "support/fixture.h"

namespace {

namespace f = userfield;

bool fits(const UserRecord& r) {
    return r.name.size() < f::nameWidth && r.address.size() < f::textWidth &&
           r.postalCode.size() < f::textWidth && r.phone.size() < f::shortWidth &&
           r.birthDate.size() < f::shortWidth;
}

void checkRecord(std::string_view record) {
    UserRecord r;
    check(decodeRecordFrom(record, decodeUserRecord, r));
    check(r.name.size() <= f::nameWidth && r.address.size() <= f::textWidth);
    check(r.postalCode.size() <= f::textWidth && r.phone.size() <= f::shortWidth);
    check(r.birthDate.size() <= f::shortWidth);
    check(r.name.find('\0') == std::string::npos);
    check(userRecordName(record) == r.name);
    check(r.terminalType < 16 && r.editor < 16 && r.readMode < 16 && r.grabFormat < 16);
    UserRecord back;
    check(decodeRecordFrom(recordBytes(r, encodeUserRecord), decodeUserRecord, back));
    if (fits(r))
        check(back == r);
    for (uint32_t packed : {r.lastOn, r.firstOn}) {
        PackedDate d = unpackDate(packed);
        check(d.day >= 0 && d.day <= 31 && d.month >= 0 && d.month <= 15);
        check(d.year >= 1980 && d.year <= 1980 + 127);
        check(packDate(d.year, d.month, d.day) == (packed & 0xFFFF0000u));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TempDir dir;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    UserRecord untouched;
    untouched.name = "KEEP";
    check(decodeRecordFrom(bytes, decodeUserRecord, untouched) == (size >= userRecordSize));
    const size_t count = size / userRecordSize;
    for (size_t k = 0; k < count; k++)
        checkRecord(bytes.substr(k * userRecordSize, userRecordSize));

    const std::string path = dir / "bbbsuser.dat";
    writeBytes(path, std::string(bytes));
    FileHandle file;
    check(fileOpen(path, false, file) == FileError::None);
    size_t visited = 0;
    check(scanUserRecords(file, 5, [&](int32_t index, std::string_view record) {
              check(index == int32_t(5 + visited));
              check(record == bytes.substr(visited * userRecordSize, userRecordSize));
              visited++;
              return true;
          }) == FileError::None);
    check(visited == count);

    // The last record's name is looked for; its first bearer must be found.
    const std::string name =
        count ? std::string(userRecordName(bytes.substr((count - 1) * userRecordSize))) : "NOBODY";
    const int32_t found = findUserIndexIn(bytes, name);
    check(found == findUserIndexInFile(file, name));
    if (count) {
        check(found >= 0 && size_t(found) < count);
        check(userRecordName(bytes.substr(size_t(found) * userRecordSize)) == name);
        for (int32_t k = 0; k < found; k++)
            check(userRecordName(bytes.substr(size_t(k) * userRecordSize)) != name);
    } else {
        check(found == -1);
    }
    return 0;
}
