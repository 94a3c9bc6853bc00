// How fast the robot answers nodemessages, on boards made by bbsim.
//
//   bench_nodemsg [--quick] [--bursts] [--syscalls]
//
// Bursts: a nodemessage file holding 1,000 "stat" requests from 8 callers on line is
// read and answered in-process by readNodeMessages with the real dispatcher and
// reports (every answer appended to the callers' files, the log written), timed
// around the call; median and worst of 5 rounds. Then 10,000 requests (100,000
// answer records) taken in one look, timed from the first answer record to the end
// of the call (3 rounds). The robot's 2 s pause after a file is not part of the call.
//
// --syscalls: the system calls that one look of 10,000 requests makes on the reading
// thread (the polling thread's work: the take, the dispatch, the answers, the log),
// counted per request. The bench runs itself under strace for that, following
// threads, and counts the reading thread's calls between two marks it makes.
//
// Idle latency: the real ambro on a pseudo-terminal (nodemsgPollMs 1000), idle; a
// caller appends "stat" to its file with the append code bbsim uses, and the time
// until the first answer record appears in the caller's file is measured, 50 times
// (--quick: 10), each request at a random moment at least 2.5 s after the answer to
// the one before. The figures are the raw ones, nothing subtracted: the look answers
// what it took at once, and only the late read waits the grace interval.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <string>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bbbs/mailbox.h"
#include "bbbs/noderecord.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/configload.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/infobar.h"
#include "common/startdir.h"
#include "platform/files.h"
#include "platform/replace.h"
#include "platform/filewatch.h"
#include "platform/screen.h"
#include "robot/configload.h"
#include "robot/dispatcher.h"
#include "robot/nodemsg.h"
#include "robot/nodemsgread.h"
#include "robot/nodestatus.h"
#include "robot/reports.h"
#include "robot/state.h"
#include "support/e2e.h"

namespace {

std::string nodemsgPath(int node) { return boardPaths().mailbox(node); }
DataFileOpener opener(Flavour::Fatal);

using Clock = std::chrono::steady_clock;

constexpr int burstCallers = 8;
constexpr int statLines = 10;  // STAT in plain form

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Callers on the first nodes of a board.
void logIn(const Board& board, int callers) {
    for (int k = 1; k <= callers; k++)
        board.simOk("login " + std::to_string(k) + " 'Caller " + std::to_string(k) + "' --nick C" +
                    std::to_string(k));
}

std::string burstFile(int requests) {
    std::string bytes;
    for (int i = 0; i < requests; i++) {
        MsgRecord r;
        int node = i % burstCallers + 1;
        r.senderNode = node;
        r.senderName = "C" + std::to_string(node);
        r.text = "stat";
        bytes += recordBytes(r, encodeMsgRecord);
    }
    return bytes;
}

// The records in a caller's file; the file is emptied.
std::vector<MsgRecord> takeAll(int node) {
    std::string bytes;
    MailboxTake box = mailboxTakeFor(nodemsgPath(node));
    if (!takeAllMessages(box, bytes, opener))
        return {};
    return decodeMsgRecords(bytes);
}

bool burstAnswered(int requests) {
    if (fileSize(ownNodemsgPath) != 0)
        return false;
    for (int k = 1; k <= burstCallers; k++) {
        std::vector<MsgRecord> got = takeAll(k);
        if (got.size() != size_t(requests / burstCallers) * statLines ||
            got[0].text != "Statistics of last 7 days:")
            return false;
    }
    return true;
}

// One look's timing: the whole call, and from the first answer record (the first
// request is node 1's) to the end of the call, which writes the last.
struct BurstTimes {
    double call = 0;
    double fromFirstReply = 0;
};

BurstTimes timeOneLook() {
    const std::string first = nodemsgPath(1);
    std::atomic<bool> done{false};
    Clock::time_point firstReply{};
    // Watches for the first answer while the look runs.
    std::thread watcher([&] {
        while (!done && fileSize(first) <= 0) {
        }
        firstReply = Clock::now();
    });
    auto t0 = Clock::now();
    // A look ends with the records of one piece of a large file; the looks that
    // follow at once read on, as the polling thread's do.
    do
        readNodeMessages();
    while (ownTakePending());
    auto t1 = Clock::now();
    done = true;
    watcher.join();
    BurstTimes t;
    t.call = std::chrono::duration<double, std::milli>(t1 - t0).count();
    t.fromFirstReply =
        std::chrono::duration<double, std::milli>(t1 - std::min(firstReply, t1)).count();
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// The floor that the rules of a reply set: as many bare appends (open, lock, the
// check that the file was not renamed away, append, close) to the callers' files
// as the burst writes, made as the robot's batch makes them (in the node directory
// held open, the record encoded once), without the reader, the dispatcher, the
// active checks or the log.
double appendsAlone(int records) {
    DirHandle held;
    if (dirOpen(boardPaths().nodeDir, held) != FileError::None)
        std::exit(1);
    MsgRecord r;
    r.senderNode = burstCallers + 1;
    r.senderName = "Kestrix";
    r.text = "Statistics of last 7 days:";
    uint8_t bytes[msgRecordSize];
    encodeMsgRecord(r, bytes);
    auto t0 = Clock::now();
    for (int i = 0; i < records; i++) {
        const int node = i / statLines % burstCallers + 1;
        if (!appendMessageIn(held, BbbsPaths::mailboxName(node).c_str(), bytes, opener))
            std::exit(1);
    }
    double ms = msSince(t0);
    for (int k = 1; k <= burstCallers; k++)
        takeAll(k);
    return ms;
}

// An append of bare system calls to the file `name` of a directory, as the robot's
// batch makes it: open, a look at the open file (its type and identity), lock, a look
// at the name (the renamed-away check), write, close.
bool bareAppend(int dirFd, const char* name, const char* bytes, size_t n) {
    const int fd = ::openat(dirFd, name, O_RDWR | O_APPEND | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    struct statx open {
    }, named{};
    const bool ok = fd >= 0 && ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &open) == 0 &&
                    ::fcntl(fd, F_OFD_SETLK, &fl) == 0 &&
                    ::statx(dirFd, name, 0, STATX_TYPE | STATX_INO, &named) == 0 &&
                    open.stx_ino == named.stx_ino && ::write(fd, bytes, n) == ssize_t(n);
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// What the kernel and the disk allow for those appends: their system calls alone,
// those of an append that finds its file and its lock free (bareAppend), with no
// library code around them.
double syscallFloor(int records) {
    const std::string dir = boardPaths().nodeDir;
    const int dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        std::exit(1);
    std::vector<std::string> names;
    for (int k = 1; k <= burstCallers; k++)
        names.push_back(BbbsPaths::mailboxName(k));
    char record[msgRecordSize] = "Statistics of last 7 days:";
    auto t0 = Clock::now();
    for (int i = 0; i < records; i++) {
        const char* name = names[static_cast<size_t>(i / statLines % burstCallers)].c_str();
        if (!bareAppend(dirFd, name, record, sizeof record))
            std::exit(1);
    }
    double ms = msSince(t0);
    ::close(dirFd);
    for (int k = 1; k <= burstCallers; k++)
        takeAll(k);
    return ms;
}

// The floor of the reply rule as it is now, in a loop of bare system calls: for
// each request, the caller's record read for the log line and read again as the
// answer's check (a pread of bbbsnode each), one append of the whole answer (the six
// calls of bareAppend, one write of all its records), and its two log lines (one
// write each on the log held open; the look at the log's name, once every 100 ms in
// a look, is left out): the 10 calls the robot makes.
double answerFloor(int requests) {
    const std::string dir = boardPaths().nodeDir;
    const int dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int nodeFd = ::open((dir + "bbbsnode").c_str(), O_RDONLY | O_CLOEXEC);
    const std::string log = dir + "floor.log";
    const int logFd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (dirFd < 0 || nodeFd < 0 || logFd < 0)
        std::exit(1);
    std::vector<std::string> names;
    for (int k = 1; k <= burstCallers; k++)
        names.push_back(BbbsPaths::mailboxName(k));
    std::string answer(static_cast<size_t>(statLines) * msgRecordSize, 'x');
    const std::string logLine = "270103 22:34 Nodemessage from Caller 1/1: stat\r\n";
    char record[nodeRecordSize];
    auto t0 = Clock::now();
    for (int i = 0; i < requests; i++) {
        const int node = i % burstCallers;
        const char* name = names[static_cast<size_t>(node)].c_str();
        if (::write(logFd, logLine.data(), logLine.size()) != ssize_t(logLine.size()) ||
            ::pread(nodeFd, record, sizeof record, node * nodeRecordSize) !=
                ssize_t(sizeof record) ||
            ::pread(nodeFd, record, sizeof record, node * nodeRecordSize) != ssize_t(sizeof record))
            std::exit(1);
        if (!bareAppend(dirFd, name, answer.data(), answer.size()) ||
            ::write(logFd, logLine.data(), logLine.size()) != ssize_t(logLine.size()))
            std::exit(1);
    }
    double ms = msSince(t0);
    ::close(dirFd);
    ::close(nodeFd);
    ::close(logFd);
    for (int k = 1; k <= burstCallers; k++)
        takeAll(k);
    return ms;
}

// True when the goal holds for the median: the whole call under callGoalMs, or
// (when firstReplyGoalMs > 0) the time from the first answer to the last under that.
bool benchBurst(int requests, int rounds, double callGoalMs, double firstReplyGoalMs) {
    // The robot on the last node.
    const Board board("--nodes " + std::to_string(burstCallers + 1));
    logIn(board, burstCallers);
    startRobotInProcess(board.dir.path());
    const std::string bytes = burstFile(requests);
    // The running robot's polling thread holds its change-notice watch on the
    // directory the answers go to; whatever that costs the appends is theirs.
    std::optional<FileWatch> watch(std::in_place, ownNodemsgPath);
    if (!watch->ok())
        std::printf("(no change notices: %s)\n", watch->failure().c_str());
    std::vector<double> calls, fromFirst;
    for (int round = 0; round < rounds; round++) {
        for (int k = 1; k <= burstCallers; k++)
            takeAll(k);
        if (!writeFileAtomic(ownNodemsgPath, bytes)) {
            std::fprintf(stderr, "can't write %s\n", ownNodemsgPath.c_str());
            std::exit(1);
        }
        BurstTimes t = timeOneLook();
        calls.push_back(t.call);
        fromFirst.push_back(t.fromFirstReply);
        if (!burstAnswered(requests)) {
            std::fprintf(stderr, "round %d: not every request was answered exactly once\n", round);
            std::exit(1);
        }
    }
    std::printf(
        "burst: %d \"stat\" from %d nodes (%d answer records), %d rounds: call median %.1f ms, "
        "worst %.1f ms; first answer to last: median %.1f ms, worst %.1f ms (goal: ",
        requests, burstCallers, requests * statLines, rounds, median(calls), worst(calls),
        median(fromFirst), worst(fromFirst));
    if (firstReplyGoalMs > 0) {
        std::printf("first answer to last < %.0f ms)\n", firstReplyGoalMs);
        const int records = requests * statLines;
        const double floor = appendsAlone(records);
        const double calls = syscallFloor(records);
        const double answers = answerFloor(requests);
        watch.reset();
        const double unwatched = syscallFloor(records);
        std::printf("  the same %d appends alone: %.1f ms (first answer to last: %.2f times that); "
                    "their system calls alone: %.1f ms, %.1f ms without the change-notice watch\n",
                    records, floor, median(fromFirst) / floor, calls, unwatched);
        std::printf("  the %d answers' system calls alone, one append an answer and two log "
                    "lines a request: %.1f ms (first answer to last: %.2f times that)\n",
                    requests, answers, median(fromFirst) / answers);
    } else
        std::printf("call < %.0f ms)\n", callGoalMs);
    consoleSetLogFile("NUL");
    if (firstReplyGoalMs > 0)
        return median(fromFirst) < firstReplyGoalMs;
    return median(calls) < callGoalMs;
}

// The goals for the time from a caller's write to the first answer record.
constexpr double latencyMedianGoalMs = 2.0, latencyWorstGoalMs = 5.0;

// True when the median and the worst are within the goals.
bool benchIdleLatency(int samples) {
    const Board board("--nodes 4");
    PtyProgram p;
    if (!startRobot(p, board.dir.path())) {
        std::fprintf(stderr, "no prompt:\n%s\n", p.screenText().c_str());
        std::exit(1);
    }
    board.simOk("login 3 'Ann Lee' --nick Ann");
    // The same configuration as the robot's, for the paths and the poll interval.
    setStartDirectory(board.dir.path());
    LoadConfigForEditor();
    const std::string mine = nodemsgPath(3);
    MsgRecord ask;
    ask.senderNode = 3;
    ask.senderName = "Ann";
    ask.text = "stat";

    // The greeting marks the end of the robot's first file; its pause starts then.
    auto idleFrom = Clock::now();
    while (fileSize(mine) <= 0 && msSince(idleFrom) < 5000)
        p.pump(5);
    takeAll(3);
    idleFrom = Clock::now();

    std::mt19937 rng(1);
    // At least 2.5 s after the last answer (past the robot's 2 s pause), then at a
    // random moment of a poll interval.
    std::uniform_int_distribution<int> phase(0, cfg.nodemsgPollMs);
    std::vector<double> times;
    for (int i = 0; i < samples; i++) {
        p.pump(std::max(0, 2500 + phase(rng) - int(msSince(idleFrom))));
        auto t0 = Clock::now();
        if (!appendMessage(nodemsgPath(cfg.robotNode), ask, opener))
            std::exit(1);
        while (fileSize(mine) < msgRecordSize && msSince(t0) < 10000)
            p.pump(0);
        times.push_back(msSince(t0));
        // The whole answer, then the caller's file is emptied for the next request.
        while (fileSize(mine) < statLines * msgRecordSize && msSince(t0) < 10000)
            p.pump(1);
        idleFrom = Clock::now();
        std::vector<MsgRecord> got = takeAll(3);
        if (got.size() != size_t(statLines) || got[0].text != "Statistics of last 7 days:") {
            std::fprintf(stderr, "request %d: %zu answer records\n", i, got.size());
            std::exit(1);
        }
    }
    p.sendKeys("quit\r");
    p.waitExit(5000);
    const double med = median(times), top = worst(times);
    std::printf("idle reply latency over %d requests (nodemsgPollMs %d), caller's write to the "
                "first answer record: median %.1f ms, worst %.1f ms (goal: median <= %.0f ms, "
                "worst <= %.0f ms)\n",
                samples, cfg.nodemsgPollMs, med, top, latencyMedianGoalMs, latencyWorstGoalMs);
    return med <= latencyMedianGoalMs && top <= latencyWorstGoalMs;
}


// The marks around the counted look: calls that nothing else makes, found by their
// names in the trace.
constexpr const char* lookBeginsMark = "kx-bench-look-begins";
constexpr const char* lookEndsMark = "kx-bench-look-ends";

void mark(const char* name) { (void)::faccessat(AT_FDCWD, name, F_OK, 0); }

// Under strace: one look of `requests`, between the marks.
void tracedLook(int requests) {
    const Board board("--nodes " + std::to_string(burstCallers + 1));
    logIn(board, burstCallers);
    startRobotInProcess(board.dir.path());
    FileWatch watch(ownNodemsgPath);
    if (!writeFileAtomic(ownNodemsgPath, burstFile(requests)))
        std::exit(1);
    mark(lookBeginsMark);
    do
        readNodeMessages();
    while (ownTakePending());
    mark(lookEndsMark);
    consoleSetLogFile("NUL");
    if (!burstAnswered(requests))
        std::exit(1);
}

// Counts, in a trace of `strace -f -o`, the calls of the thread that made the marks,
// from the first mark to the second (the marks themselves not counted). A call that
// another thread interrupted in the file shows as an unfinished line and a resumed
// one: counted once.
long countMarkedCalls(const std::string& trace) {
    std::ifstream in(trace);
    std::string line, tid;
    long calls = -1;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string who;
        words >> who;
        if (tid.empty()) {
            if (line.find(lookBeginsMark) != std::string::npos) {
                tid = who;
                calls = 0;
            }
            continue;
        }
        if (who != tid || line.find("<... ") != std::string::npos)
            continue;
        if (line.find(lookEndsMark) != std::string::npos)
            return calls;
        calls++;
    }
    return -1;
}

// Runs this bench under strace for one look of 10,000 requests; false when the
// count is over the goal or could not be made.
bool benchSyscalls(const char* self) {
    constexpr int requests = 10000;
    constexpr double goalPerRequest = 16;
    TempDir tmp;
    const std::string trace = tmp / "trace";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execlp("strace", "strace", "-f", "-qq", "-o", trace.c_str(), self, "--traced-look",
                 static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the traced look failed (is strace installed?)\n");
        return false;
    }
    const long calls = countMarkedCalls(trace);
    if (calls < 0) {
        std::fprintf(stderr, "no marked look in the trace\n");
        return false;
    }
    const double perRequest = static_cast<double>(calls) / requests;
    std::printf("system calls of the reading thread in one look of %d \"stat\" (%d answer "
                "records): %ld, %.1f a request (goal: <= %.0f)\n",
                requests, requests * statLines, calls, perRequest, goalPerRequest);
    return perRequest <= goalPerRequest;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, burstsOnly = false, syscalls = false;
    for (int i = 1; i < argc; i++) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        burstsOnly = burstsOnly || std::strcmp(argv[i], "--bursts") == 0;
        syscalls = syscalls || std::strcmp(argv[i], "--syscalls") == 0;
    }
    findTestBinaries();
    if (argc == 2 && std::strcmp(argv[1], "--traced-look") == 0) {
        tracedLook(10000);
        return 0;
    }
    if (syscalls)
        return benchSyscalls(argv[0]) ? 0 : 1;
    bool burstOk = benchBurst(1000, 5, 1000.0, 0);
    bool bigBurstOk = benchBurst(10000, quick ? 1 : 3, 0, 150.0);
    bool latencyOk = burstsOnly || benchIdleLatency(quick ? 10 : 50);
    return burstOk && bigBurstOk && latencyOk ? 0 : 1;
}
