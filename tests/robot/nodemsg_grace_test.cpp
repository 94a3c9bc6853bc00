// The robot's own file is answered as soon as it is taken; writers that had opened
// it just before the take are read a grace interval later, each record once.
#include "robot/nodemsg.h"
#include "robot/nodemsgread.h"

#include <fcntl.h>
#include <unistd.h>

#include "bbbs/msgtake.h"
#include "robot/nodeboard.h"
#include "robot/robot.h"

namespace {

// The taking's clock, moved on only by its own waits: a message's time of dispatch
// says how much of the grace interval was waited out before it.
int64_t fakeNow = 0;
int64_t fakeNowMs() { return fakeNow; }
void fakeSleepMs(int ms) { fakeNow += ms; }

// A writer as BBBS's nodes are: the file opened and sought to its end first, the
// bytes written later, no lock.
struct SlowWriter {
    int fd;
    explicit SlowWriter(const std::string& path) : fd(::open(path.c_str(), O_WRONLY)) {
        ::lseek(fd, 0, SEEK_END);
    }
    void write(const std::string& bytes) const {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    ~SlowWriter() { ::close(fd); }
};

struct Dispatched {
    std::string message;
    int64_t atMs;
};

struct GraceCase {
    const char* what;
    size_t cutAt;  // bytes of the late record written before the take (0: none)
    bool late;     // the late record is written while the first is answered
};

class NodeMsgGrace : public NodeBoard {
protected:
    void SetUp() override {
        NodeBoard::SetUp();
        writeNodes({{1, "Ann", "Ann Lee"}, {3, "Cy", "Cy Wu"}, {4, "Kestrix", "Kestrix Robot"}});
        ownNodemsgPath = msgFile(cfg.robotNode);
        savedPause = lookPauseMs;
        lookPauseMs = 0;
        fakeNow = 1000;
        msgTakeSetClock({fakeNowMs, fakeSleepMs});
    }
    void TearDown() override {
        msgTakeSetClock({});
        lookPauseMs = savedPause;
        discardOwnTake(false);
        ownNodemsgPath.clear();
        NodeBoard::TearDown();
    }
    size_t logLinesWith(const std::string& what) const {
        size_t n = 0;
        for (const std::string& l : logLines())
            n += l.find(what) != std::string::npos;
        return n;
    }
    int savedPause = 0;
};

TEST_F(NodeMsgGrace, TheFirstAnswerWaitsNoGraceAndALateWritersRecordIsAnsweredOnce) {
    const GraceCase cases[] = {
        {"a request alone", 0, false},
        {"a whole record from a writer that opened the file before the take", 0, true},
        {"a record its writer had cut when the file was taken", 100, true},
        {"a record its writer had all but finished", msgRecordSize - 1, true},
    };
    const std::string lateRecord = recordBytes(message(3, "Cy", "late"), encodeMsgRecord);
    for (const GraceCase& c : cases) {
        discardOwnTake(false);
        plant({message(1, "Ann", "first")});
        SlowWriter writer(ownNodemsgPath);
        if (c.cutAt > 0)
            writer.write(lateRecord.substr(0, c.cutAt));
        std::vector<Dispatched> got;
        const int64_t start = fakeNow;
        changeRobotServices([&](RobotServices& s_) {
            s_.messages = [&](const std::string& m) {
                got.push_back({m, fakeNow - start});
                // The writer goes on while the robot answers.
                if (c.late && got.size() == 1)
                    writer.write(lateRecord.substr(c.cutAt));
            };
        });
        pollOnce();
        ASSERT_GE(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].message, "\x01"
                                  "first")
            << c.what;
        EXPECT_EQ(got[0].atMs, 0) << c.what << ": the answer waited for the grace interval";
        ASSERT_EQ(got.size(), c.late ? 2u : 1u) << c.what;
        if (c.late) {
            EXPECT_EQ(got[1].message, "\x03"
                                      "late")
                << c.what;
            EXPECT_GE(got[1].atMs, nodemsgGraceMs) << c.what << ": read before the grace interval";
        }
        // The next look finds nothing more: no record comes twice.
        pollOnce();
        EXPECT_EQ(got.size(), c.late ? 2u : 1u) << c.what;
        EXPECT_FALSE(ownTakePending()) << c.what;
        EXPECT_EQ(fileSize(ownNodemsgPath), 0) << c.what;
        EXPECT_EQ(logLinesWith("Dropped"), 0u) << c.what;
    }
}

// A look that follows the last one within the grace interval (a quick pause) waits
// out the rest of it before the last look's file goes: a writer that opened that
// file just before its take may still be writing to it.
TEST_F(NodeMsgGrace, TheTakenFileIsNotRemovedBeforeTheGraceIntervalHasPassed) {
    plant({message(1, "Ann", "first")});
    const int64_t start = fakeNow;
    std::vector<int64_t> at;
    changeRobotServices([&](RobotServices& s_) {
        s_.messages = [&](const std::string&) { at.push_back(fakeNow - start); };
    });
    readNodeMessages();
    plant({message(3, "Cy", "next")});
    readNodeMessages();
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0], 0);
    EXPECT_GE(at[1], nodemsgGraceMs);
}

}  // namespace
