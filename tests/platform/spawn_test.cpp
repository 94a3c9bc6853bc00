/*
 * Starts real child programs through spawnAndWait and spawnDetached and checks what comes back:
 * whether the child started, its exit code, its output and the state it inherits. Most tests hand
 * a small script to sh(), which goes through run(), where the output is gathered beside the
 * result. Tests that change this process's own signal handling or open a descriptor put that back
 * as soon as the child has ended and before checking its output, so a failed check leaves nothing
 * behind for the next test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/spawn.h"
#include "support/fixture.h"
#include "support/eventually.h"

namespace {

struct ChildRun {
    SpawnResult r;
    std::string out;
};

// The output may come in several pieces, so they are appended; standard output and standard error
// end up in the same string.
ChildRun run(const std::vector<std::string>& argv, const std::string& dir = "") {
    ChildRun x;
    x.r = spawnAndWait(argv, dir, [&](std::string_view b) { x.out.append(b); });
    return x;
}

// A shell here is the test's own tool for writing small child programs.
ChildRun sh(const std::string& script, const std::string& dir = "") {
    return run({"/bin/sh", "-c", script}, dir);
}

// Gives an empty string when getcwd fails, for example on a path longer than the buffer.
std::string cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

}  // namespace

TEST(Spawn, ExitCodesComeBackAndASignalGivesMinusOne) {
    struct Case {
        const char* script;
        int code;
    };
    // $$ is the shell's own process id, so in the last two cases the shell itself dies by the
    // signal and has no exit code. -1 cannot be mistaken for a real one, as those run from 0 to
    // 255.
    for (Case c : {Case{"exit 0", 0}, Case{"exit 1", 1}, Case{"exit 13", 13}, Case{"exit 255", 255},
                   Case{"kill -TERM $$", -1}, Case{"kill -KILL $$", -1}}) {
        ChildRun x = sh(c.script);
        EXPECT_TRUE(x.r.started) << c.script;
        EXPECT_EQ(x.r.exitCode, c.code) << c.script;
    }
}

TEST(Spawn, OutputAndErrorBothReachTheCallback) {
    ChildRun x = sh("echo out; echo err >&2; printf tail");
    EXPECT_EQ(x.r.exitCode, 0);
    // Each piece is looked for by itself, so the order of the two streams does not matter. "tail"
    // has no newline: an unfinished last line must arrive too.
    EXPECT_NE(x.out.find("out\n"), std::string::npos);
    EXPECT_NE(x.out.find("err\n"), std::string::npos);
    EXPECT_NE(x.out.find("tail"), std::string::npos);
}

TEST(Spawn, ManyMegabytesOfOutputDoNotBlockTheChild) {
    // More than a pipe holds: the child would hang if nobody read while waiting.
    ChildRun x = sh("head -c 3000000 /dev/zero");
    EXPECT_EQ(x.r.exitCode, 0);
    // The bytes are all zero, so the size also shows that output is not cut at a NUL.
    EXPECT_EQ(x.out.size(), 3000000u);
}

TEST(Spawn, StandardInputIsEmpty) {
    // read fails at once at end of file, which leads to the else branch.
    ChildRun x = sh("if read line; then echo got; else echo eof; fi");
    EXPECT_EQ(x.out, "eof\n");
}

TEST(Spawn, ArgumentsArriveAsGivenWithoutAShell) {
    // The shell takes the first word after the script, "x", as $0, so "$@" starts at "a b". printf
    // repeats its format for each argument, and the empty one still shows as [].
    ChildRun x =
        run({"/bin/sh", "-c", "printf '[%s]' \"$@\"", "x", "a b", "%p", "*.*", "$HOME", ""});
    EXPECT_EQ(x.out, "[a b][%p][*.*][$HOME][]");
}

TEST(Spawn, BareProgramNamesAreFoundInPath) {
    ChildRun x = run({"printf", "hello"});
    EXPECT_EQ(x.r.exitCode, 0);
    EXPECT_EQ(x.out, "hello");
}

TEST(Spawn, AMissingProgramIsAStartError) {
    ChildRun x = run({"kx-no-such-program-here"});
    EXPECT_FALSE(x.r.started);
    // The failed start is told by its errno, not by an exit code that a child could have returned
    // itself.
    EXPECT_EQ(x.r.startError, ENOENT);
    EXPECT_EQ(x.r.exitCode, -1);
    EXPECT_FALSE(spawnAndWait({}, "", {}).started);
}

TEST(Spawn, TheChildRunsInTheWorkDirectoryAndOursStays) {
    TempDir d;
    std::string before = cwd();
    ChildRun x = sh("pwd", d.path());
    // The path ends in a slash that pwd does not print, so the last character is dropped:
    // "/tmp/ab/" becomes "/tmp/ab".
    EXPECT_EQ(x.out, d.path().substr(0, d.path().size() - 1) + "\n");
    EXPECT_EQ(cwd(), before);
    // With no such directory the script must not run at all, rather than run somewhere else.
    ChildRun bad = sh("pwd", d / "missing");
    EXPECT_FALSE(bad.r.started);
    EXPECT_EQ(cwd(), before);
}

TEST(Spawn, NoDescriptorOfOursReachesTheChild) {
    // Opened without O_CLOEXEC, as a library might.
    TempDir d;
    writeBytes(d / "secret", "x");
    int leak = open((d / "secret").c_str(), O_RDONLY);
    // Numbers 0 to 2 are the standard streams, which a child has anyway; only a higher one can
    // show a leak.
    ASSERT_GE(leak, 3);
    ChildRun x = sh("for f in /proc/self/fd/*; do readlink $f; done");
    close(leak);
    EXPECT_EQ(x.out.find("secret"), std::string::npos) << x.out;
    EXPECT_NE(x.out.find("/dev/null"), std::string::npos) << x.out;  // its standard input
}

TEST(Spawn, SignalsStartFresh) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    // A blocked signal and an ignored one both survive exec, so the child has them unless they are
    // reset before its program starts.
    pthread_sigmask(SIG_BLOCK, &block, &old);
    struct sigaction ign {
    }, prev{};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGUSR2, &ign, &prev);
    ChildRun x = sh("grep -E '^Sig(Blk|Ign)' /proc/self/status");
    sigaction(SIGUSR2, &prev, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_NE(x.out.find("SigBlk:\t0000000000000000"), std::string::npos) << x.out;
    size_t ig = x.out.find("SigIgn:\t");
    ASSERT_NE(ig, std::string::npos) << x.out;
    // The label "SigIgn:" and its tab are 8 characters, followed by the mask as 16 hex digits.
    unsigned long long ignored = std::stoull(x.out.substr(ig + 8, 16), nullptr, 16);
    // Signal n is bit n - 1 of the mask: were SIGUSR2 number 12, its bit would be 0x800.
    EXPECT_EQ(ignored & (1ull << (SIGUSR2 - 1)), 0u) << x.out;
}

TEST(Spawn, AnIgnoredChildSignalStillGivesTheExitCode) {
    struct sigaction ign {
    }, prev{};
    // While SIGCHLD is ignored the kernel reaps children by itself and waitpid finds no status,
    // which would lose the 7.
    ign.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &ign, &prev);
    ChildRun x = sh("exit 7");
    sigaction(SIGCHLD, &prev, nullptr);
    EXPECT_EQ(x.r.exitCode, 7);
}

TEST(Spawn, AChildIsEndedWhenTheWaitIsCancelled) {
    auto start = std::chrono::steady_clock::now();
    int polls = 0;
    // The cancel callback says false three times and true on the fourth call. Ending well before
    // the 30 seconds of sleep shows the child was stopped, not waited for.
    SpawnResult r =
        spawnAndWait({"/bin/sh", "-c", "sleep 30"}, "", {}, [&] { return ++polls > 3; });
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // One that ignores SIGTERM is killed a little later.
    start = std::chrono::steady_clock::now();
    TempDir d;
    // The pid file is written after the trap is set, and the cancel waits for that file, so
    // SIGTERM cannot come before the shell ignores it. The sleep inherits the ignored signal as
    // well.
    r = spawnAndWait(
        {"/bin/sh", "-c", "trap '' TERM; sleep 30 & echo $! > \"$0\"; wait", d / "pid"}, "", {},
        [&] { return !readBytes(d / "pid").empty(); });
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    // ...and so is what it started.
    // (Gone, or a zombie that whoever adopted it has not reaped yet.)
    const std::string stat = "/proc/" + std::to_string(std::stoi(readBytes(d / "pid"))) + "/stat";
    // The state letter stands two places after the last ')', as in "42 (sleep) Z"; the search runs
    // from the end because a program name may hold a ')' itself.
    auto alive = [&] {
        std::string st = readBytes(stat);
        size_t paren = st.rfind(')');
        return paren != std::string::npos && paren + 2 < st.size() && st[paren + 2] != 'Z';
    };
    EXPECT_TRUE(eventually([&] { return !alive(); }, 5000, 20));
}

TEST(Spawn, ADetachedChildRunsOnItsOwn) {
    TempDir d;
    std::string flag = d / "flag";
    ASSERT_EQ(spawnDetached({"/bin/sh", "-c", "sleep 0.2; touch \"$0\"", flag}), 0);
    EXPECT_FALSE(access(flag.c_str(), F_OK) == 0);  // we did not wait for it
    EXPECT_TRUE(eventually([&] { return access(flag.c_str(), F_OK) == 0; }, 5000, 20));
    // Even without waiting for the child, the caller learns that the program could not be started.
    EXPECT_EQ(spawnDetached({"kx-no-such-program-here"}), ENOENT);
}

TEST(Spawn, ProgramsAreLookedUpInPath) {
    EXPECT_TRUE(programInPath("sh"));
    EXPECT_TRUE(programInPath("/bin/sh"));
    EXPECT_FALSE(programInPath("kx-no-such-program-here"));
    EXPECT_FALSE(programInPath(""));
}

// A child of its own session has no terminal to ask a password on, whatever
// terminal the test runs under, and leads its own process group.
TEST(Spawn, TheChildHasNoControllingTerminal) {
    // Opening /dev/tty fails without a controlling terminal. The subshell is there because a
    // failed exec redirection can end the shell that runs it.
    ChildRun x = sh("if (exec 3</dev/tty) 2>/dev/null; then echo tty; else echo none; fi; "
                    "ps -o sid= -o pgid= -p $$ | tr -s ' ' | sed 's/^ //'; echo $$");
    ASSERT_EQ(x.r.exitCode, 0) << x.out;
    const size_t lf = x.out.find('\n');
    EXPECT_EQ(x.out.substr(0, lf), "none");
    // The search starts before the final newline, so this is the last line. For "none\n42
    // 42\n42\n" pid is "42\n" and ids, what lies between the first line and it, is "42 42\n".
    const std::string pid = x.out.substr(x.out.rfind('\n', x.out.size() - 2) + 1);
    const std::string ids = x.out.substr(lf + 1, x.out.size() - pid.size() - lf - 1);
    const std::string p = pid.substr(0, pid.size() - 1);
    EXPECT_EQ(ids, p + " " + p + "\n");  // session and group both its own
}

TEST(Spawn, AFileSizeLimitStopsAWriterAtIt) {
    SpawnLimits limits;
    limits.maxFileBytes = 4096;
    TempDir d;
    std::string out;
    SpawnResult r = spawnAndWait(
        {"/bin/sh", "-c", "head -c 100000 /dev/zero > big; echo $?"}, d.path(),
        [&](std::string_view b) { out.append(b); }, {}, limits);
    EXPECT_TRUE(r.started);
    // The limit reaches head through the shell; the shell lives on and prints how head ended.
    EXPECT_NE(out, "0\n");  // head was stopped
    struct stat st {};
    ASSERT_EQ(stat((d / "big").c_str(), &st), 0);
    // What was written up to the limit stays in the file.
    EXPECT_EQ(st.st_size, 4096);
}
