// Writers that take no lock, against the real robot on a board made by bbsim.
//
//   bench_nodemsg_stress [--writers N] [--requests N] [--gap-us N] [--poll-ms N]
//                        [--mode append|serial|seek|locked|mixed|all] [--latency N]
//                        [--quick]
//
// Loss: N writer processes (default 8) on nodes 1..N append requests to the robot's
// nodemessage file without taking its lock, in one of three ways:
//   append  open with O_APPEND, write one 342-byte record, close;
//   serial  open, seek to the end, write, close, as BBBS's own nodes do; the writers
//           keep out of each other's way with a lock of their own on another file,
//           which the robot knows nothing of: every loss is the reader's;
//   seek    the same without that lock: two writers that seek to the same end
//           overwrite each other, and a record cut at a page boundary by another
//           writer's seek leaves every later record of the file misaligned. This
//           is damage among the writers, which no reader can undo; it shows as
//           "Dropped" log lines.
//   locked  the robot's own append (bbsim's too): the file's advisory lock, the
//           check that the name still names the file, one O_APPEND write;
//   mixed   half the writers locked, half O_APPEND without the lock: every kind
//           of safe writer at once.
// Each writer sends --requests unique texts (default 10,000), a random pause of 0
// to 2 x --gap-us microseconds between two. The robot runs on the last
// node with nodemsgPollMs = --poll-ms (default 100, so that it looks often) and
// answers them; every request it reads is logged as "Nodemessage from ...: text".
// Afterwards the log tells how many requests were never answered (lost) and how many
// were answered more than once (twice). The writers never read their own files.
//
// Latency: on a fresh board with the configured poll interval (1000 ms), one writer
// that takes no lock sends a request after the robot's pause after a non-empty look
// has surely ended, at a random point of the poll cycle; the time until the answer
// lies in the writer's file is measured, --latency times (default 20; --quick 5).
// Goal: the worst within nodemsgPollMs + the reader's grace interval + 50 ms.
//
// Exit code 1 when a request of any writers but seek was lost or answered twice, or
// the latency goal missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/config.h"
#include "common/configload.h"
#include "common/startdir.h"
#include "platform/files.h"
#include "robot/nodemsg.h"
#include "robot/nodemsgread.h"
#include "bbbs/mailbox.h"
#include "bbbs/msgrecord.h"
#include "common/datafile.h"
#include "support/boardfiles.h"
#include "support/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long after taking its file away the reader reads it once more, for writers
// that had opened it just before; see docs/architecture.md.
constexpr int readerGraceMs = nodemsgGraceMs;

struct Options {
    int writers = 8;
    int requests = 10000;
    int gapUs = 500;
    int pollMs = 100;
    std::string mode = "all";
    int latencySamples = 20;
};

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string nick(int node) { return "W" + std::to_string(node); }

std::string requestText(int writer, int i) {
    return "q" + std::to_string(writer) + "." + std::to_string(i);
}

std::string requestRecord(int writer, const std::string& text) {
    MsgRecord r;
    r.senderNode = writer;
    r.senderName = nick(writer);
    r.text = text;
    return recordBytes(r, encodeMsgRecord);
}

enum class Way { Append, Serial, Seek, Locked, Mixed };

const char* wayName(Way w) {
    switch (w) {
    case Way::Append: return "O_APPEND";
    case Way::Serial: return "seek-to-end, one at a time";
    case Way::Seek: return "seek-to-end";
    case Way::Locked: return "locked";
    case Way::Mixed: return "locked and O_APPEND";
    }
    return "";
}

// The project's own append: lock, check, O_APPEND write.
bool appendLocked(const std::string& path, const std::string& record) {
    static DataFileOpener opener(Flavour::GiveUp);
    return appendMessage(path, decodeMsgRecord(recordSpan<msgRecordSize>(record)), opener);
}

// One append without the file's lock, and nothing checked but that the write was whole.
bool appendUnlocked(const std::string& path, const std::string& record, bool oAppend) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | (oAppend ? O_APPEND : 0), 0666);
    if (fd < 0)
        return false;
    bool ok = oAppend || ::lseek(fd, 0, SEEK_END) >= 0;
    ok = ok && ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    ::close(fd);
    return ok;
}

// The writers' own lock, on a file the robot never opens.
struct WritersLock {
    int fd;
    explicit WritersLock(int lockFd) : fd(lockFd) {
        if (fd >= 0)
            ::flock(fd, LOCK_EX);
    }
    ~WritersLock() {
        if (fd >= 0)
            ::flock(fd, LOCK_UN);
    }
};

// A writer process: waits until `go` is closed, sends its requests, exits with the
// number of appends that failed (at most 255).
[[noreturn]] void writerProcess(int writer, int go, const std::string& path, const Options& o,
                                Way way, const std::string& lockPath) {
    char c;
    while (::read(go, &c, 1) < 0) {
    }
    // Each process its own open file, so that flock keeps the processes apart.
    const int lockFd = way == Way::Serial ? ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0666) : -1;
    std::mt19937 rng(static_cast<unsigned>(writer * 7919));
    std::uniform_int_distribution<int> gap(0, 2 * o.gapUs);
    int failed = 0;
    for (int i = 0; i < o.requests; i++) {
        const std::string record = requestRecord(writer, requestText(writer, i));
        WritersLock lock(lockFd);
        const bool locked = way == Way::Locked || (way == Way::Mixed && writer % 2 == 0);
        if (!(locked ? appendLocked(path, record)
                     : appendUnlocked(path, record, way == Way::Append || way == Way::Mixed)))
            failed++;
        std::this_thread::sleep_for(std::chrono::microseconds(gap(rng)));
    }
    ::_exit(std::min(failed, 255));
}

void configure(const Board& board, int pollMs) {
    Board::configure(board.dir.path(), [pollMs](Config& c) { c.nodemsgPollMs = pollMs; });
}

void startOrDie(PtyProgram& p, const Board& board) {
    if (!startRobot(p, board.dir.path())) {
        std::fprintf(stderr, "no prompt:\n%s\n", p.screenText().c_str());
        std::exit(1);
    }
}

// Pumps the robot until its log stops growing: every request has been read.
void waitUntilSettled(PtyProgram& p, const std::string& logPath, int pollMs) {
    int64_t last = -1;
    auto stableSince = Clock::now();
    auto t0 = Clock::now();
    while (msSince(t0) < 600000) {
        p.pump(200);
        int64_t now = fileSize(logPath);
        if (now != last) {
            last = now;
            stableSince = Clock::now();
        } else if (msSince(stableSince) > 2 * (2000 + pollMs) + 1000) {
            return;
        }
    }
}

struct LossFigures {
    long requests = 0, answered = 0, lost = 0, twice = 0, foreign = 0, failedAppends = 0;
    size_t droppedLines = 0;
    int64_t leftBytes = 0;  // still in the robot's file at the end
    double seconds = 0;
};

LossFigures runLoss(const Options& o, Way way) {
    const int robotNode = o.writers + 1;
    const Board board("--nodes " + std::to_string(robotNode));
    for (int k = 1; k <= o.writers; k++)
        board.simOk("login " + std::to_string(k) + " 'Writer " + std::to_string(k) + "' --nick " +
                    nick(k));
    configure(board, o.pollMs);
    const std::string own = board.path("node/bbbsmsg." + std::to_string(robotNode));
    const std::string logPath = board.path("kx.log");

    PtyProgram p;
    startOrDie(p, board);
    int go[2];
    if (::pipe(go) != 0)
        std::exit(1);
    std::vector<pid_t> pids;
    for (int k = 1; k <= o.writers; k++) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(go[1]);
            writerProcess(k, go[0], own, o, way, board.path("writers.lock"));
        }
        pids.push_back(pid);
    }
    ::close(go[0]);
    auto t0 = Clock::now();
    ::close(go[1]);

    LossFigures f;
    f.requests = long(o.writers) * o.requests;
    for (pid_t pid : pids) {
        int status = 0;
        // The robot must go on reading its pty while the writers run.
        while (::waitpid(pid, &status, WNOHANG) == 0)
            p.pump(20);
        if (WIFEXITED(status))
            f.failedAppends += WEXITSTATUS(status);
    }
    f.seconds = msSince(t0) / 1000.0;
    waitUntilSettled(p, logPath, o.pollMs);
    p.sendKeys("quit\r");
    p.waitExit(10000);

    std::map<std::string, int> seen;
    for (const std::string& t : answeredTexts(logPath))
        seen[t]++;
    for (int k = 1; k <= o.writers; k++)
        for (int i = 0; i < o.requests; i++) {
            auto it = seen.find(requestText(k, i));
            if (it == seen.end()) {
                f.lost++;
                continue;
            }
            f.answered++;
            if (it->second > 1)
                f.twice++;
            seen.erase(it);
        }
    f.foreign = long(seen.size());
    f.droppedLines = logLinesWith(logPath, "Dropped");
    f.leftBytes = std::max<int64_t>(0, fileSize(own));
    if (const char* keep = std::getenv("KX_STRESS_KEEP"))
        runCommand("cp -r '" + board.dir.path() + "' '" + keep + "'");
    return f;
}

// True when the worst sample is within the goal.
bool runLatency(int samples) {
    const Board board("--nodes 4");
    board.simOk("login 3 'Ann Lee' --nick W3");
    const std::string own = board.path("node/bbbsmsg.4");
    const std::string mine = board.path("node/bbbsmsg.3");
    PtyProgram p;
    startOrDie(p, board);
    setStartDirectory(board.dir.path());
    LoadConfigForEditor();
    const int pollMs = cfg.nodemsgPollMs;

    std::mt19937 rng(1);
    std::uniform_int_distribution<int> phase(0, pollMs);
    std::vector<double> times;
    auto idleFrom = Clock::now();
    for (int i = 0; i < samples; i++) {
        // Past the pause after the last non-empty look and one poll interval.
        p.pump(std::max(0, 2000 + pollMs + 100 + phase(rng) - int(msSince(idleFrom))));
        ::truncate(mine.c_str(), 0);
        auto t0 = Clock::now();
        if (!appendUnlocked(own, requestRecord(3, "hello"), false))
            std::exit(1);
        while (fileSize(mine) < msgRecordSize && msSince(t0) < 10000)
            p.pump(1);
        times.push_back(msSince(t0));
        idleFrom = Clock::now();
    }
    p.sendKeys("quit\r");
    p.waitExit(5000);
    std::sort(times.begin(), times.end());
    const double goal = pollMs + readerGraceMs + 50.0;
    std::printf("latency over %d spaced requests: median %.1f ms, worst %.1f ms "
                "(goal: worst within %d + %d + 50 = %.0f ms)\n",
                samples, times[times.size() / 2], times.back(), pollMs, readerGraceMs, goal);
    return times.back() <= goal;
}

int intArg(int& i, int argc, char** argv) {
    if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", argv[i]);
        std::exit(2);
    }
    return std::atoi(argv[++i]);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--writers")
            o.writers = intArg(i, argc, argv);
        else if (a == "--requests")
            o.requests = intArg(i, argc, argv);
        else if (a == "--gap-us")
            o.gapUs = intArg(i, argc, argv);
        else if (a == "--poll-ms")
            o.pollMs = intArg(i, argc, argv);
        else if (a == "--latency")
            o.latencySamples = intArg(i, argc, argv);
        else if (a == "--quick")
            o.requests = 1000, o.latencySamples = 5;
        else if (a == "--mode" && i + 1 < argc)
            o.mode = argv[++i];
        else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            std::exit(2);
        }
    }
    if (o.writers < 1 || o.writers > 254 || o.requests < 1 || o.pollMs < 1 ||
        (o.mode != "seek" && o.mode != "append" && o.mode != "serial" && o.mode != "locked" &&
         o.mode != "mixed" && o.mode != "all")) {
        std::fprintf(stderr, "bad arguments\n");
        std::exit(2);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options o = parse(argc, argv);
    findTestBinaries();
    bool ok = true;
    const std::pair<Way, const char*> ways[] = {{Way::Append, "append"},
                                                {Way::Serial, "serial"},
                                                {Way::Seek, "seek"},
                                                {Way::Locked, "locked"},
                                                {Way::Mixed, "mixed"}};
    for (const auto& [way, name] : ways) {
        if (o.mode != "all" && o.mode != name)
            continue;
        LossFigures f = runLoss(o, way);
        std::printf("%s writers: %d x %d requests (%.1f s, poll %d ms): answered %ld, lost %ld, "
                    "answered twice %ld, unknown texts %ld, failed appends %ld, "
                    "\"Dropped\" log lines %zu, %lld bytes left unread\n",
                    wayName(way), o.writers, o.requests, f.seconds, o.pollMs, f.answered, f.lost,
                    f.twice, f.foreign, f.failedAppends, f.droppedLines,
                    static_cast<long long>(f.leftBytes));
        if (way != Way::Seek)
            ok = ok && f.lost == 0 && f.twice == 0 && f.foreign == 0;
    }
    if (o.latencySamples > 0)
        ok = runLatency(o.latencySamples) && ok;
    return ok ? 0 : 1;
}
