// `ambro --run status` with the real programs: without a robot and beside one,
// its JSON read by Python's own parser, and the running robot's status file
// written at most once a second however many requests come.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "support/e2e.h"

namespace {

// The robot and the status command both get this same value, so they agree on what day "today" is.
// The check on the last request's time compares it only as far as the hour, which leaves room for
// the minutes to move on.
constexpr const char* clock = "2026-12-22 10:15:00";

struct StatusRun {
    int code = -1;
    std::string out;
};

// Runs in the board's directory through a shell. `args` lands inside double quotes, as part of the
// single argument after --run, so it must hold no quotes or other characters special to the shell.
StatusRun status(const Board& board, const std::string& args) {
    StatusRun r;
    const int st = runCommand("cd '" + board.dir.path() + "' && KX_CLOCK='" + clock + "' " +
                                  testBinary("ambro") + " --run \"status " + args + "\"",
                              &r.out);
    // The wait status is not the exit code itself: an exit with 3 arrives as 768. Anything but a
    // normal exit becomes -1, which matches neither 0 nor 3.
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Python's json module on the output, run as a reader would: the members the test
// looks at, printed as "name=value" lines; "<failed>" when it did not parse.
std::string pythonReads(const Board& board, const std::string& json, const std::string& members) {
    // Goes through a file because the JSON is full of quotes that the shell command would have to
    // escape.
    writeBytes(board.path("status.json"), json);
    std::string out;
    const int st = runCommand(
        "python3 -c 'import json,sys\n"
        "d = json.load(open(sys.argv[1], encoding=\"utf-8\"))\n"
        "for m in sys.argv[2].split(): print(m + \"=\" + json.dumps(d[m], ensure_ascii=False))' '" +
            board.path("status.json") + "' '" + members + "'",
        &out);
    // A name missing from the JSON raises an error in Python too, so it ends in "<failed>" just as
    // bad JSON does. What was printed before the error is kept for the failure message.
    return st == 0 ? out : out + "<failed>";
}

// Counts the status file's replacements in the board directory.
class WriteCounter {
public:
    explicit WriteCounter(const std::string& dir) {
        // Non-blocking, so that the read in count() ends once the queued events are used up
        // instead of waiting for more.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0)
            (void)inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~WriteCounter() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // Takes in the events queued since the last call and returns the total so far, not just the
    // new ones.
    int count() {
        alignas(inotify_event) char buf[8192];
        for (ssize_t n; (n = read(fd_, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // Other files in the directory raise events too, so the name decides.
                if (e->len > 0 && std::string(e->name) == "ambro.status")
                    writes_++;
                // Events vary in length: the name's padded length `len` follows the fixed header.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return writes_;
    }

private:
    int fd_ = -1;
    int writes_ = 0;
};

TEST(StatusE2E, WithoutARobotItSaysSoAndExitsThree) {
    Board board;
    // The literal is split after \x96 because "be" would be read as more hex digits of the escape.
    ASSERT_TRUE(board.simOk("login 2 'J\xc3\xa4ger \xc3\x96"
                            "berg' --nick Jag"));
    const StatusRun r = status(board, "--json");
    EXPECT_EQ(r.code, 3) << r.out;
    EXPECT_EQ(pythonReads(board, r.out, "version running pid callers_online"),
              "version=1\nrunning=false\npid=null\n"
              "callers_online=[{\"name\": \"J\xc3\xa4ger \xc3\x96"
              "berg\", \"nick\": \"Jag\", \"node\": 2}]\n");
    const StatusRun text = status(board, "");
    EXPECT_EQ(text.code, 3);
    EXPECT_EQ(text.out,
              "Robot: not running on node 4.\nCallers online: 1:\n  node 2  J\xc3\xa4ger \xc3\x96"
              "berg (Jag)\n");
}

TEST(StatusE2E, BesideARobotItGivesItsFiguresAndABurstIsWrittenAtMostOnceASecond) {
    Board board;
    Board::configure(board.dir.path(), [](Config& c) { c.nodemsgPollMs = 100; });
    ASSERT_TRUE(board.simOk("login 3 'Ann Lee' --nick Ann"));
    PtyProgram robot;
    ASSERT_TRUE(startRobot(robot, board.dir.path(), {.clock = clock})) << robot.screenText();
    // Waiting here puts the file's first appearance before the counting starts.
    ASSERT_TRUE(robot.waitFor([&] { return fileExists(board.path("ambro.status")); }, 5000));

    WriteCounter writes(board.dir.path());
    ASSERT_TRUE(writes.ok());
    const auto began = std::chrono::steady_clock::now();
    constexpr int burst = 30;
    for (int i = 0; i < burst; i++)
        ASSERT_TRUE(board.simOk("say 3 y2k"));
    ASSERT_TRUE(robot.waitFor(
        [&] {
        // The newline in the search keeps 30 from matching 300.
        return readBytes(board.path("ambro.status"))
                   .find("requests-today=" + std::to_string(burst) + "\n") != std::string::npos;
        },
        20000))
        << readBytes(board.path("ambro.status"));
    const int counted = writes.count();
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began)
            .count();
    // One write a tick at most, and the ticks are a second apart: a write for each
    // request would be 30.
    EXPECT_GE(counted, 1);
    // The seconds are rounded down: 4.9 s counts as 4 and allows 6 writes, while at most 5 ticks
    // fit in that time.
    EXPECT_LE(counted, seconds + 2) << "over " << seconds << " s";
    // Still tells something on a slow machine: after 28 s the limit above would be 30, enough for
    // a write per request.
    EXPECT_LT(counted, burst);

    const StatusRun r = status(board, "--json");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(
        pythonReads(board, r.out, "version running figures_known requests_today sysop_available"),
        "version=1\nrunning=true\nfigures_known=true\nrequests_today=" + std::to_string(burst) +
            "\nsysop_available=false\n");
    EXPECT_NE(r.out.find("\"pid\": " + std::to_string(robot.pid())), std::string::npos) << r.out;
    const StatusRun text = status(board, "");
    EXPECT_EQ(text.code, 0);
    EXPECT_NE(text.out.find("Requests answered today: " + std::to_string(burst) +
                            "; the last at 2026-12-22 10:"),
              std::string::npos)
        << text.out;

    robot.sendKeys("quit\r");
    EXPECT_EQ(robot.waitExit(5000), 0) << robot.screenText();
    // Asked only after waitExit has seen the robot end, so the answer must be 3 again, as without
    // a robot.
    EXPECT_EQ(status(board, "--json").code, 3);
}

}  // namespace
