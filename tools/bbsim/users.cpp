// BBBS's user file on the demo board: written with the same record code the robot
// reads, and kept up to date as callers come and go.
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "bbbs/user.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/convert.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/replace.h"
#include "tools/bbsim/bbsim.h"

namespace {

// One believable user: where they live, when they were born (in the several forms
// callers type a date in), how they set up their account, and what they did.
struct DemoUser {
    const char* name;
    const char* address;
    const char* postal;
    const char* phone;
    const char* born;
    int timesOn, msgLeft, msgRead, filesUp, filesDown, kbUp, kbDown;
    int timeLimit, limit, sysopLevel;
};

const DemoUser demoUsers[] = {
    {"Kari Lahti", "Rantakatu 4 B 12", "90100 Oulu", "+358 8 311 2040", "24.12.75", 1210, 388, 9120,
     140, 35, 48200, 9100, 0, 0, 255},
    {"Mira Talvi", "Koulukatu 17", "33100 Tampere", "+358 3 222 1177", "12/24/75", 312, 95, 2210,
     12, 40, 3100, 11800, 90, 1, 10},
    {"Olli Haapanen", "Puistotie 3 A 5", "00200 Helsinki", "+358 9 675 430", "03 07 81", 188, 61,
     1502, 30, 22, 9400, 6100, 60, 2, 10},
    {"Sade Korpela", "Mäntytie 9", "40100 Jyväskylä", "+358 14 612 808", "14.02.1979", 97, 19, 640,
     4, 51, 800, 15600, 60, 1, 10},
    {"Tomas Lind", "Storgatan 22", "65100 Vasa", "+358 6 317 2299", "30.9.68", 455, 210, 5102, 61,
     61, 20400, 18800, 120, 3, 20},
    {"Ilse Varga", "Hämeenkatu 40", "15110 Lahti", "+358 3 781 0092", "7/4/84", 51, 3, 210, 0, 9, 0,
     2300, 45, 0, 10},
    {"Pekka Routa", "Kirkkokatu 2", "80100 Joensuu", "+358 13 126 455", "01 01 70", 820, 402, 7301,
     88, 120, 30050, 41200, 0, 4, 50},
    {"June Okafor", "Linnankatu 31", "20100 Turku", "+358 2 250 6600", "29.02.1980", 74, 27, 480, 6,
     6, 1500, 1400, 60, 2, 10},
    {"Aino Rask", "Satamakatu 8", "48100 Kotka", "+358 5 218 3030", "15.08.1990", 12, 0, 33, 0, 2,
     0, 310, 30, 0, 10},
    {"Ann Lee", "Aleksanterinkatu 5", "00100 Helsinki", "+358 9 611 7070", "05.11.1972", 41, 10,
     300, 2, 7, 420, 2100, 60, 1, 10},
};


UserRecord recordOf(const DemoUser& u, int index) {
    UserRecord r;
    r.name = UpperCase(utf8ToCp437(u.name));
    r.address = utf8ToCp437(u.address);
    r.postalCode = utf8ToCp437(u.postal);
    r.phone = u.phone;
    r.birthDate = u.born;
    r.terminalType = uint8_t(1 + index % 2);  // ANSI or Dummy-ANSI
    r.editor = uint8_t(index % 3);
    r.lines = uint8_t(index % 3 == 0 ? 25 : 50);
    r.charset = uint8_t(index % 3 == 1 ? 2 : 0);
    r.language = uint8_t(index % 2);
    r.readMode = uint8_t(index % 4);
    r.grabFormat = uint8_t(index % 7);
    r.packer = uint8_t(2 + index % 3);
    r.protocol = uint8_t(index % 9);
    r.options = index % 2 ? (1u << 3) | (1u << 5) : (1u << 10);
    r.timeLimit = int16_t(u.timeLimit);
    r.timeBank = uint16_t(index * 15);
    r.limit = uint16_t(u.limit);
    r.timesOn = u.timesOn;
    r.msgLeft = u.msgLeft;
    r.msgRead = u.msgRead;
    r.msgDumped = u.msgRead / 20;
    r.filesUp = u.filesUp;
    r.filesDown = u.filesDown;
    r.kbUp = u.kbUp;
    r.kbDown = u.kbDown;
    r.access = (index == 0 ? 3u : 1u + index % 3u) << 30 | uint32_t(u.sysopLevel);
    r.firstOn = packDate(1994 + index % 5, 1 + index % 12, 1 + index * 2);
    r.lastOn = packDate(1998, 12, 1 + index);
    return r;
}

// BBBS's nodes change the user file one at a time. bbsim's processes do the same:
// each reads, changes and replaces the whole file while it holds this lock, else two
// logins at once would each write back the file without the other's change. The
// lock is flock(), which the robot's open rule (record locks) does not wait for, as
// it does not wait for BBBS's own. A lock won on a file that was replaced
// meanwhile is let go and the new file taken.
class UserFileLock {
public:
    UserFileLock() {
        const std::string path = boardPaths().userFile();
        for (;;) {
            fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0 || pathNamesOpenFile(path, fd_))
                return;  // no file yet: the first writer makes it
            ::close(fd_);
        }
    }
    ~UserFileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UserFileLock(const UserFileLock&) = delete;
    UserFileLock& operator=(const UserFileLock&) = delete;

private:
    int fd_ = -1;
};

// The whole file, or nothing when the board has none yet.
bool readUsers(std::string& bytes) {
    const std::string path = boardPaths().userFile();
    return readWholeFile(path, bytes) || !fileExists(path);
}

// Rewrites one record, or appends it, in one replacement of the file.
bool putUser(std::string& bytes, int32_t index, const UserRecord& r) {
    std::string rec = recordBytes(r, encodeUserRecord);
    if (index < 0)
        bytes.resize(bytes.size() / userRecordSize * userRecordSize);
    size_t at = index < 0 ? bytes.size() : size_t(index) * userRecordSize;
    bytes.replace(at, index < 0 ? 0 : userRecordSize, rec);
    return writeFileAtomic(boardPaths().userFile(), bytes);
}

}  // namespace

std::string demoUserFile() {
    std::string bytes;
    for (size_t i = 0; i < std::size(demoUsers); i++)
        bytes += recordBytes(recordOf(demoUsers[i], int(i)), encodeUserRecord);
    return bytes;
}

bool userLogsIn(const std::string& name, UserRecord& out) {
    UserFileLock lock;
    std::string bytes;
    if (!readUsers(bytes))
        return false;
    int32_t index = findUserIndexIn(bytes, UpperCase(name));
    if (index >= 0)
        return decodeRecordFrom(std::string_view(bytes).substr(size_t(index) * userRecordSize),
                                decodeUserRecord, out);
    // BBBS registers a new caller at the first login: no calls counted yet.
    out = UserRecord{};
    out.name = UpperCase(name);
    out.timeLimit = 60;
    out.terminalType = 1;
    out.lines = 25;
    out.firstOn = out.lastOn = packDate(1998, 12, 24);
    return putUser(bytes, -1, out);
}

bool userLogsOut(const std::string& name, const CallActivity& call) {
    UserFileLock lock;
    std::string bytes;
    if (!readUsers(bytes))
        return false;
    int32_t index = findUserIndexIn(bytes, UpperCase(name));
    if (index < 0)
        return true;  // not a user of this board: nothing to count
    UserRecord r;
    // Cannot fail: the index is that of a whole record of bytes.
    (void)decodeRecordFrom(std::string_view(bytes).substr(size_t(index) * userRecordSize),
                           decodeUserRecord, r);
    r.timesOn += 1;
    r.msgLeft += call.left;
    r.msgRead += call.read;
    r.msgDumped += call.dumped;
    r.filesUp += call.up;
    r.filesDown += call.down;
    r.kbUp += call.kbUp;
    r.kbDown += call.kbDown;
    return putUser(bytes, index, r);
}
