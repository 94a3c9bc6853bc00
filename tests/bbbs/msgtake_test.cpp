#include "bbbs/msgtake.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bbbs/msgrecord.h"
#include "support/faults.h"
#include "support/fixture.h"
#include "support/opener.h"
#include "support/writefault.h"

namespace {

// Records of four bytes keep the fixtures readable; the robot's are 342.
constexpr int rec = 4;

class MsgTakeTest : public testing::Test {
protected:
    void TearDown() override { msgTakeSetRenameFault(0); }
    MsgBatch look(int graceMs = 0) { return msgTakeLook(take, graceMs); }

    TempDir dir;
    std::string path = dir / "bbbsmsg.9";
    MsgTake take = msgTakeFor(path, rec);
};

// A writer as BBBS's nodes are: the file opened (and sought to its end) first, the
// record written a moment later, no lock.
struct SlowWriter {
    int fd;
    explicit SlowWriter(const std::string& path, bool append = false)
        : fd(::open(path.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : 0), 0666)) {
        ::lseek(fd, 0, SEEK_END);
    }
    void write(const std::string& bytes) const {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    ~SlowWriter() { ::close(fd); }
};

TEST_F(MsgTakeTest, TakesTheRecordsAwayAndLeavesTheNodeFileEmptyWithItsMode) {
    writeBytes(path, "aaaabbbb");
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    MsgBatch b = look();
    EXPECT_EQ(b.records, "aaaabbbb");
    EXPECT_EQ(b.brokenRecords, 0);
    EXPECT_FALSE(b.inPlace);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    // The records wait under a name that no writer of node files matches.
    const std::string taken = take.takenPath.substr(take.takenPath.rfind('/') + 1);
    EXPECT_NE(taken.rfind("bbbsmsg.", 0), 0u) << taken;
    EXPECT_EQ(take.takenPath.substr(0, dir.path().size()), dir.path());
    EXPECT_TRUE(msgTakePending(take));
    EXPECT_EQ(look().records, "");
    EXPECT_FALSE(msgTakePending(take));
}

TEST_F(MsgTakeTest, AnEmptyOrMissingFileIsLeftAsItIs) {
    EXPECT_EQ(look().records, "");
    EXPECT_FALSE(fileExists(path));
    writeBytes(path, "");
    EXPECT_EQ(look().records, "");
    EXPECT_TRUE(fileExists(path));
    EXPECT_FALSE(msgTakePending(take));
}

// The look hands out what the file holds at once; a writer that had opened the file
// before the take (a whole record, or the rest of one it had begun) is handed out
// by the late read, and by nothing after it.
TEST_F(MsgTakeTest, AWriterThatOpenedBeforeTheTakingIsHandedOutByTheLateRead) {
    const struct {
        const char* what;
        std::string before, after;  // the writer's bytes before and after the take
        std::string late;           // what the late read hands out
    } cases[] = {
        {"a whole record", "", "cccc", "cccc"},
        {"a record cut in two", "cc", "cc", "cccc"},
        {"two records, the first cut", "c", "cccdddd", "ccccdddd"},
        {"nothing", "", "", ""},
    };
    for (const auto& c : cases) {
        TempDir d;
        MsgTake t = msgTakeFor(d / "bbbsmsg.9", rec);
        writeBytes(t.path, "aaaa");
        SlowWriter w(t.path);
        if (!c.before.empty())
            w.write(c.before);
        MsgBatch first = msgTakeLook(t, 20);
        EXPECT_EQ(first.records, "aaaa") << c.what;
        EXPECT_EQ(first.brokenRecords, 0) << c.what;
        if (!c.after.empty())
            w.write(c.after);
        MsgBatch late = msgTakeLateRead(t);
        EXPECT_EQ(late.records, c.late) << c.what;
        EXPECT_EQ(late.brokenRecords, 0) << c.what;
        MsgBatch next = msgTakeLook(t, 20);
        EXPECT_EQ(next.records, "") << c.what;
        EXPECT_EQ(next.brokenRecords, 0) << c.what;
        EXPECT_FALSE(msgTakePending(t)) << c.what;
    }
}

TEST_F(MsgTakeTest, AWriterSlowerThanTheGraceIntervalIsReadAtTheNextLookAndOnlyThen) {
    writeBytes(path, "aaaabbbb");
    SlowWriter w(path);  // sought to the end, at 8
    EXPECT_EQ(look().records, "aaaabbbb");
    // Had the file been cut, this record would land at 8 behind a hole.
    w.write("cccc");
    SlowWriter(path).write("dddd");  // a writer after the taking: the node's new file
    EXPECT_EQ(look().records, "ccccdddd");
    EXPECT_EQ(look().records, "");
    EXPECT_EQ(fileSize(path), 0);
}

TEST_F(MsgTakeTest, APieceOfARecordIsHandedOutWhenItsWriterFinishesIt) {
    writeBytes(path, "aaaa");
    SlowWriter w(path);
    w.write("bb");
    MsgBatch first = look();
    EXPECT_EQ(first.records, "aaaa");
    EXPECT_EQ(first.brokenRecords, 0);
    w.write("bb");
    MsgBatch second = look();
    EXPECT_EQ(second.records, "bbbb");
    EXPECT_EQ(second.brokenRecords, 0);
}

TEST_F(MsgTakeTest, APieceNeverFinishedIsCountedBrokenOnce) {
    writeBytes(path, "aaaabb");
    EXPECT_EQ(look().records, "aaaa");
    writeBytes(path, "cccc");
    MsgBatch b = look();
    EXPECT_EQ(b.records, "cccc");
    EXPECT_EQ(b.brokenRecords, 1);
    EXPECT_EQ(look().brokenRecords, 0);
}

TEST_F(MsgTakeTest, PutBackReturnsTheUnreadAndTheLateRecordsToTheNodeFile) {
    writeBytes(path, "aaaabbbbcccc");
    SlowWriter late(path);
    ASSERT_EQ(look().records, "aaaabbbbcccc");
    late.write("eeee");
    SlowWriter(path).write("dddd");
    RecordingOpener opener;
    ASSERT_TRUE(msgTakePutBack(take, "bbbbcccc", opener));
    EXPECT_EQ(readBytes(path), "ddddbbbbcccceeee");
    EXPECT_FALSE(msgTakePending(take));
}

TEST_F(MsgTakeTest, ADirectoryThatRefusesTheRenameGetsTheFileTakenInPlace) {
    writeBytes(path, "aaaabbbbcc");
    msgTakeSetRenameFault(EACCES);
    MsgBatch b = look();
    EXPECT_TRUE(b.inPlace);
    EXPECT_EQ(b.records, "aaaabbbb");
    EXPECT_EQ(readBytes(path), "cc");  // a record still being written stays
    EXPECT_FALSE(msgTakePending(take));
}

// An in-memory file sealed against shrinking stands in for a file that cannot be cut.
TEST_F(MsgTakeTest, AFileThatCanBeNeitherRenamedNorCutKeepsItsRecords) {
    writeBytes(path, "aaaabbbb");
    WriteFaults sealed(path, 0, EPERM);  // as a file sealed against shrinking
    msgTakeSetRenameFault(EXDEV);
    MsgBatch b = look();
    EXPECT_TRUE(b.kept);
    EXPECT_EQ(b.records, "") << "nothing is handed out that stays in the file";
    EXPECT_EQ(readBytes(path), "aaaabbbb");
}

TEST_F(MsgTakeTest, DiscardRemovesTheTakenFile) {
    writeBytes(path, "aaaa");
    look();
    msgTakeDiscard(take);
    EXPECT_FALSE(msgTakePending(take));
    EXPECT_EQ(look().records, "");
}

// Writers that take no lock append unique records as fast as they can while looks
// go on: every record is handed out exactly once.
struct RaceCase {
    const char* name;
    int writers;
    bool append;  // O_APPEND; else seek to the end (one writer: writers that seek
                  // overwrite each other, which no reader can undo)
};

std::string raceRecord(int writer, int i) {
    char r[16];
    std::snprintf(r, sizeof r, "%c%03d", 'A' + writer, i % 1000);
    return std::string(r, rec);
}

TEST_F(MsgTakeTest, WritersThatTakeNoLockLoseNothingAndNothingComesTwice) {
    const RaceCase cases[] = {{"O_APPEND", 4, true}, {"seek to end", 1, false}};
    for (const RaceCase& c : cases) {
        TempDir d;
        MsgTake t = msgTakeFor(d / "bbbsmsg.9", rec);
        const int perWriter = 1000;
        std::atomic<int> running{c.writers};
        std::vector<std::thread> writers;
        for (int w = 0; w < c.writers; w++)
            writers.emplace_back([&, w] {
                for (int i = 0; i < perWriter; i++) {
                    SlowWriter(t.path, c.append).write(raceRecord(w, i));
                    if (i % 10 == 0)
                        usleep(100);
                }
                running--;
            });
        std::map<std::string, int> seen;
        int broken = 0, looks = 0;
        auto collect = [&](const MsgBatch& b) {
            looks++;
            for (size_t off = 0; off + rec <= b.records.size(); off += rec)
                seen[b.records.substr(off, rec)]++;
            broken += b.brokenRecords;
        };
        while (running > 0)
            collect(msgTakeLook(t, 5));
        for (std::thread& th : writers)
            th.join();
        collect(msgTakeLook(t, 5));
        collect(msgTakeLook(t, 5));
        int lost = 0, twice = 0;
        for (int w = 0; w < c.writers; w++)
            for (int i = 0; i < perWriter; i++) {
                int n = seen[raceRecord(w, i)];
                lost += n == 0;
                twice += n > 1;
            }
        EXPECT_EQ(lost, 0) << c.name;
        EXPECT_EQ(twice, 0) << c.name;
        EXPECT_EQ(broken, 0) << c.name;
        EXPECT_EQ(seen.size(), size_t(c.writers * perWriter)) << c.name;
        EXPECT_GE(looks, 5) << c.name << ": the writers did not race the reader";
    }
}

// The robot's own records, found by their form after bytes that are none.
struct DamageCase {
    const char* what;
    std::string (*damage)(const std::string& record);  // what stands at record `at`'s place
    size_t kept;                                       // records handed out of 1,000
    int at = 500;
};

std::string recordText(int i) { return "request " + std::to_string(i); }

TEST(MsgTakeResync, OnlyTheDamagedRecordIsLostAndTheRestIsReadAsBefore) {
    const DamageCase cases[] = {
        {"a piece of 100 bytes", [](const std::string& r) { return r.substr(0, 100); }, 999},
        {"a piece of 300 bytes", [](const std::string& r) { return r.substr(0, 300); }, 999},
        {"a piece without its start", [](const std::string& r) { return r.substr(40); }, 999},
        {"a hole of zeros", [](const std::string& r) { return std::string(8192, '\0') + r; }, 1000},
        {"bytes 0xFF", [](const std::string& r) { return std::string(700, '\xff') + r; }, 1000},
        {"a piece before the last record", [](const std::string& r) { return r.substr(0, 120); },
         999, 998},
        {"a piece at the front", [](const std::string& r) { return r.substr(200); }, 999, 0},
    };
    for (const DamageCase& c : cases) {
        TempDir d;
        MsgTake t = msgTakeFor(d / "bbbsmsg.9", msgRecordSize, msgRecordLooksWhole);
        std::string bytes;
        for (int i = 0; i < 1000; i++) {
            MsgRecord r;
            r.senderName = "Ann";
            r.text = recordText(i);
            bytes += i == c.at ? c.damage(recordBytes(r, encodeMsgRecord))
                               : recordBytes(r, encodeMsgRecord);
        }
        writeBytes(t.path, bytes);
        MsgBatch b = msgTakeLook(t, 0);
        MsgBatch late = msgTakeLook(t, 0);
        const std::vector<MsgRecord> got = decodeMsgRecords(b.records + late.records);
        ASSERT_EQ(got.size(), c.kept) << c.what;
        for (size_t k = 0, i = 0; k < got.size(); k++, i++) {
            if (int(i) == c.at && c.kept == 999)
                i++;
            ASSERT_EQ(got[k].text, recordText(int(i))) << c.what;
        }
        EXPECT_EQ(b.brokenRecords + late.brokenRecords, 1) << c.what;
        EXPECT_FALSE(msgTakePending(t)) << c.what;
    }
}

// A disk too full to take the records back: no piece of them is left in the file,
// they wait in memory and come first at the next look; with room again they go back.
TEST(MsgTakePutBackFull, RecordsThatFindNoRoomWaitInMemoryAndNoPieceStaysInTheFile) {
    TempDir d;
    const std::string full = d / "full";
    ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
    TestMount mount;
    if (!mount.tmpfs(full, 64 * 1024))
        GTEST_SKIP() << mount.why();
    MsgTake t = msgTakeFor(full + "/bbbsmsg.9", msgRecordSize, msgRecordLooksWhole);
    auto rec342 = [](const std::string& text) {
        MsgRecord r;
        r.senderName = "Ann";
        r.text = text;
        return recordBytes(r, encodeMsgRecord);
    };
    writeBytes(t.path, rec342("taken"));
    ASSERT_EQ(msgTakeLook(t, 0).records, rec342("taken"));
    ASSERT_EQ(msgTakeLook(t, 0).records, "");  // the taken file is gone
    writeBytes(t.path, rec342("new"));         // a page of the disk for the node's file
    {
        int fd = ::open((full + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    std::string back;
    for (int i = 0; i < 40; i++)
        back += rec342("back " + std::to_string(i));
    RecordingOpener opener;
    EXPECT_FALSE(msgTakePutBack(t, back, opener));
    EXPECT_EQ(readBytes(t.path), rec342("new"));
    EXPECT_EQ(msgTakeUnsent(t), back.size());
    ASSERT_EQ(opener.failedWrites.size(), 1u);
    EXPECT_EQ(opener.failedWrites[0].second, ENOSPC);
    EXPECT_TRUE(msgTakePending(t));
    MsgBatch next = msgTakeLook(t, 0);
    EXPECT_EQ(next.records, back + rec342("new"));
    // Room again: what cannot be read now goes back whole.
    ASSERT_EQ(::unlink((full + "/filler").c_str()), 0);
    EXPECT_TRUE(msgTakePutBack(t, back, opener));
    EXPECT_EQ(readBytes(t.path), back);
    EXPECT_EQ(msgTakeUnsent(t), 0u);
}

}  // namespace
