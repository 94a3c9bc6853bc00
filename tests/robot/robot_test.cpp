#include "robot/robot.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "platform/fstype.h"
#include "robot/nodeboard.h"
#include "support/eventually.h"
#include "support/robotservices.h"

namespace {

class RobotStartUp : public NodeBoard {
protected:
    void TearDown() override {
        filesSetFaultHook({});
        ownNodemsgPath.clear();
        NodeBoard::TearDown();
    }
};

// The polling thread makes a missing file again; a caller's node may have made it
// and appended a record a moment before (here: between the look and the create).
TEST_F(RobotStartUp, PollingRemakesAMissingFileWithoutCuttingARacingRecord) {
    ownNodemsgPath = msgFile(4);
    const std::string other = recordBytes(message(1, "Ann", "racing"), encodeMsgRecord);
    bool raced = false;
    filesSetFaultHook([&](const std::string& p, bool create) {
        if (create && p == ownNodemsgPath && !raced) {
            raced = true;
            writeBytes(p, other);
        }
        return FileError::None;
    });
    pollOnce();
    EXPECT_TRUE(raced);
    EXPECT_EQ(readBytes(msgFile(4)), other);
}

TEST_F(RobotStartUp, PollingMakesAMissingFileEmpty) {
    ownNodemsgPath = msgFile(4);
    pollOnce();
    EXPECT_TRUE(fileExists(msgFile(4)));
    EXPECT_EQ(fileSize(msgFile(4)), 0);
}

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// How a caller's node may write one record into the robot's file.
enum class Writer { Append, SeekWriteClose, RenameIntoPlace };

// Counts the "hello" records the reader hands out.
void countHellos(std::atomic<int>& taken) {
    changeRobotServices([&](RobotServices& s_) {
        s_.messages = [&taken](const std::string& m) {
            if (m == "\x01hello")
                taken++;
        };
    });
}

// Waits up to 5 s for the first one; the milliseconds since t0.
double msUntilTaken(const std::atomic<int>& taken, SteadyClock::time_point t0) {
    (void)eventually([&] { return taken > 0; }, 5000, 1);
    return msSince(t0);
}

// The poller has made its watch: its first look, after the watch, made the file.
bool pollerWatches() {
    return eventually([] { return fileExists(ownNodemsgPath); });
}

void writeAs(Writer w, const std::string& path, const std::string& record) {
    if (w == Writer::RenameIntoPlace) {
        writeBytes(path + ".new", record);
        ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
        return;
    }
    int flags = O_WRONLY | O_CREAT | (w == Writer::Append ? O_APPEND : 0);
    int fd = ::open(path.c_str(), flags, 0644);
    ASSERT_GE(fd, 0);
    if (w == Writer::SeekWriteClose) {
        ASSERT_GE(::lseek(fd, 0, SEEK_END), 0);
    }
    ASSERT_EQ(::write(fd, record.data(), record.size()), static_cast<ssize_t>(record.size()));
    ::close(fd);
}

// With a poll of 10 s, a request is taken as soon as it is written (the look still
// waits its grace interval), whichever way the writer writes it, and a quit ends the
// wait at once.
TEST_F(RobotStartUp, PollingThreadLooksAtOnceWhenTheFileIsWritten) {
    writeNodes({{1, "Ann", "Ann Lee"}});
    ownNodemsgPath = msgFile(4);
    cfg.nodemsgPollMs = 10000;
    const std::string record = recordBytes(message(1, "Ann", "hello"), encodeMsgRecord);
    for (Writer w : {Writer::Append, Writer::SeekWriteClose, Writer::RenameIntoPlace}) {
        std::atomic<int> taken{0};
        countHellos(taken);
        quitFlag = false;
        std::remove(msgFile(4).c_str());  // made afresh by the poller's first look
        std::thread poller(pollNodemessages);
        ASSERT_TRUE(pollerWatches());
        auto t0 = SteadyClock::now();
        writeAs(w, msgFile(4), record);
        const double replyMs = msUntilTaken(taken, t0);
        t0 = SteadyClock::now();
        requestQuit();
        poller.join();
        const double quitMs = msSince(t0);
        changeRobotServices([&](RobotServices& s_) { s_.messages = {}; });
        EXPECT_EQ(taken, 1) << static_cast<int>(w);
        // Well inside the poll: the notice, not the poll, brought the look.
        EXPECT_LT(replyMs, cfg.nodemsgPollMs / 2.0) << static_cast<int>(w);
        EXPECT_LT(quitMs, cfg.nodemsgPollMs / 2.0) << static_cast<int>(w);
        EXPECT_EQ(fileSize(msgFile(4)), 0) << static_cast<int>(w);
    }
}

// After a look that found records the robot pauses 2 s before the next, so that
// its answers reach the callers first: a request written at once waits that long.
TEST_F(RobotStartUp, ALookThatFoundRecordsIsFollowedByATwoSecondPause) {
    writeNodes({{1, "Ann", "Ann Lee"}});
    ownNodemsgPath = msgFile(4);
    cfg.nodemsgPollMs = 10000;
    ASSERT_EQ(lookPauseMs, 2000);
    std::atomic<int> taken{0};
    countHellos(taken);
    std::thread poller(pollNodemessages);
    ASSERT_TRUE(pollerWatches());
    const std::string record = recordBytes(message(1, "Ann", "hello"), encodeMsgRecord);
    writeAs(Writer::Append, msgFile(4), record);
    ASSERT_TRUE(eventually([&] { return taken == 1; }));
    writeAs(Writer::Append, msgFile(4), record);
    // A loaded machine can only make the second look later.
    EXPECT_FALSE(eventually([&] { return taken == 2; }, 1800)) << "the pause was cut short";
    EXPECT_TRUE(eventually([&] { return taken == 2; }));
    requestQuit();
    poller.join();
    changeRobotServices([&](RobotServices& s_) { s_.messages = {}; });
}

TEST(LookPause, OnlyDigitsUpToTwoSecondsAreTaken) {
    const struct {
        const char* text;
        bool ok;
        int ms;  // what the pause is afterwards, from 777
    } cases[] = {
        {nullptr, true, 777}, {"", true, 777},
        {"0", true, 0},       {"100", true, 100},
        {"2000", true, 2000}, {"0100", true, 100},
        {"2001", false, 777}, {"99999", false, 777},
        {"-1", false, 777},   {"+5", false, 777},
        {" 100", false, 777}, {"100ms", false, 777},
        {"1e3", false, 777},  {"12345678901234567890", false, 777},
    };
    for (const auto& c : cases) {
        int ms = 777;
        EXPECT_EQ(lookPauseFromText(c.text, ms), c.ok) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(ms, c.ms) << (c.text ? c.text : "(unset)");
    }
}

// Notices that can no longer be read leave the poll: the robot says so once, and a
// request is still taken within the poll interval.
TEST_F(RobotStartUp, PollingThreadPollsWhenTheNoticesCannotBeRead) {
    writeNodes({{1, "Ann", "Ann Lee"}});
    ownNodemsgPath = msgFile(4);
    cfg.nodemsgPollMs = 300;
    std::atomic<int> taken{0};
    countHellos(taken);
    quitFlag = false;
    std::thread poller(pollNodemessages);
    ASSERT_TRUE(pollerWatches());
    // The poller made its watch before it set its quit waker under the quit lock;
    // taking that lock here orders the descriptor's making before its replacing.
    (void)sleepUnlessQuit(0);
    const int fd = inotifyDescriptor();
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(nothing, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::dup2(nothing, fd), fd);
    // The wait in progress ends with the next notice (an empty file renamed into
    // place), and reading it finds the notices gone.
    writeBytes(dir / "empty", "");
    ASSERT_EQ(std::rename((dir / "empty").c_str(), msgFile(4).c_str()), 0);
    auto saidGone = [this] {
        int said = 0;
        for (const std::string& l : logLines())
            said += l.find("Nodemessages: no change notices") != std::string::npos;
        return said;
    };
    ASSERT_TRUE(eventually([&] { return saidGone() > 0; }));
    auto t0 = SteadyClock::now();
    writeAs(Writer::Append, msgFile(4), recordBytes(message(1, "Ann", "hello"), encodeMsgRecord));
    const double replyMs = msUntilTaken(taken, t0);
    requestQuit();
    poller.join();
    changeRobotServices([&](RobotServices& s_) { s_.messages = {}; });
    ::close(nothing);
    EXPECT_EQ(taken, 1);
    EXPECT_LT(replyMs, 5000.0);
    EXPECT_EQ(saidGone(), 1);
}

// The polling thread trusts the change notices where they bring every write (a
// local disk): idle, it looks only now and then. On a network file system, which
// tells of no other machine's writes, it polls every nodemsgPollMs, and says so.
TEST_F(RobotStartUp, PollingThreadPollsOnlyWhereNoNoticesComeFromOtherMachines) {
    const struct {
        uint32_t magic;
        const char* name;  // empty: a local file system
    } cases[] = {
        {0xEF53, ""}, {0x01021994, ""}, {0x6969, "nfs"}, {0xFF534D42, "cifs"}, {0x517B, "smb"},
    };
    writeNodes({});
    ownNodemsgPath = msgFile(4);
    cfg.nodemsgPollMs = 300;
    for (const auto& c : cases) {
        const bool networked = *c.name != '\0';
        // The wait the thread chooses when idle, and while a taken file waits.
        EXPECT_EQ(pollWaitMs(!networked, false, cfg.nodemsgPollMs),
                  networked ? cfg.nodemsgPollMs : idleLookMs)
            << c.magic;
        EXPECT_EQ(pollWaitMs(!networked, true, cfg.nodemsgPollMs), cfg.nodemsgPollMs);
        consoleSetLogFile(dir / ("kx-" + std::to_string(c.magic) + ".log"));
        fsTypeSetForTests(c.magic);
        quitFlag = false;
        std::remove(msgFile(4).c_str());
        std::thread poller(pollNodemessages);
        ASSERT_TRUE(pollerWatches());
        requestQuit();
        poller.join();
        fsTypeSetForTests(0);
        const std::string log = readBytes(dir / ("kx-" + std::to_string(c.magic) + ".log"));
        const std::string said = std::string("Nodemessages: no change notices (the node directory "
                                             "is on ") +
                                 c.name +
                                 ", which tells of no other machine's writes), polling "
                                 "every 300 ms";
        EXPECT_EQ(log.find(said) != std::string::npos, networked) << c.magic << "\n" << log;
        EXPECT_EQ(log.find("no change notices") != std::string::npos, networked) << log;
    }
}

// Where the notices come, a file deleted or renamed away is made again at once, not
// at the next poll: writers that only open it find it there.
TEST_F(RobotStartUp, PollingThreadRemakesAFileDeletedOrRenamedAwayAtOnce) {
    writeNodes({});
    ownNodemsgPath = msgFile(4);
    cfg.nodemsgPollMs = 30000;
    std::thread poller(pollNodemessages);
    ASSERT_TRUE(pollerWatches());
    for (bool rename : {false, true}) {
        if (rename)
            ASSERT_EQ(std::rename(msgFile(4).c_str(), (dir / "elsewhere").c_str()), 0);
        else
            ASSERT_EQ(std::remove(msgFile(4).c_str()), 0);
        EXPECT_TRUE(eventually([] { return fileExists(ownNodemsgPath); }, 10000)) << rename;
    }
    requestQuit();
    poller.join();
}

// A robot that waits with nothing to read ends at once on a quit, not after its poll.
TEST_F(RobotStartUp, PollingThreadEndsAtOnceOnQuit) {
    writeNodes({});
    ownNodemsgPath = msgFile(4);
    cfg.nodemsgPollMs = 10000;
    std::thread poller(pollNodemessages);
    ASSERT_TRUE(pollerWatches());
    auto t0 = SteadyClock::now();
    requestQuit();
    poller.join();
    EXPECT_LT(msSince(t0), cfg.nodemsgPollMs / 2.0);
}

struct NodeNumbersCase {
    int robotNode;
    int nodeCount;
    std::string problem;
};

TEST_F(RobotStartUp, NodeNumbersTheInternalFormCannotNameAreRefused) {
    const NodeNumbersCase table[] = {
        {1, 5, ""},
        {255, 255, ""},
        {200, 0, ""},  // a board without nodes, the robot above the node count
        {256, 5, "`7Robot node 256 is out of range (1..255).\r\n"},
        {0, 5, "`7Robot node 0 is out of range (1..255).\r\n"},
        {-3, 5, "`7Robot node -3 is out of range (1..255).\r\n"},
        {4, 256, "`7BBBS node count 256 is out of range (0..255).\r\n"},
        {300, 300, "`7Robot node 300 is out of range (1..255).\r\n"},
    };
    for (const NodeNumbersCase& c : table) {
        cfg.robotNode = c.robotNode;
        bbbs.bbbsNodeCount = c.nodeCount;
        EXPECT_EQ(nodeNumbersProblem(), c.problem) << c.robotNode << " " << c.nodeCount;
    }
}

}  // namespace
