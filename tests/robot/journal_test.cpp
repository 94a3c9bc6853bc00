// The log's copy in the journal: the kinds of real log lines, when the copy is on,
// the fields it sends (through a stand-in for the journal's library) and, where a
// journal runs, what journalctl reads back.
#include "robot/journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/uio.h>
#include <unistd.h>

#include "common/config.h"
#include "common/console.h"
#include "common/datafile.h"
#include "platform/files.h"
#include "robot/robot.h"
#include "robot/runcommand.h"
#include "support/eventually.h"
#include "support/fixture.h"
#include "support/layout.h"
#include "support/services.h"

namespace {

using Fields = std::vector<std::string>;

// The stand-in for sd_journal_sendv: keeps every entry's fields, and answers what
// the test sets.
std::mutex sentMtx;
std::vector<Fields> sent;
int sendAnswer = 0;
int recordSend(const struct iovec* iov, int n) {
    Fields f;
    for (int i = 0; i < n; i++)
        f.emplace_back(static_cast<const char*>(iov[i].iov_base), iov[i].iov_len);
    std::lock_guard<std::mutex> lk(sentMtx);
    sent.push_back(f);
    return sendAnswer;
}
std::vector<Fields> sentNow() {
    std::lock_guard<std::mutex> lk(sentMtx);
    return sent;
}
std::vector<std::string> sentMessages() {
    std::vector<std::string> out;
    for (const Fields& f : sentNow())
        for (const std::string& field : f)
            if (field.starts_with("MESSAGE="))
                out.push_back(field.substr(8));
    return out;
}

class JournalTest : public testing::Test {
protected:
    void SetUp() override {
        screenInit(80, 25);
        consoleSetLayout(layoutFor(80, 25));
        consoleSetLogFile(dir / "kx.log");
        {
            std::lock_guard<std::mutex> lk(sentMtx);
            sent.clear();
            sendAnswer = 0;
        }
        savedNode = cfg.robotNode;
        cfg.robotNode = 4;
        journalUse(recordSend);
        changeProgramServices([](ProgramServices& s) { s.logCopy = journalCopy; });
    }
    void TearDown() override {
        programServicesInstall({});
        journalUse(nullptr);
        cfg.robotNode = savedNode;
        consoleSetLogFile("NUL");
    }
    std::string log() const { return readBytes(dir / "kx.log"); }

    TempDir dir;
    FrozenClock clock{makeTime(2027, 1, 3, 20, 44, 0)};
    int32_t savedNode = 0;
};

// Log lines as the robot makes them, each with the kind its marks give.
TEST(JournalKinds, EachLogLineTakesTheKindOfItsOwnMarks) {
    struct Case {
        const char* line;
        LogKind kind;
        int priority;
    };
    const Case cases[] = {
        {"`f20:44 `4*** `fCan't read \"/srv/bbs/external.kx\" `4***\r\n", LogKind::Fault, 3},
        {"`f20:44 `4***`f Virus scanner returned unknown error level (7) `4***\r\n", LogKind::Fault,
         3},
        // The data-file rule's refusal comes in its message colour first.
        {"`f20:44 `7`4*** `f\"/n/bbbsmsg.4\" is a directory, not a regular file: it is left alone, "
         "nothing is read or written through it `4***\r\n",
         LogKind::Fault, 3},
        {"`f20:44 `7Kestrix/2: abnormal termination.\r\n", LogKind::Stop, 2},
        {"`f20:44 `7Still waiting for \"/n/bbbsnode\" (locked or busy).\r\n", LogKind::Wait, 4},
        {"`f20:44 `7Stopping: gave up waiting for \"/n/bbbsnode\" (locked or busy).\r\n",
         LogKind::Wait, 4},
        {"`f20:44 `4Can't write \"/var/log/kx.log\".\r\n", LogKind::LostLines, 4},
        {"`f20:44 `43 log lines could not be written to \"/var/log/kx.log\".\r\n",
         LogKind::LostLines, 4},
        {"`f20:44 `7Kestrix/2: program started.\r\n", LogKind::Info, 6},
        {"`f20:44 `7Kestrix/2: normal termination.\r\n", LogKind::Info, 6},
        // What a caller writes never raises a line.
        {"`f20:44 `7Nodemessage from `bAnn Lee`7/`b3`7: `b`4*** not a fault ***\r\n", LogKind::Info,
         6},
        {"`f20:44 `7Nodemessage from `bAnn Lee`7/`b3`7: `bKestrix/2: abnormal termination.\r\n",
         LogKind::Info, 6},
        {"`a      *** What's this?! Ann Lee has an unknown nodemessage\r\n", LogKind::Info, 6},
        {"`f20:44 `7Clock jumped from 2027-01-03 16:00:05 to 2027-01-04 16:59:50.\r\n",
         LogKind::Info, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(journalKindOf(c.line), c.kind) << c.line;
        EXPECT_EQ(journalKindRow(journalKindOf(c.line)).priority, c.priority) << c.line;
    }
}

TEST_F(JournalTest, ALogLineReachesTheJournalWithItsFieldsInUtf8) {
    // 0xC9 0xCD: CP437's corner and line, as a board's texts draw them.
    logLineF(" `4*** `fCan't read \"\xC9\xCD.kx\" `4***");
    logLineF(" `7Kestrix/2: program started.");
    const std::vector<Fields> entries = sentNow();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0],
              (Fields{"MESSAGE=*** Can't read \"\u2554\u2550.kx\" ***", "PRIORITY=3",
                      "SYSLOG_IDENTIFIER=ambro", "KESTRIX_KIND=fault", "KESTRIX_NODE=4"}));
    EXPECT_EQ(entries[1],
              (Fields{"MESSAGE=Kestrix/2: program started.", "PRIORITY=6",
                      "SYSLOG_IDENTIFIER=ambro", "KESTRIX_KIND=info", "KESTRIX_NODE=4"}));
    // The log file stays as it was.
    EXPECT_EQ(
        log(),
        "270103 20:44 *** Can't read \"\xC9\xCD.kx\" ***\r\n270103 20:44 Kestrix/2: program started.\r\n");
}

TEST_F(JournalTest, APrintOfTwoLinesIsTwoEntriesOfItsKind) {
    ConsolePrint(Target::Log, "`f20:44 `4*** `fFirst\r\n`fsecond `4***\r\n");
    const std::vector<Fields> entries = sentNow();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0][0], "MESSAGE=*** First");
    EXPECT_EQ(entries[1][0], "MESSAGE=second ***");
    EXPECT_EQ(entries[1][1], "PRIORITY=3");
}

TEST_F(JournalTest, BeforeTheConfigurationNamesTheNodeNoNodeIsSent) {
    cfg.robotNode = 0;
    logLineF(" `7Kestrix/2: program started.");
    const std::vector<Fields> entries = sentNow();
    ASSERT_EQ(entries.size(), 1u);
    for (const std::string& f : entries[0])
        EXPECT_FALSE(f.starts_with("KESTRIX_NODE=")) << f;
}

// The warning that the log file cannot be written goes to the journal too, where it
// is the only trace; so does the count once the file takes lines again.
TEST_F(JournalTest, TheLostLineWarningsReachTheJournal) {
    const std::string path = dir / "sub/kx.log";
    consoleSetLogFile(path);
    logLineF(" `7lost");
    ASSERT_TRUE(makeDirectories(dir / "sub"));
    logLineF(" `7back");
    EXPECT_EQ(sentMessages(),
              (std::vector<std::string>{"lost", "Can't write \"" + path + "\".", "back",
                                        "1 log line could not be written to \"" + path + "\"."}));
    const std::vector<Fields> entries = sentNow();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1][1], "PRIORITY=4");
    EXPECT_EQ(entries[1][3], "KESTRIX_KIND=lost-lines");
    EXPECT_EQ(entries[3][1], "PRIORITY=4");
}

// The data-file rule's own refusal line, as it makes it, is a fault in the journal.
TEST_F(JournalTest, TheDataFileRulesRefusalIsAFault) {
    ASSERT_TRUE(makeDirectories(dir / "bbbsmsg.4"));
    reportRefusedFile(dir / "bbbsmsg.4");
    const std::vector<Fields> entries = sentNow();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0][1], "PRIORITY=3");
    EXPECT_TRUE(
        entries[0][0].starts_with("MESSAGE=*** \"" + dir / "bbbsmsg.4" + "\" is a directory"))
        << entries[0][0];
}

// A journal that takes nothing is said once in the log, not at every line, and its
// return once more.
TEST_F(JournalTest, AJournalThatRefusesIsToldOnceAndItsReturnToo) {
    sendAnswer = -ENOENT;
    logLineF(" `7one");
    logLineF(" `7two");
    EXPECT_EQ(log(),
              "270103 20:44 one\r\n"
              "270103 20:44 Can't send log lines to the journal (No such file or directory): "
              "they go to the log file only.\r\n"
              "270103 20:44 two\r\n");
    sendAnswer = 0;
    logLineF(" `7three");
    EXPECT_NE(log().find("three\r\n270103 20:44 Log lines reach the journal again.\r\n"),
              std::string::npos)
        << log();
    EXPECT_EQ(sentMessages().back(), "Log lines reach the journal again.");
}

// JOURNAL_STREAM as systemd sets it: the device and inode of the service's output.
std::string streamOf(int fd) {
    struct stat st {};
    EXPECT_EQ(fstat(fd, &st), 0);
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Standard error pointed at fd for the test's while, then given back.
class StandardErrorAs {
public:
    explicit StandardErrorAs(int fd) : saved_(dup(STDERR_FILENO)) {
        EXPECT_GE(dup2(fd, STDERR_FILENO), 0);
    }
    ~StandardErrorAs() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

TEST(JournalStream, OnlyTheStreamOfStandardErrorItselfTurnsTheCopyOn) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    TempDir dir;
    writeBytes(dir / "other", "x");
    const int other = open((dir / "other").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    const std::string pipeStream = streamOf(pipeFds[1]);
    const std::string otherStream = streamOf(other);
    {
        StandardErrorAs err(pipeFds[1]);
        EXPECT_TRUE(journalWanted(false, pipeStream.c_str(), STDERR_FILENO));
        // A tmux pane inherits the variable, its standard error a terminal of its own.
        EXPECT_FALSE(journalWanted(false, otherStream.c_str(), STDERR_FILENO));
        EXPECT_TRUE(journalWanted(true, otherStream.c_str(), STDERR_FILENO));  // asked for
        EXPECT_FALSE(journalWanted(false, nullptr, STDERR_FILENO));
        const std::string dev = pipeStream.substr(0, pipeStream.find(':'));
        for (const std::string& bad :
             {std::string(), dev, dev + ":", ":" + pipeStream.substr(dev.size() + 1),
              pipeStream + ":1", pipeStream + "x", " " + pipeStream})
            EXPECT_FALSE(journalStreamIs(bad.c_str(), STDERR_FILENO)) << "[" << bad << "]";

        // The robot's assembly follows the same rule.
        ASSERT_EQ(setenv("JOURNAL_STREAM", pipeStream.c_str(), 1), 0);
        assembleRobot(false);
        EXPECT_EQ(programServices().logCopy, journalCopy);
        ASSERT_EQ(setenv("JOURNAL_STREAM", otherStream.c_str(), 1), 0);
        assembleRobot(false);
        EXPECT_EQ(programServices().logCopy, nullptr);
        assembleRobot(true);
        EXPECT_EQ(programServices().logCopy, journalCopy);
    }
    unsetenv("JOURNAL_STREAM");
    programServicesInstall({});
    journalUse(nullptr);
    close(other);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST(JournalOption, JournalAsksTheRobotForTheCopyAndIsNoRunOption) {
    const RobotArgs r = parseRobotArgs({"--journal"});
    EXPECT_EQ(r.mode, RobotArgs::Mode::Robot);
    EXPECT_TRUE(r.journal);
    EXPECT_FALSE(parseRobotArgs({}).journal);
    EXPECT_EQ(parseRobotArgs({"--run", "ustat", "--journal"}).mode, RobotArgs::Mode::Bad);
    EXPECT_NE(robotUsageText().find("--journal"), std::string::npos);
}

// Where a journal runs (systemd-journald answers on its socket), the lines read
// back with journalctl carry their priority, and -p err shows the fault alone.
bool journalRuns() {
    if (access("/usr/bin/journalctl", X_OK) != 0)
        return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, "/run/systemd/journal/socket", sizeof addr.sun_path - 1);
    // A socket file that a journald which ended left behind refuses the connection.
    const bool listening = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return listening;
}

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// The library is opened when the log goes to the journal, not linked in: it must
// still be found where the build found it.
TEST(JournalLibrary, TheSendCallIsFoundWhenTheJournalIsWanted) {
    EXPECT_NE(journalSystemSend(), nullptr);
}

TEST_F(JournalTest, JournalctlReadsTheLinesBackWithTheirPriorities) {
    if (!journalRuns())
        GTEST_SKIP()
            << "no systemd-journald runs here (/run/systemd/journal/socket): nothing to read back";
    journalUse(journalSystemSend());
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(clockMillis());
    const std::string fault = "*** Can't read \"kx" + tag + "\" ***";
    const std::string info = "Nodemessage " + tag;
    logLineF(" `4*** `fCan't read \"kx" + tag + "\" `4***");
    logLineF(" `7Nodemessage " + tag);
    const std::string both =
        "journalctl -q -o cat SYSLOG_IDENTIFIER=ambro KESTRIX_NODE=4 2>/dev/null | grep " + tag;
    ASSERT_TRUE(
        eventually([&] { return commandOutput(both) == fault + "\n" + info + "\n"; }, 10000, 50))
        << commandOutput(both);
    EXPECT_EQ(commandOutput(
                  "journalctl -q -o cat -p err SYSLOG_IDENTIFIER=ambro 2>/dev/null | grep " + tag),
              fault + "\n");
}

}  // namespace
