// Start-up time, idle processor use and memory of the real robot on a demo board,
// each beside a reference measured in the same run on the same kind of
// pseudo-terminal.
//
//   bench_robot [--quick | --start-only]
//
// Start-up: from the start of the process to the prompt on the screen, median of 20,
// alternating with `bash -i` started the same way (to its prompt). Idle: processor
// time over 60 s with no keys and no messages, once right after start-up and once
// after the console's 120-second switch to its idle poll rate (--quick: 10 s each,
// the second after 125 s as well), beside a shell loop that prints the clock once
// a second (`while :; do date +%T; sleep 1; done`) running over the same span, its
// children's time included. Memory: resident set size. Wakes: over each idle span,
// how often each thread of the robot woke, from its voluntary context switches
// (the main thread, the terminal thread, the clock and the nodemessage polling
// thread, found by the thread numbers the log names).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/boardfiles.h"
#include "support/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;

long voluntarySwitches(pid_t pid, long tid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atol(line.c_str() + 24);
    return -1;
}

std::vector<long> taskIds(pid_t pid) {
    std::vector<long> tids;
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task/";
    DIR* d = opendir(taskDir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.')
            tids.push_back(std::atol(e->d_name));
    if (d)
        closedir(d);
    std::sort(tids.begin(), tids.end());
    return tids;
}

// Processor time in seconds of every thread of the process, to the nanosecond (the
// scheduler's own account), and of its children that ended and were waited for (in
// clock ticks: that is all the kernel keeps of them).
double processorSeconds(pid_t pid) {
    double sum = 0;
    for (long tid : taskIds(pid)) {
        std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) +
                        "/schedstat");
        unsigned long long ns = 0;
        if (f >> ns)
            sum += double(ns) / 1e9;
    }
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = s.rfind(')');
    if (close == std::string::npos)
        return sum;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    long children = 0;
    for (int i = 3; i <= 17 && rest >> field; i++)
        if (i == 16 || i == 17)
            children += std::stol(field);
    return sum + double(children) / double(sysconf(_SC_CLK_TCK));
}

// Every thread of the robot, by name: the main thread is the process, the terminal
// thread names itself, the log says which the clock and the polling threads are;
// any other (the signal waiter, the scan worker) by its number.
std::vector<std::pair<std::string, long>> robotThreads(pid_t pid, const std::string& board) {
    std::ifstream log(board + "kx.log");
    std::string line;
    auto numberAfter = [&](const char* text) -> long {
        size_t at = line.find(text);
        return at == std::string::npos ? 0 : std::atol(line.c_str() + at + std::strlen(text));
    };
    long clock = 0, polling = 0;  // the last start's, this robot's
    while (std::getline(log, line)) {
        if (long tid = numberAfter("Clock started in thread #"))
            clock = tid;
        if (long tid = numberAfter("Nodemsg polling started in thread #"))
            polling = tid;
    }
    std::vector<std::pair<std::string, long>> threads;
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task/";
    for (long tid : taskIds(pid)) {
        std::ifstream comm(taskDir + std::to_string(tid) + "/comm");
        std::string name;
        std::getline(comm, name);
        if (tid == pid)
            name = "main";
        else if (tid == clock)
            name = "clock";
        else if (tid == polling)
            name = "polling";
        else if (name == "kxterm")
            name = "terminal";
        else
            name = "thread " + std::to_string(tid);
        threads.push_back({name, tid});
    }
    return threads;
}

struct Idle {
    double robotSeconds = 0, loopSeconds = 0;  // processor time over the span
    double wall = 0;
    double clockWakesPerSecond = 0;
    double worstOtherWakesPerSecond = 0;  // every thread but the clock
    std::string wakes;                    // per thread, as printed
};

void quit(PtyProgram& p) {
    p.sendKeys("quit\r");
    p.waitExit(5000);
}

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double robotStartupMs(const std::string& board) {
    PtyProgram p;
    auto t0 = Clock::now();
    if (!startRobot(p, board)) {
        std::fprintf(stderr, "no prompt:\n%s\n", p.screenText().c_str());
        std::exit(1);
    }
    double ms = msSince(t0);
    quit(p);
    return ms;
}

// A line that ends in the shell's prompt character, where the cursor is.
bool shellPromptShown(const PtyProgram& p) {
    int row = 0, col = 0;
    p.cursor(row, col);
    const std::string text = p.rowText(row);
    return !text.empty() && (text.back() == '$' || text.back() == '#' || text.back() == '>');
}

// `bash -i` in the same kind of pseudo-terminal, with the system's start files (a
// SysOp's shell reads them too) and none of this user's: HOME is the board.
double bashStartupMs(const std::string& board) {
    PtyProgram p;
    PtyOptions o;
    o.argv = {"/bin/bash", "-i"};
    o.workDir = board;
    o.env.push_back({"HOME", board});
    auto t0 = Clock::now();
    std::string err;
    if (!p.start(o, &err) || !p.waitFor([&] { return shellPromptShown(p); }, 5000)) {
        std::fprintf(stderr, "bash -i shows no prompt (%s):\n%s\n", err.c_str(),
                     p.screenText().c_str());
        std::exit(1);
    }
    double ms = msSince(t0);
    p.sendKeys("exit\r");
    p.waitExit(5000);
    return ms;
}

// The robot and the clock loop side by side for `seconds`, both terminals read.
Idle idleSpan(PtyProgram& robot, PtyProgram& loop, const std::string& board, int seconds) {
    const auto threads = robotThreads(robot.pid(), board);
    std::vector<long> before;
    for (const auto& t : threads)
        before.push_back(voluntarySwitches(robot.pid(), t.second));
    const double r0 = processorSeconds(robot.pid()), l0 = processorSeconds(loop.pid());
    auto t0 = Clock::now();
    while (msSince(t0) < seconds * 1000.0) {
        robot.pump(100);
        loop.pump(100);
    }
    Idle idle;
    idle.wall = msSince(t0) / 1000.0;
    idle.robotSeconds = processorSeconds(robot.pid()) - r0;
    idle.loopSeconds = processorSeconds(loop.pid()) - l0;
    for (size_t i = 0; i < threads.size(); i++) {
        const long count = voluntarySwitches(robot.pid(), threads[i].second) - before[i];
        const double rate = double(count) / idle.wall;
        if (threads[i].first == "clock")
            idle.clockWakesPerSecond = rate;
        else
            idle.worstOtherWakesPerSecond = std::max(idle.worstOtherWakesPerSecond, rate);
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %ld (%.2f/s)", i ? ", " : "",
                      threads[i].first.c_str(), count, rate);
        idle.wakes += part;
    }
    return idle;
}

double ratio(double x, double ref) { return ref > 0 ? x / ref : 0; }

bool printIdle(const char* when, int span, const Idle& idle) {
    const double r = ratio(idle.robotSeconds, idle.loopSeconds);
    std::printf("idle, %s, %d s: robot %.1f ms of processor time (%.4f %% of one core), clock "
                "loop %.1f ms: %.2fx (goal <= 1.0x)\n",
                when, span, idle.robotSeconds * 1000, 100 * idle.robotSeconds / idle.wall,
                idle.loopSeconds * 1000, r);
    std::printf("  wakes: %s (goal: the clock once a second, every other thread at most once "
                "in 10 s)\n",
                idle.wakes.c_str());
    return r <= 1.0 && idle.clockWakesPerSecond <= 1.05 && idle.worstOtherWakesPerSecond <= 0.1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    bool startOnly = argc > 1 && std::strcmp(argv[1], "--start-only") == 0;
    findTestBinaries();
    const Board demo;
    const std::string& board = demo.dir.path();

    // Alternately, so that a load that comes and goes falls on both.
    std::vector<double> robotTimes, bashTimes;
    for (int i = 0; i < 20; i++) {
        robotTimes.push_back(robotStartupMs(board));
        bashTimes.push_back(bashStartupMs(board));
    }
    const double robotMs = median(robotTimes), bashMs = median(bashTimes);
    const double startRatio = ratio(robotMs, bashMs);
    std::printf("start-up to the prompt, median of 20: robot %.1f ms (worst %.1f), bash -i "
                "%.1f ms (worst %.1f): %.2fx (goal <= 1.5x)\n",
                robotMs, *std::max_element(robotTimes.begin(), robotTimes.end()), bashMs,
                *std::max_element(bashTimes.begin(), bashTimes.end()), startRatio);
    if (startOnly)
        return startRatio <= 1.5 ? 0 : 1;

    PtyProgram p;
    if (!startRobot(p, board))
        return 1;
    PtyProgram loop;
    PtyOptions lo;
    lo.argv = {"/bin/bash", "-c", "while :; do date +%T; sleep 1; done"};
    lo.workDir = board;
    if (!loop.start(lo))
        return 1;
    int span = quick ? 10 : 60;
    p.pump(1000);  // past the start-up's own output
    Idle before = idleSpan(p, loop, board, span);
    bool ok = printIdle("first", span, before);
    long rss1 = residentKb(p.pid());
    int waited = span + 1;
    while (waited < 125) {
        p.pump(500);
        loop.pump(500);
        waited++;
    }
    Idle after = idleSpan(p, loop, board, span);
    ok = printIdle("after the 120-second switch", span, after) && ok;
    long rss2 = residentKb(p.pid());
    std::printf("resident memory: %ld kB after start-up, %ld kB at the end (goal: no growth, "
                "under 10240 kB)\n",
                rss1, rss2);
    quit(p);
    loop.kill();
    ok = ok && startRatio <= 1.5 && rss2 <= rss1 && rss2 < 10240;
    std::printf("%s\n", ok ? "all goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
