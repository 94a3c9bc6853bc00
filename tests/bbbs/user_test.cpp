/*
 * Checks the fixed-size user record and the scans over a file of such records. A record built byte
 * by byte is decoded field by field and encoded again, which pins offsets, byte order and signs.
 * The file tests then write records that carry their own number, so a visitor can tell a shifted,
 * torn or misplaced record from the right one. The scans are run whole, stopped early, started in
 * the middle, split in parts, and with the file cut short while they run.
 */
#include "bbbs/user.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "support/fixture.h"

namespace {

// One record laid out by hand, byte by byte, as BBBS writes it.
std::string literalRecord() {
    // Starts as zeros, so a byte not set below is zero and the encoder must give zero there too.
    std::string b(userRecordSize, '\0');
    // Writes the values from offset at onwards. It does not make the string longer, so offset and
    // count must stay within the record.
    auto put = [&](size_t at, std::initializer_list<int> bytes) {
        for (int v : bytes)
            b[at++] = char(v);
    };
    b.replace(0, 9, "ANN SMITH");
    b.replace(30, 4, "junk");  // a field the robot does not read
    b.replace(46, 11, "Main St. 12");
    b.replace(76, 12, "00100 Uusim.");
    b.replace(106, 9, "555-12345");
    b.replace(124, 8, "24.12.75");
    // Nine one-byte settings, two of them shared by a pair of fields: 0x31 holds editor 3 in its
    // high half and terminal type 1 in its low half, and 0x42 holds grab format 4 and read mode 2.
    put(142, {2, 0x31, 25, 2, 1, 0x42, 3, 7, 9});
    put(151, {0xFF, 0xFF});        // time limit -1
    // Numbers have their low byte first: 0x2710 is 10000.
    put(157, {0x10, 0x27});        // time bank 10000
    put(159, {3, 0});              // limit level 3
    put(161, {0x2C, 0x01, 0, 0});  // times on 300
    put(169, {7, 0, 0, 0});
    put(177, {0x39, 0x30, 0, 0});  // 12345 read
    put(185, {2, 0, 0, 0});
    put(193, {10, 0, 0, 0});
    put(201, {3, 0, 0, 0});
    put(209, {0x00, 0x00, 0x01, 0});     // 65536 kB up
    put(217, {0xFE, 0xFF, 0xFF, 0xFF});  // -2 kB down
    put(225, {5, 0, 0, 0});
    // Read as one number this is 0xC00000FF: the low byte is the level, and the top two bits, both
    // set, give access 3.
    put(229, {0xFF, 0, 0, 0xC0});  // level 255, access "Up & Down"
    put(233, {0x08, 0x01, 0, 0});
    // The date is in the upper 16 bits as years since 1980 times 512, month times 32 and day: 18 *
    // 512 + 12 * 32 + 24 = 9624, which is 0x2598. The lower 16 bits are zero here.
    put(241, {0, 0, 0x98, 0x25});  // 24.12.1998
    put(245, {0, 0, 0x21, 0x00});  // 1.1.1980
    return b;
}

}  // namespace

TEST(UserRecord, DecodesEveryFieldFromLiteralBytes) {
    UserRecord r;
    ASSERT_TRUE(decodeRecordFrom(literalRecord(), decodeUserRecord, r));
    EXPECT_EQ(r.name, "ANN SMITH");
    EXPECT_EQ(r.address, "Main St. 12");
    EXPECT_EQ(r.postalCode, "00100 Uusim.");
    EXPECT_EQ(r.phone, "555-12345");
    EXPECT_EQ(r.birthDate, "24.12.75");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.terminalType, 1);
    EXPECT_EQ(r.editor, 3);
    EXPECT_EQ(r.lines, 25);
    EXPECT_EQ(r.charset, 2);
    EXPECT_EQ(r.language, 1);
    EXPECT_EQ(r.readMode, 2);
    EXPECT_EQ(r.grabFormat, 4);
    EXPECT_EQ(r.packer, 3);
    EXPECT_EQ(r.protocol, 7);
    EXPECT_EQ(r.nodemsgFilter, 9);
    // The bytes FF FF must be read as signed, or the limit would come out as 65535.
    EXPECT_EQ(r.timeLimit, -1);
    EXPECT_EQ(r.timeBank, 10000);
    EXPECT_EQ(r.limit, 3);
    EXPECT_EQ(r.timesOn, 300);
    EXPECT_EQ(r.msgLeft, 7);
    EXPECT_EQ(r.msgRead, 12345);
    EXPECT_EQ(r.msgDumped, 2);
    EXPECT_EQ(r.filesUp, 10);
    EXPECT_EQ(r.filesDown, 3);
    EXPECT_EQ(r.kbUp, 65536);
    EXPECT_EQ(r.kbDown, -2);
    EXPECT_EQ(r.resume, 5);
    EXPECT_EQ(userSysopLevel(r.access), 255);
    EXPECT_EQ(userFileAccess(r.access), 3);
    EXPECT_EQ(r.options, 0x108u);
    PackedDate last = unpackDate(r.lastOn);
    EXPECT_EQ(last.day, 24);
    EXPECT_EQ(last.month, 12);
    EXPECT_EQ(last.year, 1998);
    PackedDate first = unpackDate(r.firstOn);
    EXPECT_EQ(first.day, 1);
    EXPECT_EQ(first.month, 1);
    EXPECT_EQ(first.year, 1980);
}

TEST(UserRecord, EncodesTheSameBytesLessTheUnreadFields) {
    UserRecord r;
    ASSERT_TRUE(decodeRecordFrom(literalRecord(), decodeUserRecord, r));
    std::string expect = literalRecord();
    // The bytes at 30 have no place in UserRecord, so they come back as zeros. Writing an encoded
    // record over one on disk would therefore wipe what BBBS keeps there.
    expect.replace(30, 4, std::string(4, '\0'));
    EXPECT_EQ(recordBytes(r, encodeUserRecord), expect);
    // packDate leaves the lower 16 bits zero, which is why it equals the stored value whole.
    EXPECT_EQ(packDate(1998, 12, 24), r.lastOn);
}

TEST(UserRecord, ShortInputIsRefusedAndLongTextsAreCutBeforeTheirNul) {
    UserRecord r;
    r.name = "X";
    EXPECT_FALSE(
        decodeRecordFrom(literalRecord().substr(0, userRecordSize - 1), decodeUserRecord, r));
    // A refused record leaves the target as it was: the name set before the call is still there.
    EXPECT_EQ(r.name, "X");

    r.name = std::string(40, 'N');
    std::string bytes = recordBytes(r, encodeUserRecord);
    // The name field is bytes 0 to 29, so 29 letters fit and the last byte is kept for the NUL. Of
    // 40 letters, 11 are dropped.
    EXPECT_EQ(bytes[29], '\0');  // the name may not run into the next field
    EXPECT_EQ(userRecordName(bytes), std::string(29, 'N'));
}

TEST(UserFile, FindTakesTheFirstExactNameAndScanStopsOnRequest) {
    std::string file;
    // ANN is there twice to show that the first one wins, and ANNA lies between them to show that
    // a longer name with the same beginning is no match.
    for (const char* n : {"SYSOP", "ANN", "ANNA", "ANN", "BOB"}) {
        UserRecord r;
        r.name = n;
        file += recordBytes(r, encodeUserRecord);
    }
    EXPECT_EQ(findUserIndexIn(file, "ANN"), 1);
    EXPECT_EQ(findUserIndexIn(file, "BOB"), 4);
    EXPECT_EQ(findUserIndexIn(file, "AN"), -1);
    EXPECT_EQ(findUserIndexIn(file + "BOBBY", "BOBBY"), -1);  // a torn last record

    // An array and not a pointer to a literal, because mkstemp writes the name it chose over the
    // X's.
    char path[] = "/tmp/kxuserXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, file.data(), file.size()), ssize_t(file.size()));
    close(fd);
    FileHandle h;
    ASSERT_EQ(fileOpen(path, false, h), FileError::None);
    EXPECT_EQ(findUserIndexInFile(h, "BOB"), 4);
    EXPECT_EQ(findUserIndexInFile(h, "ANNA"), 2);  // starts over from record 0
    std::string seen;
    // The searches above have moved the handle, so it is put back to the record whose number is
    // passed to the scan.
    ASSERT_TRUE(h.seek(0));
    EXPECT_EQ(scanUserRecords(
                  h, 0,
                  [&](int32_t i, std::string_view rec) {
        seen += std::to_string(i) + std::string(userRecordName(rec)) + " ";
        // The answer is looked at after the visit, so record 2 is still seen and records 3 and 4
        // are not. A stop asked for by the visitor counts as success.
        return i < 2;
                  }),
              FileError::None);
    EXPECT_EQ(seen, "0SYSOP 1ANN 2ANNA ");
    unlink(path);
}

namespace {

// Puts the number of each record in two fields far apart, the name at the start and timesOn at
// 161. Bytes joined from two different records, or read at a shifted offset, then fail
// isRecordNumber.
std::string numberedUsers(int count) {
    std::string file;
    for (int i = 0; i < count; i++) {
        UserRecord r;
        r.name = "U" + std::to_string(i);
        r.timesOn = i;
        file += recordBytes(r, encodeUserRecord);
    }
    return file;
}

// The record is whole and is the one its number names.
bool isRecordNumber(std::string_view rec, int32_t i) {
    UserRecord r;
    return decodeRecordFrom(rec, decodeUserRecord, r) && r.timesOn == i &&
           r.name == "U" + std::to_string(i);
}

}  // namespace

TEST(UserFile, ScanCrossesItsReadBatchesWithoutLosingARecord) {
    // More records than one read takes, so records straddle the batch edge.
    constexpr int count = 4096 * 2 + 17;
    const std::string file = numberedUsers(count);
    char path[] = "/tmp/kxuserXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, file.data(), file.size()), ssize_t(file.size()));
    close(fd);
    FileHandle h;
    ASSERT_EQ(fileOpen(path, false, h), FileError::None);
    int visited = 0;
    bool inOrder = true;
    FileError scanned = scanUserRecords(h, 0, [&](int32_t i, std::string_view rec) {
        // Once false it stays false, and the later records are no longer decoded. One failure is
        // reported at the end instead of thousands on the way.
        inOrder = inOrder && isRecordNumber(rec, i);
        visited++;
        return true;
    });
    EXPECT_EQ(scanned, FileError::None);
    EXPECT_EQ(visited, count);
    EXPECT_TRUE(inOrder);
    unlink(path);
}


// Files big enough to be read ahead in many blocks, whose records are cut at nearly
// every block edge: every whole record from the first one asked for, in order, and
// a torn record at the end left out.
TEST(UserFile, ABigFileGivesEveryWholeRecordFromTheFirstAskedFor) {
    struct Case {
        // Whole records in the file; the torn bytes come after them.
        int records;
        size_t torn;  // bytes of a record cut short at the end
        // Number of the record the scan starts at. The test moves the handle to that record
        // itself.
        int32_t first;
    };
    const Case cases[] = {
        {12000, 0, 0}, {12000, 1, 0}, {12001, userRecordSize - 1, 1}, {9000, 100, 4321}};
    TempDir dir;
    for (const Case& c : cases) {
        writeBytes(dir / "users", numberedUsers(c.records) + std::string(c.torn, 'x'));
        FileHandle h;
        ASSERT_EQ(fileOpen(dir / "users", false, h), FileError::None);
        // Widened before multiplying, so the offset is worked out in 64 bits. The position and the
        // number passed below must name the same record, or i would not fit what is read.
        ASSERT_TRUE(h.seek(int64_t(c.first) * int64_t(userRecordSize)));
        int32_t next = c.first;
        bool inOrder = true;
        EXPECT_EQ(scanUserRecords(
                      h, c.first,
                      [&](int32_t i, std::string_view rec) {
            // next is counted by the test itself, so a number skipped or given twice shows even if
            // the record fits its number.
            inOrder = inOrder && i == next && isRecordNumber(rec, i);
            next++;
            return true;
                      }),
                  FileError::None);
        EXPECT_TRUE(inOrder) << c.records << " records from " << c.first;
        // next starts at first and grows by one for each visit, so 9000 records from 4321 mean
        // 4679 visits. A torn tail handed out as a record would make it one too many.
        EXPECT_EQ(next, c.records) << c.records << " records, " << c.torn << " torn";
    }
}

// BBBS may pack its user file while a report reads it: the scan ends with whole
// records of the file only, in order, however far it had read ahead.
TEST(UserFile, AFileCutShortDuringTheScanGivesWholeRecordsInOrder) {
    TempDir dir;
    const int records = 12000;
    // The three cuts leave an empty file, a file ending 17 bytes into record 1000, and one ending
    // exactly between two records.
    for (off_t cutTo : {off_t(0), off_t(1000) * off_t(userRecordSize) + 17,
                        off_t(6000) * off_t(userRecordSize)}) {
        writeBytes(dir / "users", numberedUsers(records));
        FileHandle h;
        ASSERT_EQ(fileOpen(dir / "users", false, h), FileError::None);
        int32_t next = 0;
        bool inOrder = true;
        EXPECT_EQ(scanUserRecords(
                      h, 0,
                      [&](int32_t i, std::string_view rec) {
            if (i == 10) {
                // The cut is made by path while h stays open, as another program would do it.
                // EXPECT is used because ASSERT works only in functions that return void, and this
                // visitor returns bool.
                EXPECT_EQ(::truncate((dir / "users").c_str(), cutTo), 0);
            }
            inOrder = inOrder && i == next && isRecordNumber(rec, i);
            next++;
            return true;
                      }),
                  FileError::None);
        EXPECT_TRUE(inOrder) << cutTo;
        // The division drops the 17 odd bytes, so 1000 is the least for the second cut. More may
        // come, from blocks read before the cut.
        EXPECT_GE(next, int32_t(cutTo / off_t(userRecordSize))) << cutTo;
        // Needs a file larger than the scan can have read ahead by its eleventh visit. With far
        // fewer records, or a longer read-ahead, this would fail though the scan did nothing
        // wrong.
        EXPECT_LT(next, records) << "the cut end is not read past";
    }
}

// Every whole record from the first asked for exactly once, each part's in order and
// one run after another, whatever the number of parts; a file cut short meanwhile
// gives whole records of its own only.
TEST(UserFile, AScanInPartsVisitsEveryRecordOnceInRunsOfOrder) {
    TempDir dir;
    // No records, fewer records than most of the part counts, and many that do not divide evenly.
    for (int records : {0, 2, 12001}) {
        for (int32_t first : {0, 1}) {
            for (int parts : {1, 3, 4, 5}) {
                writeBytes(dir / "users", numberedUsers(records) + std::string(7, 'x'));
                FileHandle h;
                ASSERT_EQ(fileOpen(dir / "users", false, h), FileError::None);
                // One list for each part, made before the scan starts. Each thread adds to its own
                // list and the outer vector does not grow meanwhile, so the lists need no lock.
                std::vector<std::vector<int32_t>> seen(static_cast<size_t>(parts),
                                                       std::vector<int32_t>{});
                bool whole = true;
                // The scan asks for a visitor by part number. That visitor takes part by value,
                // since the parameter is gone by the time the visitor runs; the other captures
                // outlive the scan and are taken by reference.
                ASSERT_EQ(scanUserRecordsInParts(h, first, parts,
                                                 [&](int part) -> UserVisit {
                                                     return
                                                         [&, part](int32_t i,
                                                                   std::string_view rec) {
                        seen[size_t(part)].push_back(i);
                        if (!isRecordNumber(rec, i))
                            whole = false;  // read on its own part's thread
                        return true;
                                                         };
                                                 }),
                          FileError::None);
                // Joins the lists by part number without sorting. The result equals want only if
                // part 0 has the lowest records, part 1 the next ones, and so on; a part with
                // nothing to read adds nothing.
                std::vector<int32_t> all;
                for (const auto& run : seen)
                    all.insert(all.end(), run.begin(), run.end());
                std::vector<int32_t> want;
                // Gives an empty list when first is at or past the end, as with record 1 of an
                // empty file.
                for (int32_t i = first; i < records; i++)
                    want.push_back(i);
                const std::string what = std::to_string(records) + " from " +
                                         std::to_string(first) + " in " + std::to_string(parts);
                EXPECT_EQ(all, want) << what;
                EXPECT_TRUE(whole) << what;
            }
        }
    }
    const int records = 12000;
    writeBytes(dir / "users", numberedUsers(records));
    FileHandle h;
    ASSERT_EQ(fileOpen(dir / "users", false, h), FileError::None);
    // Atomic because the visitors of all three parts count here from their own threads.
    std::atomic<int> visited{0}, torn{0};
    std::atomic<bool> cut{false};
    ASSERT_EQ(scanUserRecordsInParts(h, 0, 3,
                                     [&](int) -> UserVisit {
                                         return
                                             [&](int32_t i, std::string_view rec) {
            // exchange gives back the old value, so just one visit finds false and cuts the file,
            // whichever thread comes first.
            if (!cut.exchange(true)) {
                EXPECT_EQ(::truncate((dir / "users").c_str(), off_t(5000 * userRecordSize + 9)), 0);
            }
            if (!isRecordNumber(rec, i))
                torn++;
            visited++;
            return true;
                                             };
                                     }),
              FileError::None);
    EXPECT_EQ(torn.load(), 0);
    // The file must be long enough that the cut comes before the parts have read it all, as in the
    // test above.
    EXPECT_LT(visited.load(), records);
}
