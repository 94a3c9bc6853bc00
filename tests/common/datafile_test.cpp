#include "common/datafile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "bbbs/bbbscfg.h"
#include "bbbs/mailbox.h"
#include "common/console.h"
#include "common/programexit.h"
#include "support/deathtest.h"
#include "support/fixture.h"
#include "support/layout.h"
#include "support/services.h"

namespace {

// Screen rows of the log window, the date prefix of 31 December 1998 and the
// time stamp 23:59 that every message starts with.
constexpr int firstLogRow = 2;
const char* const datePrefix = "981231 ";

class DataFileTest : public testing::Test {
protected:
    TempDir dir;
    FrozenClock clock{makeTime(1998, 12, 31, 23, 59)};
    std::string logPath = dir / "ambro.log";

    void SetUp() override {
        screenInit(80, 25);
        consoleSetLayout(layoutFor(80, 25));
        consoleSetLogFile(logPath);
        filesSetFaultHook({});
        dataFileSetWaitNoticeMs(30000);
        // The cursor sits in the console window, as it does while the robot runs.
        selectConsoleWindow();
        screenGotoXY(1, 3);
    }
    void TearDown() override {
        filesSetFaultHook({});
        dataFileSetWaitNoticeMs(30000);
        consoleSetLogFile("NUL");
    }

    std::string logText() { return readBytes(logPath); }
};

// The messages a fatal stop leaves, for death tests: the child writes the log rows
// of its screen to stderr as it exits, where EXPECT_EXIT can match them.
void dumpLogRowsToStderr() {
    for (int r = firstLogRow; r <= 4; r++)
        std::fprintf(stderr, "[%s]\n", screenLine(r).c_str());
}

// The program's side of a fatal failure, as a program that stops at once has it.
void stopAtOnce() { abnormalExit(StopPhase::Running); }

// Counts the opens of one path and fails the first `failures` of them with `err`,
// noting what the cursor's row showed at each attempt.
struct FaultScript {
    std::string path;
    FileError err = FileError::Busy;
    int failures = 0;
    std::atomic<int> opens{0};
    std::atomic<int> creates{0};
    std::atomic<int> sawWait{0};

    void install() {
        filesSetFaultHook([this](const std::string& p, bool create) {
            if (p != path)
                return FileError::None;
            int n = create ? creates++ : opens++;
            int col, row;
            screenCursorAbs(col, row);
            if (screenRowText(row).find("WAIT!") != std::string::npos)
                sawWait++;
            return n < failures ? err : FileError::None;
        });
    }
};

TEST_F(DataFileTest, MissingFileGivesUpWithMessageOnScreenAndInLog) {
    std::string path = dir / "melody.kx";
    FileHandle h = OpenDataFile(path, "rt", Flavour::GiveUp);
    EXPECT_FALSE(h.valid());
    std::string msg = "Can't open \"" + path + "\" for \"rt\".";
    EXPECT_EQ(screenLine(firstLogRow), "23:59 " + msg);
    EXPECT_EQ(logText(), datePrefix + std::string("23:59 ") + msg + "\r\n");
}

// Real failures of the file system, each reported with the file's path and mode.
TEST_F(DataFileTest, ReportClassConditionsOfRealFiles) {
    writeBytes(dir / "plain", "x");
    ASSERT_TRUE(makeDirectories(dir / "adir"));
    struct Case {
        const char* what;
        std::string path;
        const char* mode;
    } cases[] = {
        {"missing file", dir / "none.dat", "rb"},
        {"missing file for writing", dir / "none.dat", "wb"},
        {"a directory of the path is missing", dir / "nodir/none.dat", "rb"},
        {"a file where a directory should be", dir / "plain/none.dat", "wt"},
        {"a directory instead of a file", dir / "adir", "rb"},
        {"name too long", dir / std::string(300, 'n'), "rb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(logPath.c_str());
        FileHandle h = OpenDataFile(c.path, c.mode, Flavour::GiveUp);
        EXPECT_FALSE(h.valid());
        EXPECT_EQ(logText(), std::string(datePrefix) + "23:59 Can't open \"" + c.path +
                                 "\" for \"" + c.mode + "\".\r\n");
    }
}

// Conditions that a test cannot produce for real come through the fault hook.
TEST_F(DataFileTest, InjectedConditionsTakeTheirMessages) {
    std::string path = dir / "bbbsuser.dat";
    writeBytes(path, "data");
    struct Case {
        FileError err;
        std::string message;
    } cases[] = {
        {FileError::DiskFull, "Disk full."},
        {FileError::Denied, "Access denied error while opening file \"" + path + "\" for \"wb\"."},
        {FileError::ReadOnly, "Can't open \"" + path + "\" for \"wb\"."},
        {FileError::IoError, "Can't open \"" + path + "\" for \"wb\"."},
        {FileError::NameTooLong, "Can't open \"" + path + "\" for \"wb\"."},
        {FileError::Other, "Can't open \"" + path + "\" for \"wb\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fileErrorName(c.err));
        std::remove(logPath.c_str());
        FaultScript script;
        script.path = path;
        script.err = c.err;
        script.failures = 1000;
        script.install();
        FileHandle h = OpenDataFile(path, "wb", Flavour::GiveUp);
        EXPECT_FALSE(h.valid());
        EXPECT_EQ(script.opens.load(), 1) << "a report-class condition is not retried";
        EXPECT_EQ(logText(), std::string(datePrefix) + "23:59 " + c.message + "\r\n");
        filesSetFaultHook({});
    }
}

TEST_F(DataFileTest, UnreadableDirectoryIsReportedAsAccessDeniedWithoutWaiting) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permission checks do not apply to root";
    std::string sub = dir / "locked";
    ASSERT_TRUE(makeDirectories(sub));
    writeBytes(sub + "/bbbsnode", "x");
    chmod(sub.c_str(), 0);
    FaultScript observer;  // fails nothing, counts the attempts
    observer.path = sub + "/bbbsnode";
    observer.install();
    FileHandle h = OpenDataFile(sub + "/bbbsnode", "rb", Flavour::GiveUp);
    chmod(sub.c_str(), 0700);
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(observer.opens.load(), 1) << "permission denied is not waited for";
    EXPECT_EQ(logText(), std::string(datePrefix) +
                             "23:59 Access denied error while opening file \"" + sub +
                             "/bbbsnode\" for \"rb\".\r\n");
}

TEST_F(DataFileTest, CallersOwnWordingReplacesTheStandardText) {
    std::string path = dir / "bbbscfg4.002";
    OpenMessages msgs;
    msgs.cantOpen = "Can't open file \"%s\" for \"%s\" (node configuration).";
    FileHandle h = OpenDataFile(path, "rb", Flavour::GiveUp, false, msgs);
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(logText(), std::string(datePrefix) + "23:59 Can't open file \"" + path +
                             "\" for \"rb\" (node configuration).\r\n");
}

TEST_F(DataFileTest, ExistingFileOpensForTheModesAccess) {
    std::string path = dir / "bbbsnode";
    writeBytes(path, "abc");
    FileHandle r = OpenDataFile(path, "rb", Flavour::Fatal);
    ASSERT_TRUE(r.valid());
    char buf[3];
    ASSERT_TRUE(r.readAll(buf, 3));
    EXPECT_FALSE(r.writeAll("z", 1)) << "rb opens read-only";
    FileHandle w = OpenDataFile(path, "wb", Flavour::Fatal);
    ASSERT_TRUE(w.valid());
    EXPECT_TRUE(w.writeAll("Z", 1));
    w.close();
    EXPECT_EQ(readBytes(path), "Zbc") << "wb updates in place";
    EXPECT_EQ(logText(), "");
}

TEST_F(DataFileTest, BusyFileIsRetriedWithWaitAtTheCursorUntilItClears) {
    std::string path = dir / "bbbsmsg.3";
    writeBytes(path, "x");
    FaultScript script;
    script.path = path;
    script.failures = 3;
    script.install();
    int col0, row0;
    screenCursorAbs(col0, row0);
    auto start = std::chrono::steady_clock::now();
    FileHandle h = OpenDataFile(path, "wb", Flavour::Fatal);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(h.valid());
    EXPECT_EQ(script.opens.load(), 4);
    EXPECT_EQ(script.sawWait.load(), 3) << "each retry shows WAIT! at the cursor";
    EXPECT_GE(took, std::chrono::milliseconds(300)) << "100 ms between attempts";
    EXPECT_EQ(screenLine(row0), "") << "the word is erased after the retry";
    EXPECT_EQ(logText(), "") << "waiting leaves nothing in the log";
}

// Another process that holds the file's advisory lock for a while, as BBBS does.
class LockingChild {
public:
    LockingChild(const std::string& path, int holdMs) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            FileHandle h;
            bool ok = fileOpen(path, true, h) == FileError::None && h.lockWrite(false);
            char c = ok ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1)
                _exit(2);
            usleep(static_cast<useconds_t>(holdMs) * 1000);
            h.unlock();
            _exit(ok ? 0 : 1);
        }
        char c = 0;
        locked_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
        close(ready[1]);
    }
    ~LockingChild() { exitCode(); }
    bool locked() const { return locked_; }
    // Ends the child now, and with it its lock.
    void end() {
        if (pid_ > 0)
            kill(pid_, SIGKILL);
        exitCode();
    }
    // Waits for the child; its exit code.
    int exitCode() {
        if (pid_ > 0) {
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool locked_ = false;
};

TEST_F(DataFileTest, FileLockedByAnotherProcessIsWaitedFor) {
    std::string path = dir / "bbbsnode";
    writeBytes(path, "x");
    LockingChild child(path, 300);
    ASSERT_TRUE(child.locked()) << "the child could not take its lock";
    FaultScript observer;  // fails nothing, only watches the screen
    observer.path = path;
    observer.install();
    auto start = std::chrono::steady_clock::now();
    FileHandle h = OpenDataFile(path, "rb", Flavour::Fatal);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(h.valid());
    EXPECT_GE(observer.opens.load(), 2);
    EXPECT_GE(observer.sawWait.load(), 1);
    EXPECT_GE(took, std::chrono::milliseconds(150));
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(logText(), "");
}

// Emptying a file that another program holds locked waits by the open rule: the
// wait is named in the log once it grows long, and the file is emptied after.
TEST_F(DataFileTest, EmptyingAFileLockedByAnotherProcessWaitsByTheOpenRule) {
    std::string path = dir / "bbbsmsg.4";
    writeBytes(path, "old records");
    dataFileSetWaitNoticeMs(100);
    LockingChild child(path, 400);
    ASSERT_TRUE(child.locked()) << "the child could not take its lock";
    EXPECT_TRUE(EmptyDataFile(path));
    EXPECT_EQ(child.exitCode(), 0);
    dataFileSetWaitNoticeMs(30000);
    EXPECT_EQ(readBytes(path), "");
    EXPECT_EQ(logText(), "981231 23:59 Still waiting for \"" + path + "\" (locked or busy).\r\n");
}

TEST_F(DataFileTest, LongWaitIsNamedOnceInTheLog) {
    std::string path = dir / "bbbsstat.dat";
    writeBytes(path, "x");
    dataFileSetWaitNoticeMs(150);
    FaultScript script;
    script.path = path;
    script.err = FileError::Locked;
    script.failures = 5;
    script.install();
    FileHandle h = OpenDataFile(path, "rb", Flavour::Fatal);
    EXPECT_TRUE(h.valid());
    EXPECT_EQ(logText(), std::string(datePrefix) + "23:59 Still waiting for \"" + path +
                             "\" (locked or busy).\r\n");
}

TEST_F(DataFileTest, MissingFileIsCreatedEmptyWhenAsked) {
    std::string path = dir / "ambrolc.dat";
    FileHandle h = OpenDataFile(path, "wb", Flavour::Fatal, true);
    ASSERT_TRUE(h.valid());
    EXPECT_TRUE(h.writeAll("ok", 2));
    h.close();
    EXPECT_EQ(readBytes(path), "ok");
    EXPECT_EQ(logText(), "");
}

// A missing file that cannot be made either is reported in the words of the open
// that wanted it, as every other failure of that open is.
TEST_F(DataFileTest, AMissingFileThatCannotBeMadeIsNamedInTheOpensWords) {
    OpenMessages msgs;
    msgs.cantOpen = "Can't open \"ambrolc.dat\" for \"wb\".";
    FileHandle h = OpenDataFile(dir / "no-such-dir/ambrolc.dat", "wb", Flavour::Fatal, true, msgs);
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(logText(),
              std::string(datePrefix) + "23:59 Can't open \"ambrolc.dat\" for \"wb\".\r\n");
}

TEST_F(DataFileTest, TransientCreateFailureIsRetriedQuietlyWithAPause) {
    std::string path = dir / "kx_tmp81.$$$";
    FaultScript script;
    script.path = path;
    script.failures = 2;
    script.install();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(CreateDataFile(path));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(script.creates.load(), 3);
    EXPECT_EQ(script.sawWait.load(), 0) << "a create shows no WAIT!";
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(logText(), "");
}

TEST_F(DataFileTest, CreateTruncatesAnExistingFile) {
    std::string path = dir / "ambrolc.000";
    writeBytes(path, "old contents");
    EXPECT_TRUE(CreateDataFile(path));
    EXPECT_EQ(fileSize(path), 0);
}

// Another writer makes the missing file and appends to it between this open's
// failed attempt and its create: what it wrote must stay.
TEST_F(DataFileTest, CreateMissingKeepsWhatARacingWriterWrote) {
    std::string path = dir / "bbbsmsg.3";
    bool raced = false;
    filesSetFaultHook([&](const std::string& p, bool create) {
        if (create && p == path && !raced) {
            raced = true;
            writeBytes(path, "other writer's record");
        }
        return FileError::None;
    });
    FileHandle h = OpenDataFile(path, "wb", Flavour::Fatal, true);
    ASSERT_TRUE(h.valid());
    EXPECT_TRUE(raced);
    EXPECT_EQ(readBytes(path), "other writer's record");
    EXPECT_EQ(logText(), "");
}

// A reader that takes the file away by renaming it can do so between the create
// and the open more than once while other writers keep filling it: the writer makes
// the file again instead of stopping the program with "Can't open".
TEST_F(DataFileTest, CreateMissingMakesTheFileAgainWhenAReaderTakesItAway) {
    std::string path = dir / "bbbsmsg.3";
    int taken = 0;
    filesSetFaultHook([&](const std::string& p, bool create) {
        if (!create && p == path && taken < 3 && fileExists(path)) {
            taken++;
            EXPECT_EQ(std::rename(path.c_str(), (dir / ".taken").c_str()), 0);
        }
        return FileError::None;
    });
    FileHandle h = OpenDataFile(path, "wb", Flavour::GiveUp, true);
    EXPECT_TRUE(h.valid());
    EXPECT_EQ(taken, 3);
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(logText(), "");
}

TEST_F(DataFileTest, EnsureMakesAMissingFileAndKeepsAnExistingOne) {
    std::string path = dir / "bbbsmsg.4";
    EXPECT_TRUE(EnsureDataFile(path));
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(fileSize(path), 0);
    writeBytes(path, "kept");
    EXPECT_TRUE(EnsureDataFile(path));
    EXPECT_EQ(readBytes(path), "kept");
}

// An append in flight holds the file's lock: the emptying waits for it to end and
// then empties the whole file, never half a record.
TEST_F(DataFileTest, EmptyWaitsForTheLockOfAnAppendInFlight) {
    std::string path = dir / "bbbsmsg.4";
    writeBytes(path, "first half ");
    FileHandle writer;
    ASSERT_EQ(fileOpen(path, true, writer), FileError::None);
    ASSERT_TRUE(writer.lockWrite(false));
    std::atomic<bool> emptied{false};
    std::thread robot([&] {
        EXPECT_TRUE(EmptyDataFile(path));
        emptied = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(emptied.load());
    EXPECT_EQ(readBytes(path), "first half ");
    ASSERT_TRUE(writer.seekEnd());
    ASSERT_TRUE(writer.writeAll("second half", 11));
    writer.unlock();
    robot.join();
    EXPECT_TRUE(emptied.load());
    EXPECT_EQ(fileSize(path), 0);

    std::remove(path.c_str());
    EXPECT_TRUE(EmptyDataFile(path));
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(fileSize(path), 0);
}

// The paths below do not exist.
class DataFileDeathTest : public testing::Test {
protected:
    FrozenClock clock{makeTime(1998, 12, 31, 23, 59)};
    void SetUp() override {
        startDeathTestScreen();
        filesSetFaultHook({});
        changeProgramServices([&](ProgramServices& s_) { s_.fatalStop = stopAtOnce; });
    }
    void TearDown() override {
        filesSetFaultHook({});
        changeProgramServices([&](ProgramServices& s_) { s_.fatalStop = nullptr; });
    }
};

TEST_F(DataFileDeathTest, FatalFlavourStopsTheProgramWithBothMessages) {
    EXPECT_EXIT(
        {
            setTestExitStep(dumpLogRowsToStderr);
            (void)OpenDataFile("/nonexistent-kx/bbbsstat.dat", "rb", Flavour::Fatal);
        },
        exitedNonZero,
        "\\[23:59 Can't open \"/nonexistent-kx/bbbsstat\\.dat\" for \"rb\"\\.\\]\n"
        "\\[23:59 Kestrix/2: abnormal termination\\.\\]");
}

// A write that the full disk refuses, after an open that went well, ends the
// program as a full disk at the open would.
TEST_F(DataFileDeathTest, AWriteRefusedForWantOfSpaceStopsAsADiskFullOpen) {
    EXPECT_EXIT(
        {
            setTestExitStep(dumpLogRowsToStderr);
            DataFileOpener(Flavour::Fatal).writeFailed("/nonexistent-kx/bbbsmsg.3", ENOSPC);
        },
        exitedNonZero, "\\[23:59 Disk full\\.\\]\n\\[23:59 Kestrix/2: abnormal termination\\.\\]");
}

TEST_F(DataFileDeathTest, CreateInMissingDirectoryIsFatalForWb) {
    EXPECT_EXIT(
        {
            setTestExitStep(dumpLogRowsToStderr);
            (void)OpenDataFile("/nonexistent-kx/ambrolc.dat", "wb", Flavour::GiveUp, true);
        },
        exitedNonZero,
        "\\[23:59 Can't open \"/nonexistent-kx/ambrolc\\.dat\" for \"wb\"\\.\\]\n"
        "\\[23:59 Kestrix/2: abnormal termination\\.\\]");
}

TEST_F(DataFileDeathTest, CreateRefusedWithAccessDeniedIsFatal) {
    EXPECT_EXIT(
        {
            setTestExitStep(dumpLogRowsToStderr);
            filesSetFaultHook([](const std::string&, bool create) {
                return create ? FileError::Denied : FileError::None;
            });
            (void)CreateDataFile("/nonexistent-kx/ambrolc.dat");
        },
        exitedNonZero,
        "\\[23:59 Access denied error while opening file \"/nonexistent-kx/ambrolc\\.dat\" "
        "for \"wb\"\\.\\]\n\\[23:59 Kestrix/2: abnormal termination\\.\\]");
}

TEST_F(DataFileDeathTest, AStopWhileRunningEndsWithNonZeroCodeAndLogsTheTermination) {
    EXPECT_EXIT(
        {
            setTestExitStep(dumpLogRowsToStderr);
            abnormalExit(StopPhase::Running);
        },
        exitedNonZero, "\\[23:59 Kestrix/2: abnormal termination\\.\\]");
}

// Without a stop installed by the program (bbsim), a fatal failure is reported and
// returned, and nothing ends the process.
TEST_F(DataFileTest, FatalFailuresAreReturnedWhenTheProgramInstalledNoStop) {
    const std::string missing = dir / "no/such/bbbsstat.dat";
    FileHandle h = OpenDataFile(missing, "rb", Flavour::Fatal);
    EXPECT_FALSE(h);
    EXPECT_FALSE(CreateDataFile(dir / "no/such/ambrolc.dat"));
    EXPECT_FALSE(EnsureDataFile(dir / "no/such/bbbsmsg.1"));
    EXPECT_FALSE(EmptyDataFile(dir / "no/such/bbbsmsg.2"));
    const std::string log = logText();
    EXPECT_NE(log.find("Can't open \"" + missing + "\" for \"rb\"."), std::string::npos) << log;
    EXPECT_NE(log.find("no/such/bbbsmsg.2\" for \"wb\"."), std::string::npos) << log;
    EXPECT_EQ(log.find("abnormal termination"), std::string::npos) << log;

    // A file the open must create first is reported once, by the failed create.
    const std::string created = dir / "no/such/bbbsnode";
    const size_t before = logText().size();
    EXPECT_FALSE(OpenDataFile(created, "wb", Flavour::Fatal, true));
    const std::string added = logText().substr(before);
    EXPECT_EQ(added,
              std::string(datePrefix) + "23:59 Can't open \"" + created + "\" for \"wb\".\r\n");
}

int stopsCalled = 0;
void countStop() { stopsCalled++; }

// A fatal failure reaches the program's stop exactly once, and comes back to the
// caller when that stop returns; a give-up failure never reaches it, but a file a
// give-up open must create and cannot is fatal all the same.
TEST_F(DataFileTest, EachFatalFailureReachesTheProgramsStopOnce) {
    const std::string none = dir / "no/such/";
    struct Case {
        const char* name;
        std::function<bool()> failed;
        int stops;
    };
    const Case cases[] = {
        {"open", [&] { return !OpenDataFile(none + "a", "rb", Flavour::Fatal); }, 1},
        {"open creating", [&] { return !OpenDataFile(none + "b", "wb", Flavour::Fatal, true); }, 1},
        {"read-only open", [&] { return !OpenDataFileReadOnly(none + "c", "rt", Flavour::Fatal); },
         1},
        {"create", [&] { return !CreateDataFile(none + "d"); }, 1},
        {"ensure", [&] { return !EnsureDataFile(none + "e"); }, 1},
        {"empty", [&] { return !EmptyDataFile(none + "f"); }, 1},
        {"give-up open", [&] { return !OpenDataFile(none + "g", "rb", Flavour::GiveUp); }, 0},
        {"give-up read-only open",
         [&] { return !OpenDataFileReadOnly(none + "h", "rb", Flavour::GiveUp); }, 0},
        {"give-up open creating",
         [&] { return !OpenDataFile(none + "i", "wb", Flavour::GiveUp, true); }, 1},
    };
    changeProgramServices([&](ProgramServices& s_) { s_.fatalStop = countStop; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopsCalled = 0;
        EXPECT_TRUE(c.failed());
        EXPECT_EQ(stopsCalled, c.stops);
    }
    changeProgramServices([&](ProgramServices& s_) { s_.fatalStop = nullptr; });
}

// BBBS's readers take the rule as an opener: a node configuration that is missing
// is given up on with its own wording, and damage is logged through the same opener.
TEST_F(DataFileTest, OpenerGivesBbbsReadersTheRuleAndTheLog) {
    DataFileOpener opener(Flavour::GiveUp);
    BbbsPaths paths{dir.path(), {}, {}};
    EXPECT_EQ(ReadNodeLogPath(paths, 3, opener), "");
    EXPECT_EQ(logText(), std::string(datePrefix) + "23:59 Can't open \"" + dir.path() +
                             "bbbscfg4.003\" for \"rb\".\r\n");
    writeBytes(dir / "bbbscfg4.004", std::string("\x08\x00\x09/lo", 6));
    EXPECT_EQ(ReadNodeLogPath(paths, 4, opener), "");
    EXPECT_NE(logText().find("23:59 File \"" + dir.path() + "bbbscfg4.004\" is damaged at byte 0."),
              std::string::npos)
        << logText();
}

}  // namespace

std::atomic<bool> programStopping{false};
bool stoppingNow() { return programStopping.load(); }

// The program's stop as the waits see it, set up for one test and taken away again.
class DataFileStopTest : public DataFileTest {
protected:
    void SetUp() override {
        DataFileTest::SetUp();
        programStopping = false;
        stopsCalled = 0;
        changeProgramServices([&](ProgramServices& s_) { s_.fatalStop = countStop; });
    }
    void TearDown() override {
        changeProgramServices([&](ProgramServices& s_) {
            s_.stopping = nullptr;
            s_.stopGraceMs = 3000;
        });
        changeProgramServices([&](ProgramServices& s_) { s_.fatalStop = nullptr; });
        programStopping = false;
        DataFileTest::TearDown();
    }
};

// A stop ends every wait for a lock that another program keeps: each open fails
// like a give-up one (no fatal stop, whatever the flavour), the log names the file
// once, and the file is left as it was.
TEST_F(DataFileStopTest, AStopEndsTheWaitsForALockThatStays) {
    const std::string path = dir / "bbbsnode";
    writeBytes(path, "records");
    LockingChild child(path, 60000);
    ASSERT_TRUE(child.locked()) << "the child could not take its lock";
    changeProgramServices([&](ProgramServices& s_) {
        s_.stopping = stoppingNow;
        s_.stopGraceMs = 200;
    });
    programStopping = true;
    struct Case {
        const char* name;
        std::function<bool()> failed;
    };
    const Case cases[] = {
        {"fatal open", [&] { return !OpenDataFile(path, "wb", Flavour::Fatal, true); }},
        {"give-up open", [&] { return !OpenDataFile(path, "rb", Flavour::GiveUp); }},
        {"read-only open", [&] { return !OpenDataFileReadOnly(path, "rb", Flavour::Fatal); }},
        {"empty", [&] { return !EmptyDataFile(path); }},
        {"wait", [&] { return !waitWhileLocked(path, [] { return false; }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.failed());
    }
    EXPECT_TRUE(dataFileWaitCutShort());
    EXPECT_EQ(stopsCalled, 0);
    EXPECT_EQ(readBytes(path), "records");
    EXPECT_EQ(logText(), std::string(datePrefix) + "23:59 Stopping: gave up waiting for \"" + path +
                             "\" (locked or busy).\r\n");
    EXPECT_EQ(screenRowText(3).find("WAIT!"), std::string::npos) << "the word is erased";
    child.end();
}

// The grace lets a shutdown write what it can: a lock that goes within it is waited
// for as always, and a program that is not stopping waits however long it takes.
TEST_F(DataFileStopTest, ALockThatGoesWithinTheGraceIsWaitedFor) {
    const std::string path = dir / "bbbsnode";
    writeBytes(path, "records");
    for (bool stopping : {true, false}) {
        SCOPED_TRACE(stopping ? "stopping" : "running");
        changeProgramServices([&](ProgramServices& s_) {
            s_.stopping = stoppingNow;
            s_.stopGraceMs = stopping ? 60000 : 0;
        });
        programStopping = stopping;
        LockingChild child(path, 300);
        ASSERT_TRUE(child.locked()) << "the child could not take its lock";
        EXPECT_TRUE(OpenDataFile(path, "wb", Flavour::Fatal).valid());
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_FALSE(dataFileWaitCutShort());
    }
    EXPECT_EQ(logText(), "");
}

namespace {

// The rule's opener, but another program takes the file's lock just after each
// open, before the opener's own lock: the moment between the two that a busy
// writer hits now and then.
class LockAfterOpen : public DataFileOpener {
public:
    explicit LockAfterOpen(int holdMs) : DataFileOpener(Flavour::Fatal), holdMs_(holdMs) {}
    FileHandle openShared(const std::string& path) override {
        FileHandle h = DataFileOpener::openShared(path);
        if (h && !child_)
            child_.emplace(path, holdMs_);
        return h;
    }
    bool locked() const { return child_ && child_->locked(); }
    void end() {
        if (child_)
            child_->end();
    }

private:
    int holdMs_;
    std::optional<LockingChild> child_;
};

// The two ways of BBBS's nodemessage files that lock: an append and a take.
struct MailboxCase {
    const char* name;
    std::function<bool(const std::string& path, FileOpener& opener)> run;  // true: done
};
const MailboxCase mailboxCases[] =
    {
        {"append",
         [](const std::string& path, FileOpener& o) {
    MsgRecord r;
    r.senderNode = 4;
    r.text = "hello";
    r.senderName = "Kestrix";
    return appendMessage(path, r, o);
         }},
        {"take",
         [](const std::string& path, FileOpener& o) {
    std::string records;
    MailboxTake box = mailboxTakeFor(path);
    return takeAllMessages(box, records, o);
         }},
                  };

}  // namespace

// The case's empty nodemessage file, with an empty log.
std::string freshMailbox(const TempDir& dir, const std::string& logPath, const char* name) {
    const std::string path = dir / (std::string("bbbsmsg.") + name);
    writeBytes(path, "");
    writeBytes(logPath, "");
    return path;
}

// A lock that another program takes between the open and the lock is waited for as
// a lock found at the open is: "WAIT!" at the cursor, the file named in the log
// once the wait is long, and the work done once the lock goes.
TEST_F(DataFileStopTest, ALockTakenJustAfterTheOpenIsWaitedForByTheRule) {
    for (const MailboxCase& c : mailboxCases) {
        SCOPED_TRACE(c.name);
        const std::string path = freshMailbox(dir, logPath, c.name);
        dataFileSetWaitNoticeMs(100);
        LockAfterOpen opener(500);
        std::atomic<bool> done{false}, sawWait{false};
        std::thread watch([&] {
            while (!done) {
                {
                    ScreenLock lk(screenMutex());
                    if (dataFileWaitShown())
                        sawWait = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        EXPECT_TRUE(c.run(path, opener));
        done = true;
        watch.join();
        EXPECT_TRUE(opener.locked()) << "the other program never held the lock";
        EXPECT_TRUE(sawWait) << "\"WAIT!\" never showed";
        EXPECT_EQ(logText(), std::string(datePrefix) + "23:59 Still waiting for \"" + path +
                                 "\" (locked or busy).\r\n");
    }
}

// And a stop cuts that wait short as it cuts the open's: the file is left alone.
TEST_F(DataFileStopTest, AStopEndsTheWaitForALockTakenJustAfterTheOpen) {
    for (const MailboxCase& c : mailboxCases) {
        SCOPED_TRACE(c.name);
        const std::string path = freshMailbox(dir, logPath, c.name);
        changeProgramServices([&](ProgramServices& s_) {
            s_.stopping = stoppingNow;
            s_.stopGraceMs = 200;
        });
        programStopping = true;
        LockAfterOpen opener(3000);
        EXPECT_FALSE(c.run(path, opener));
        EXPECT_TRUE(opener.locked()) << "the other program never held the lock";
        EXPECT_TRUE(dataFileWaitCutShort());
        EXPECT_EQ(readBytes(path), "");
        EXPECT_EQ(logText(), std::string(datePrefix) + "23:59 Stopping: gave up waiting for \"" +
                                 path + "\" (locked or busy).\r\n");
        opener.end();
    }
}
