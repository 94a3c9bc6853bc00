/*
 * Opens the user file anew for each scan or single read, so no file position is carried from one
 * call to the next. The two scans turn a bad start index, a failed seek and a failed read into the
 * same reported fault. The name search is built on the plain scan, while readUserRecord goes
 * straight to one fixed-size record.
 */
#include "robot/userfile.h"

#include <algorithm>
#include <thread>

#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"

namespace {

// The file is only read, yet its messages keep the mode word "wb" that SysOps know
// from them: opening it for writing would stop the robot on a user file that BBBS
// owns and the robot may only read.
const OpenMessages& userFileMessages() {
    static const OpenMessages m{"Can't open \"%s\" for \"wb\".", "", ""};
    return m;
}

void reportReadFault(Flavour flavour) {
    OpenMessages m;
    // The text goes into cantOpen so that the open-error path can report a read fault under the
    // same flavour.
    m.cantOpen = "General failure while reading \"%s\".";
    reportOpenError(FileError::IoError, userFilePathOf(), "wb", flavour, m);
}

}  // namespace

std::string userFilePathOf() { return boardPaths().userFile(); }

FileHandle openUserFile(Flavour flavour) {
    return OpenDataFileReadOnly(userFilePathOf(), "wb", flavour, userFileMessages());
}

bool scanUserFile(Flavour flavour, int32_t first, const UserVisit& visit) {
    FileHandle h = openUserFile(flavour);
    if (!h)
        return false;
    // The index is widened before the multiplication, so a large one cannot overflow 32 bits. A
    // negative index is reported as a read fault too.
    if (first < 0 || !h.seek(int64_t(first) * int64_t(userRecordSize))) {
        reportReadFault(flavour);
        return false;
    }
    if (scanUserRecords(h, first, visit) != FileError::None) {
        reportReadFault(flavour);
        return false;
    }
    return true;
}

bool scanUserFileInParts(Flavour flavour, int32_t first, int parts,
                         const UserPartVisitors& visitorOf) {
    FileHandle h = openUserFile(flavour);
    if (!h)
        return false;
    if (first < 0 || scanUserRecordsInParts(h, first, parts, visitorOf) != FileError::None) {
        reportReadFault(flavour);
        return false;
    }
    return true;
}

int userScanParts() {
    const unsigned processors = std::thread::hardware_concurrency();
    // The processor count is 0 when the system cannot tell it; the clamp makes that 1, and 16
    // becomes 4.
    return int(std::clamp(processors, 1u, 4u));
}

int32_t findUserIndex(const std::string& name) {
    const std::string upper = UpperCase(name);
    int32_t found = -1;
    // Returning false ends the scan at the first match, so a later record of the same name is not
    // looked at.
    bool read = scanUserFile(Flavour::GiveUp, 0, [&](int32_t index, std::string_view record) {
        if (userRecordName(record) != upper)
            return true;
        found = index;
        return false;
    });
    return read ? found : -1;
}

bool readUserRecord(int32_t n, UserRecord& out) {
    if (n < 0)
        return false;
    FileHandle h = openUserFile(Flavour::Fatal);
    if (!h)
        return false;
    std::string buf(userRecordSize, '\0');
    // A number past the end fails here without a message, and out is left as it was.
    if (!h.seek(int64_t(n) * int64_t(userRecordSize)) || !h.readAll(buf.data(), buf.size()))
        return false;
    return decodeRecordFrom(buf, decodeUserRecord, out);
}
