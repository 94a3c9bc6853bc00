#include "platform/replace.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/fixture.h"

namespace {

// Names in dir other than those listed: what a replace left behind.
std::vector<std::string> strayNames(const std::string& dir, std::vector<std::string> expected) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..")
            continue;
        if (std::find(expected.begin(), expected.end(), n) == expected.end())
            out.push_back(n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(Replace, NewAndExistingFilesGetTheContentAndNothingIsLeftBeside) {
    TempDir dir;
    ASSERT_EQ(replaceFile(dir / "melody.kx", "first"), FileError::None);
    EXPECT_EQ(readBytes(dir / "melody.kx"), "first");
    ASSERT_EQ(replaceFile(dir / "melody.kx", "second, longer"), FileError::None);
    EXPECT_EQ(readBytes(dir / "melody.kx"), "second, longer");
    // Empty content is a valid replacement and must leave an empty file, not the previous text.
    ASSERT_EQ(replaceFile(dir / "melody.kx", ""), FileError::None);
    EXPECT_EQ(readBytes(dir / "melody.kx"), "");
    EXPECT_TRUE(strayNames(dir.path(), {"melody.kx"}).empty());
}

TEST(Replace, KeepsTheOldFilesMode) {
    TempDir dir;
    writeBytes(dir / "descript.ion", "old\r\n");
    // Sets the mode explicitly so that the umask has no say in the expected value. The second
    // round with 0640 shows that the mode is copied from the old file and is not a constant.
    chmod((dir / "descript.ion").c_str(), 0644);
    ASSERT_EQ(replaceFile(dir / "descript.ion", "new\r\n"), FileError::None);
    EXPECT_EQ(modeOf(dir / "descript.ion"), 0644u);  // not mkstemp's 0600
    chmod((dir / "descript.ion").c_str(), 0640);
    ASSERT_EQ(replaceFile(dir / "descript.ion", "newer\r\n"), FileError::None);
    EXPECT_EQ(modeOf(dir / "descript.ion"), 0640u);
}

TEST(Replace, RootKeepsTheOldFilesOwnerAndGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    TempDir dir;
    writeBytes(dir / "bull.lc", "old");
    ASSERT_EQ(chown((dir / "bull.lc").c_str(), 65534, 65534), 0);
    ASSERT_EQ(replaceFile(dir / "bull.lc", "new"), FileError::None);
    struct stat st {};
    stat((dir / "bull.lc").c_str(), &st);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
}

TEST(Replace, ASymbolicLinkStaysALinkAndItsTargetIsReplaced) {
    TempDir dir;
    mkdir((dir / "real").c_str(), 0755);
    writeBytes(dir / "real/kxcfg3.000", "old");
    ASSERT_EQ(symlink("real/kxcfg3.000", (dir / "kxcfg3.000").c_str()), 0);
    ASSERT_EQ(replaceFile(dir / "kxcfg3.000", "new"), FileError::None);
    struct stat st {};
    ASSERT_EQ(lstat((dir / "kxcfg3.000").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readBytes(dir / "real/kxcfg3.000"), "new");
    EXPECT_TRUE(strayNames(dir / "real", {"kxcfg3.000"}).empty());
}

TEST(Replace, AWriteFailureLeavesTheOldContentAndNoTemporaryFile) {
    TempDir dir;
    writeBytes(dir / "ambrolc.dat", "old records");
    replaceSetWriteFault(ENOSPC);
    FileError e = replaceFile(dir / "ambrolc.dat", "new records");
    // The fault stays set until cleared, so it is removed before any check and cannot reach later
    // tests.
    replaceSetWriteFault(0);
    EXPECT_EQ(e, FileError::DiskFull);
    EXPECT_EQ(readBytes(dir / "ambrolc.dat"), "old records");
    EXPECT_TRUE(strayNames(dir.path(), {"ambrolc.dat"}).empty());
}

TEST(Replace, AMissingDirectoryIsReported) {
    TempDir dir;
    EXPECT_EQ(replaceFile(dir / "no/such/file", "x"), FileError::PathNotFound);
}

// Root writes every directory, so the case is played by a child that gives up root.
TEST(Replace, ADirectoryThatCannotBeWrittenGetsTheFileRewrittenInPlace) {
    TempDir dir;
    std::string ro = dir / "ro";
    mkdir(ro.c_str(), 0755);
    // Longer than the new content, so a rewrite that did not cut the file would leave the old tail
    // after "short".
    writeBytes(ro + "/bull.lc", "a much longer old bulletin");
    bool root = geteuid() == 0;
    if (root) {
        // The child needs to pass through this directory and to own the file once it is no longer
        // root.
        chmod(dir.path().c_str(), 0755);
        ASSERT_EQ(chown((ro + "/bull.lc").c_str(), 65534, 65534), 0);
    }
    // Without write permission no name can be added to or renamed in the directory, but the file
    // in it can still be written.
    chmod(ro.c_str(), 0555);
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (root && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        // _exit skips destructors and buffered output, which belong to the parent. The exit status
        // carries the result back, with 2 kept for a failure to give up root.
        _exit(replaceFile(ro + "/bull.lc", "short") == FileError::None ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    // Gives the owner write permission again, without which the file could not be removed from the
    // directory.
    chmod(ro.c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readBytes(ro + "/bull.lc"), "short");
}

// What a writer killed in the middle of a replace leaves: its temporary file, no
// longer locked. The sweep takes those of the one target and nothing else.
TEST(Replace, TheSweepRemovesALeftoverOfADeadWriterOnly) {
    TempDir dir;
    writeBytes(dir / "melody.kx", "the file");
    for (const char* name : {".kx-melody.kx.Ab12Cd", ".kx-melody.kx.x9Y8z7",
                             ".kx-ambrolc.dat.Ab12Cd", ".kx-melody.kx.old", "kx-melody.kx.Ab12Cd"})
        writeBytes(dir / name, "new conte");
    EXPECT_EQ(removeStaleTemporaries(dir / "melody.kx"), 2);
    EXPECT_EQ(strayNames(dir.path(), {"melody.kx"}),
              (std::vector<std::string>{".kx-ambrolc.dat.Ab12Cd", ".kx-melody.kx.old",
                                        "kx-melody.kx.Ab12Cd"}))
        << "only the target's own temporary names go";
    EXPECT_EQ(readBytes(dir / "melody.kx"), "the file");
    EXPECT_EQ(removeStaleTemporaries(dir / "missing/melody.kx"), 0);
}

// The robot's start sweeps all its files at once: every directory once, each
// target's leftovers taken wherever it lives, the names of no target left alone.
TEST(Replace, OneSweepOfSeveralFilesTakesTheLeftoversOfEach) {
    TempDir dir;
    ASSERT_TRUE(makeDirectories(dir / "text"));
    for (const char* name :
         {".kx-melody.kx.Ab12Cd", ".kx-ambrolc.dat.x9Y8z7", ".kx-other.dat.Ab12Cd",
          "text/.kx-bull1.gr.Qw12Er", "text/.kx-melody.kx.Ab12Cd"})
        writeBytes(dir / name, "new conte");
    EXPECT_EQ(
        removeStaleTemporaries({dir / "melody.kx", dir / "ambrolc.dat", dir / "text/bull1.gr"}), 3);
    EXPECT_EQ(strayNames(dir.path(), {"text"}), std::vector<std::string>{".kx-other.dat.Ab12Cd"});
    EXPECT_EQ(strayNames(dir / "text", {}), std::vector<std::string>{".kx-melody.kx.Ab12Cd"});
}

// A writer in another process, still filling its temporary file, keeps it; once that
// writer is gone, the file is a leftover.
TEST(Replace, TheSweepLeavesALivingWritersFile) {
    TempDir dir;
    const std::string tmp = dir / ".kx-bull42.Q1w2E3";
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        char c = 0;
        if (fd < 0 || flock(fd, LOCK_EX) != 0 || write(ready[1], &c, 1) != 1)
            _exit(1);
        (void)!read(go[0], &c, 1);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(removeStaleTemporaries(dir / "bull42"), 0);
    EXPECT_EQ(strayNames(dir.path(), {}), std::vector<std::string>{".kx-bull42.Q1w2E3"});
    ASSERT_EQ(write(go[1], &c, 1), 1);
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_EQ(removeStaleTemporaries(dir / "bull42"), 1);
    EXPECT_TRUE(strayNames(dir.path(), {}).empty());
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        close(fd);
}

// A sweep that comes between a writer's creating its temporary file and locking it
// must not make that replace fail.
TEST(Replace, ReplacesSucceedWhileSweepsRunBesideThem) {
    TempDir dir;
    std::atomic<bool> done{false};
    std::thread sweeper([&] {
        while (!done)
            (void)removeStaleTemporaries(dir / "ambrolc.dat");
    });
    int failed = 0;
    for (int i = 0; i < 2000; i++)
        if (replaceFile(dir / "ambrolc.dat", "entry " + std::to_string(i)) != FileError::None)
            failed++;
    done = true;
    sweeper.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(readBytes(dir / "ambrolc.dat"), "entry 1999");
    EXPECT_TRUE(strayNames(dir.path(), {"ambrolc.dat"}).empty());
}

// A durable replace waits for the disk twice (the content, then the name); one
// only for readers waits not at all, and still leaves one whole file.
TEST(Replace, OnlyADurableReplaceWaitsForTheDisk) {
    const struct {
        Sync sync;
        unsigned long syncs;
    } cases[] = {{Sync::Durable, 2}, {Sync::ReadersOnly, 0}};
    for (const auto& c : cases) {
        TempDir dir;
        writeBytes(dir / "ambro.status", "old");
        const unsigned long before = replaceSyncs();
        ASSERT_EQ(replaceFile(dir / "ambro.status", "new", c.sync), FileError::None);
        EXPECT_EQ(replaceSyncs() - before, c.syncs);
        EXPECT_EQ(readBytes(dir / "ambro.status"), "new");
        EXPECT_TRUE(strayNames(dir.path(), {"ambro.status"}).empty());
    }
}

TEST(Replace, CreatingAWholeFileNeverTouchesWhatIsThere) {
    TempDir dir;
    ASSERT_EQ(createWholeFile(dir / "external.kx", "[events]\r\n"), FileError::None);
    EXPECT_EQ(readBytes(dir / "external.kx"), "[events]\r\n");
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(modeOf(dir / "external.kx"), 0666 & ~mask);
    EXPECT_EQ(createWholeFile(dir / "external.kx", "other"), FileError::Other);
    EXPECT_EQ(readBytes(dir / "external.kx"), "[events]\r\n");
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    EXPECT_EQ(createWholeFile(dir / "dangling", "other"), FileError::Other);
    EXPECT_EQ(createWholeFile(dir / "no/such/dir/external.kx", "x"), FileError::PathNotFound);
    EXPECT_EQ(strayNames(dir.path(), {"external.kx", "dangling"}), std::vector<std::string>{});
}

// A file that is there costs nothing: no temporary beside it (which a full disk
// would refuse), no write, the directory as it was.
TEST(Replace, CreatingAWholeFileThatIsThereWritesNothing) {
    TempDir dir;
    writeBytes(dir / "external.kx", "[events]\r\n");
    // An old time on the directory: an entry made or removed in it would change it.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.path().c_str(), old, 0), 0);
    // Compared with the time as read back, not as set: a faked clock (the suite is run
    // under faketime on other dates) shifts the times that stat reports.
    struct stat before {};
    ASSERT_EQ(stat(dir.path().c_str(), &before), 0);
    replaceSetWriteFault(ENOSPC);
    EXPECT_EQ(createWholeFile(dir / "external.kx", "other"), FileError::Other);
    replaceSetWriteFault(0);
    struct stat st {};
    ASSERT_EQ(stat(dir.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(readBytes(dir / "external.kx"), "[events]\r\n");
}

// What the new content cannot get (a full disk), the name does not get either.
TEST(Replace, ACreationThatCannotBeWrittenLeavesNoFile) {
    TempDir dir;
    replaceSetWriteFault(ENOSPC);
    EXPECT_EQ(createWholeFile(dir / "external.kx", "[events]\r\n"), FileError::DiskFull);
    replaceSetWriteFault(0);
    filesSetFaultHook([](const std::string&, bool create) {
        return create ? FileError::Denied : FileError::None;
    });
    EXPECT_EQ(createWholeFile(dir / "external.kx", "[events]\r\n"), FileError::Denied);
    filesSetFaultHook({});
    EXPECT_EQ(strayNames(dir.path(), {}), std::vector<std::string>{});
}
