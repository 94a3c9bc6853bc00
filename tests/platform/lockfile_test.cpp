#include "platform/lockfile.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/eventually.h"
#include "support/fixture.h"

namespace {

const std::string ownPid = std::to_string(getpid()) + "\n";

// A child process that takes the lock on path and then waits to be killed; its pid.
pid_t childHolding(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        LockFile lock;
        char c = lock.take(path).state == LockFileState::Taken ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        for (;;)
            pause();
    }
    char c = 0;
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
    close(ready[1]);
    return c == 'y' ? pid : -1;
}

void killChild(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

TEST(LockFile, TheHolderWritesItsPidAndASecondTakeFindsItHeldAndChangesNothing) {
    TempDir dir;
    const std::string path = dir / "ambro.4.lock";
    LockFile first;
    ASSERT_EQ(first.take(path).state, LockFileState::Taken);
    EXPECT_TRUE(first.held());
    EXPECT_EQ(readBytes(path), ownPid);

    // Another open of the same file, as a second robot makes it, even in this process.
    writeBytes(path, "777\n");
    LockFile second;
    LockFileResult r = second.take(path);
    EXPECT_EQ(r.state, LockFileState::Held);
    EXPECT_EQ(r.holderPid, 777);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(readBytes(path), "777\n") << "the holder's file is left as it is";

    first.release();
    EXPECT_EQ(second.take(path).state, LockFileState::Taken);
    EXPECT_EQ(readBytes(path), ownPid);
}

// The pid is written over what a holder before left: whatever its length, the file
// then holds the new pid alone.
TEST(LockFile, TheNewPidReplacesAnOldOneOfAnyLength) {
    const std::string olds[] = {"", "9\n", std::string(ownPid.size(), '8'),
                                "123456789012345678901234567890\n", ownPid + "garbage\n"};
    for (const std::string& old : olds) {
        SCOPED_TRACE(old);
        TempDir dir;
        const std::string path = dir / "ambro.4.lock";
        writeBytes(path, old);
        LockFile lock;
        ASSERT_EQ(lock.take(path).state, LockFileState::Taken);
        EXPECT_EQ(readBytes(path), ownPid);
    }
}

TEST(LockFile, AProbeTellsAHeldLockWithoutTakingItOrMakingTheFile) {
    TempDir dir;
    const std::string path = dir / "ambro.4.lock";
    EXPECT_FALSE(lockFileProbe(path).held);
    EXPECT_FALSE(fileExists(path)) << "a probe makes no file";

    LockFile holder;
    ASSERT_EQ(holder.take(path).state, LockFileState::Taken);
    // A monitor that may only read the file still sees the lock.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    LockFileProbe p = lockFileProbe(path);
    EXPECT_TRUE(p.held);
    EXPECT_EQ(p.holderPid, getpid());

    holder.release();
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(lockFileProbe(path).held) << "the pid left in the file does not count";
    // The probes took nothing.
    LockFile next;
    EXPECT_EQ(next.take(path).state, LockFileState::Taken);
}

// The kernel drops the lock of a killed holder: the file it left blocks no one.
TEST(LockFile, AKilledHoldersLockIsGone) {
    TempDir dir;
    const std::string path = dir / "ambro.4.lock";
    pid_t child = childHolding(path);
    ASSERT_GT(child, 0);
    LockFileProbe p = lockFileProbe(path);
    EXPECT_TRUE(p.held);
    EXPECT_EQ(p.holderPid, child);
    LockFile mine;
    EXPECT_EQ(mine.take(path).state, LockFileState::Held);

    killChild(child);
    EXPECT_FALSE(lockFileProbe(path).held);
    EXPECT_EQ(mine.take(path).state, LockFileState::Taken);
    EXPECT_EQ(readBytes(path), ownPid);
}

// Whether the pid a holder wrote is still a process: a reaped child's is not, this
// process's is, and no pid written names none.
TEST(LockFile, AHolderIsGoneOnlyWhenItsPidNamesNoProcess) {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(lockFileHolderGone(child));
    EXPECT_FALSE(lockFileHolderGone(getpid()));
    EXPECT_FALSE(lockFileHolderGone(0));
}

// A program the holder starts does not keep the lock after the holder let it go.
TEST(LockFile, AStartedProgramDoesNotInheritTheLock) {
    TempDir dir;
    const std::string path = dir / "ambro.4.lock";
    LockFile lock;
    ASSERT_EQ(lock.take(path).state, LockFileState::Taken);
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // The exec has happened once the child's command line is sleep's.
    bool execed = false;
    for (int i = 0; i < 500 && !execed; i++) {
        execed = readBytes("/proc/" + std::to_string(child) + "/cmdline").rfind("sleep", 0) == 0;
        if (!execed)
            usleep(10000);
    }
    EXPECT_TRUE(execed);
    lock.release();
    EXPECT_FALSE(lockFileProbe(path).held);
    killChild(child);
}

// The node directory may be writable by others: a name that is not a plain file of
// its own is refused, and whatever it leads to is left alone.
TEST(LockFile, LinksAndOtherKindsOfFileAreRefusedAndLeftAlone) {
    TempDir dir;
    writeBytes(dir / "target", "precious");
    ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "symlink").c_str()), 0);
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    ASSERT_EQ(link((dir / "target").c_str(), (dir / "hardlink").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir / "directory").c_str(), 0755), 0);
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"symlink", "it is a symbolic link"},
        {"dangling", "it is a symbolic link"},
        {"hardlink", "it has more than one name (a hard link)"},
        {"fifo", "it is not a regular file"},
        {"directory", "it is a directory"},
    };
    for (const auto& c : cases) {
        LockFile lock;
        LockFileResult r = lock.take(dir / c.name);
        EXPECT_EQ(r.state, LockFileState::Refused) << c.name;
        EXPECT_EQ(r.why, c.why) << c.name;
        EXPECT_FALSE(lock.held()) << c.name;
        EXPECT_FALSE(lockFileProbe(dir / c.name).held) << c.name;
    }
    EXPECT_EQ(readBytes(dir / "target"), "precious");
    EXPECT_FALSE(fileExists(dir / "nowhere")) << "a dangling link's target is not made";
}

TEST(LockFile, AFileThatCannotBeMadeFails) {
    TempDir dir;
    LockFile lock;
    LockFileResult r = lock.take(dir / "missing/ambro.4.lock");
    EXPECT_EQ(r.state, LockFileState::Failed);
    EXPECT_EQ(r.why, "No such file or directory");
    EXPECT_FALSE(lock.held());
}

// A robot killed just after it forked a child leaves the lock to that child's copy
// of the descriptor for a moment: the next start waits for it instead of giving up.
TEST(LockFile, ALockLeftToADeadHoldersChildShowsAGoneHolderUntilTheChildLetsGo) {
    TempDir dir;
    const std::string path = dir / "ambro.4.lock";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        LockFile lock;
        if (lock.take(path).state != LockFileState::Taken)
            _exit(1);
        if (fork() == 0) {  // the child of the holder keeps the descriptor a while
            close(ready[1]);
            usleep(800 * 1000);
            _exit(0);
        }
        _exit(0);  // the holder dies; its pid is gone once reaped
    }
    close(ready[1]);
    int st = 0;
    ASSERT_EQ(waitpid(holder, &st, 0), holder);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    ASSERT_TRUE(lockFileProbe(path).held) << "the holder's child keeps the lock";
    // The start waits for such a lock (robot/nodelock), never for a living holder.
    LockFile lock;
    LockFileResult r = lock.take(path);
    EXPECT_EQ(r.state, LockFileState::Held);
    EXPECT_TRUE(lockFileHolderGone(r.holderPid));
    EXPECT_TRUE(eventually([&] { return !lockFileProbe(path).held; }, 5000));
    EXPECT_EQ(lock.take(path).state, LockFileState::Taken);
    EXPECT_TRUE(lock.held());
    close(ready[0]);
}

}  // namespace
