/*
 * Converts user records between their 273 bytes and UserRecord, and visits or finds records
 * without decoding them. The decoder and the encoder share one set of offsets, so a field must
 * move in both at once. The scans hand out raw views of whole records and the visitor picks what
 * it needs, as findUserIndexInFile does with userRecordName. scanUserRecords reads serially and
 * joins records split between blocks, while scanUserRecordsInParts reads at explicit offsets, each
 * run with its own buffer, visitor and error slot.
 */
#include "bbbs/user.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "bbbs/bytes.h"
#include "platform/readahead.h"

namespace {

namespace f = userfield;

// Records a read of a scan in parts: about a megabyte.
constexpr int64_t scanBlockRecords = 3841;

constexpr size_t offStatus = 142, offTermEditor = 143, offLines = 144, offCharset = 145,
                 offLanguage = 146, offReadGrab = 147, offPacker = 148, offProtocol = 149,
                 offFilter = 150;

// Keeps the bit pattern: an access word with bit 31 set stays a large positive number, so that
// userFileAccess shifts down to 0..3.
uint32_t getLeU32(const uint8_t* p) { return uint32_t(getLe32(p)); }

}  // namespace

UserRecord decodeUserRecord(std::span<const uint8_t, userRecordSize> bytes) {
    const uint8_t* p = bytes.data();
    UserRecord r;
    r.name = getFixedText(p + f::name, f::nameWidth);
    r.address = getFixedText(p + f::address, f::textWidth);
    r.postalCode = getFixedText(p + f::postalCode, f::textWidth);
    r.phone = getFixedText(p + f::phone, f::shortWidth);
    r.birthDate = getFixedText(p + f::birthDate, f::shortWidth);
    r.status = p[offStatus];
    r.terminalType = p[offTermEditor] & 0x0F;
    r.editor = p[offTermEditor] >> 4;
    r.lines = p[offLines];
    r.charset = p[offCharset];
    r.language = p[offLanguage];
    r.readMode = p[offReadGrab] & 0x0F;
    r.grabFormat = p[offReadGrab] >> 4;
    r.packer = p[offPacker];
    r.protocol = p[offProtocol];
    r.nodemsgFilter = p[offFilter];
    // The stored 16 bits are taken as signed, so 0xFFFF reads as -1.
    r.timeLimit = int16_t(getLe16(p + f::timeLimit));
    r.timeBank = getLe16(p + f::timeBank);
    r.limit = getLe16(p + f::limit);
    r.timesOn = getLe32(p + f::timesOn);
    r.msgLeft = getLe32(p + f::msgLeft);
    r.msgRead = getLe32(p + f::msgRead);
    r.msgDumped = getLe32(p + f::msgDumped);
    r.filesUp = getLe32(p + f::filesUp);
    r.filesDown = getLe32(p + f::filesDown);
    r.kbUp = getLe32(p + f::kbUp);
    r.kbDown = getLe32(p + f::kbDown);
    r.resume = getLe32(p + f::resume);
    r.access = getLeU32(p + f::access);
    r.options = getLeU32(p + f::options);
    r.lastOn = getLeU32(p + f::lastOn);
    r.firstOn = getLeU32(p + f::firstOn);
    return r;
}

void encodeUserRecord(const UserRecord& r, std::span<uint8_t, userRecordSize> bytes) {
    // Clears the bytes no field covers, so equal records encode to equal bytes whatever the buffer
    // held before.
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    uint8_t* p = bytes.data();
    putFixedText(p + f::name, f::nameWidth, r.name);
    putFixedText(p + f::address, f::textWidth, r.address);
    putFixedText(p + f::postalCode, f::textWidth, r.postalCode);
    putFixedText(p + f::phone, f::shortWidth, r.phone);
    putFixedText(p + f::birthDate, f::shortWidth, r.birthDate);
    p[offStatus] = r.status;
    // Two values share the byte: terminalType 2 and editor 3 give 0x32. Only the low four bits of
    // each survive, so an editor of 16 comes back as 0.
    p[offTermEditor] = uint8_t((r.terminalType & 0x0F) | (r.editor << 4));
    p[offLines] = r.lines;
    p[offCharset] = r.charset;
    p[offLanguage] = r.language;
    p[offReadGrab] = uint8_t((r.readMode & 0x0F) | (r.grabFormat << 4));
    p[offPacker] = r.packer;
    p[offProtocol] = r.protocol;
    p[offFilter] = r.nodemsgFilter;
    putLe16(p + f::timeLimit, uint16_t(r.timeLimit));
    putLe16(p + f::timeBank, r.timeBank);
    putLe16(p + f::limit, r.limit);
    putLe32(p + f::timesOn, r.timesOn);
    putLe32(p + f::msgLeft, r.msgLeft);
    putLe32(p + f::msgRead, r.msgRead);
    putLe32(p + f::msgDumped, r.msgDumped);
    putLe32(p + f::filesUp, r.filesUp);
    putLe32(p + f::filesDown, r.filesDown);
    putLe32(p + f::kbUp, r.kbUp);
    putLe32(p + f::kbDown, r.kbDown);
    putLe32(p + f::resume, r.resume);
    putLe32(p + f::access, int32_t(r.access));
    putLe32(p + f::options, int32_t(r.options));
    putLe32(p + f::lastOn, int32_t(r.lastOn));
    putLe32(p + f::firstOn, int32_t(r.firstOn));
}

// The result points into the caller's bytes and lives no longer than they do. A name filling all
// 30 bytes needs no NUL.
std::string_view userRecordName(std::string_view record) {
    size_t width = record.size() < f::nameWidth ? record.size() : f::nameWidth;
    size_t n = 0;
    while (n < width && record[n] != '\0')
        n++;
    return record.substr(0, n);
}

PackedDate unpackDate(uint32_t packed) {
    PackedDate d;
    d.day = int((packed >> 16) & 0x1F);
    d.month = int((packed >> 21) & 0x0F);
    d.year = int(packed >> 25) + 1980;
    return d;
}

// 9 March 2024 gives 44 << 25 | 3 << 21 | 9 << 16 = 0x58690000, with the low 16 bits zero. Seven
// bits hold the years 1980 to 2107; 2108 wraps round to 1980.
uint32_t packDate(int year, int month, int day) {
    return (uint32_t(year - 1980) & 0x7F) << 25 | (uint32_t(month) & 0x0F) << 21 |
           (uint32_t(day) & 0x1F) << 16;
}

FileError scanUserRecords(FileHandle& file, int32_t firstIndex, const UserVisit& visit) {
    BlockReader blocks(file);
    std::array<char, userRecordSize> cut{};  // a record split between two blocks
    size_t have = 0;                         // of it so far
    int32_t index = firstIndex;
    for (std::string_view b; !(b = blocks.next()).empty();) {
        if (have > 0) {
            // With a first block of 1000 bytes, three records take 819 and 181 stay in cut; the
            // next block then supplies the missing 92.
            const size_t take = std::min(userRecordSize - have, b.size());
            std::memcpy(cut.data() + have, b.data(), take);
            have += take;
            b.remove_prefix(take);
            // A block too small to complete the record was used up whole, so the next one goes on
            // filling cut.
            if (have < userRecordSize)
                continue;
            have = 0;
            if (!visit(index++, std::string_view(cut.data(), cut.size())))
                return FileError::None;
        }
        const size_t whole = b.size() / userRecordSize * userRecordSize;
        for (size_t at = 0; at < whole; at += userRecordSize)
            if (!visit(index++, b.substr(at, userRecordSize)))
                return FileError::None;
        // The rest is always shorter than one record, so it fits in cut.
        have = b.size() - whole;
        std::memcpy(cut.data(), b.data() + whole, have);
    }
    return blocks.error();  // a short record at the end is left out
}

FileError scanUserRecordsInParts(FileHandle& file, int32_t first, int parts,
                                 const UserPartVisitors& visitorOf) {
    const int64_t size = file.size();
    if (size < 0)
        return fileErrorFromErrno(errno);
    // The division drops a short record at the end, and a first beyond the end counts as no
    // records.
    const int64_t records = std::max<int64_t>(0, size / int64_t(userRecordSize) - first);
    // No run is left without records, except that an empty range still gets one run.
    parts = int(std::max<int64_t>(1, std::min<int64_t>(parts, records)));
    std::vector<UserVisit> visitors;
    for (int k = 0; k < parts; k++)
        visitors.push_back(visitorOf(k));
    // One slot for each run, so the threads store their errors without a lock.
    std::vector<FileError> errors(size_t(parts), FileError::None);
    auto run = [&](int k) {
        // Each run ends where the next begins: 10 records in 3 parts give 0-3, 3-6 and 6-10, the
        // end excluded.
        const int64_t from = first + records * k / parts, to = first + records * (k + 1) / parts;
        std::string buf(scanBlockRecords * userRecordSize, '\0');
        for (int64_t r = from; r < to;) {
            const size_t want =
                size_t(std::min<int64_t>(scanBlockRecords, to - r)) * userRecordSize;
            const ssize_t got = file.readSomeAt(r * int64_t(userRecordSize), buf.data(), want);
            if (got < 0) {
                errors[size_t(k)] = fileErrorFromErrno(errno);
                return;
            }
            // A read may end inside a record. Only whole ones are visited and r moves past those
            // alone, so the cut one is read again from its start.
            const size_t whole = size_t(got) / userRecordSize;
            if (whole == 0)
                return;  // the file was cut short here
            for (size_t i = 0; i < whole; i++, r++)
                if (!visitors[size_t(k)](
                        int32_t(r),
                        std::string_view(buf.data() + i * userRecordSize, userRecordSize)))
                    return;
        }
    };
    runInParts(parts, run);
    // Goes by run number, not by time; a failed run does not stop the others, whose visitors may
    // have seen all their records.
    for (FileError e : errors)
        if (e != FileError::None)
            return e;
    return FileError::None;
}

int32_t findUserIndexIn(std::string_view fileBytes, std::string_view upperName) {
    int32_t index = 0;
    // The bytes are compared exactly, so upperName must already be in the case the file uses. Of
    // duplicate names the lowest number wins.
    for (size_t at = 0; at + userRecordSize <= fileBytes.size(); at += userRecordSize, index++)
        if (userRecordName(fileBytes.substr(at, userRecordSize)) == upperName)
            return index;
    return -1;
}

int32_t findUserIndexInFile(FileHandle& file, std::string_view upperName) {
    int32_t found = -1;
    // The scan starts at the handle's current position, so without the rewind the numbers counted
    // from 0 would not match the records.
    if (!file.seek(0))
        return -1;
    FileError err = scanUserRecords(file, 0, [&](int32_t index, std::string_view record) {
        if (userRecordName(record) != upperName)
            return true;
        found = index;
        return false;
    });
    return err == FileError::None ? found : -1;
}
