// Start-up time, idle processor use and memory of the real robot on a demo board.
//
//   bench_robot [--quick]
//
// Start-up: from the start of the process to the prompt on the screen, median of 20.
// Idle: processor time over 60 s with no keys and no messages, once right after
// start-up and once after the console's 120-second switch to its idle poll rate
// (--quick: 10 s each, the second after 125 s as well). Memory: resident set size.
// Wakes: over each idle span, how often each thread of the robot woke, from its
// voluntary context switches (the main thread, the terminal thread, the clock and
// the nodemessage polling thread, found by the thread numbers the log names).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/proctime.h"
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

// Every thread of the robot, by name: the main thread is the process, the terminal
// thread names itself, the log says which the clock and the polling threads are;
// any other (the signal waiter) by its number.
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
    DIR* d = opendir(taskDir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        if (e->d_name[0] == '.')
            continue;
        const long tid = std::atol(e->d_name);
        std::ifstream comm(taskDir + e->d_name + "/comm");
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
    if (d)
        closedir(d);
    std::sort(threads.begin(), threads.end(),
              [](const auto& x, const auto& y) { return x.second < y.second; });
    return threads;
}

struct Idle {
    double percent = 0;
    double worstWakesPerSecond = 0;
    std::string wakes;  // per thread, as printed
};

void quit(PtyProgram& p) {
    p.sendKeys("quit\r");
    p.waitExit(5000);
}

double startupMs(const std::string& board) {
    PtyProgram p;
    auto t0 = Clock::now();
    if (!startRobot(p, board)) {
        std::fprintf(stderr, "no prompt:\n%s\n", p.screenText().c_str());
        std::exit(1);
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    quit(p);
    return ms;
}

Idle idleSpan(PtyProgram& p, const std::string& board, int seconds) {
    const auto threads = robotThreads(p.pid(), board);
    std::vector<long> before;
    for (const auto& t : threads)
        before.push_back(voluntarySwitches(p.pid(), t.second));
    double c0 = cpuSeconds(p.pid());
    auto t0 = Clock::now();
    p.pump(seconds * 1000);
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    Idle idle;
    idle.percent = 100.0 * (cpuSeconds(p.pid()) - c0) / wall;
    for (size_t i = 0; i < threads.size(); i++) {
        double rate = double(voluntarySwitches(p.pid(), threads[i].second) - before[i]) / wall;
        idle.worstWakesPerSecond = std::max(idle.worstWakesPerSecond, rate);
        char part[64];
        std::snprintf(part, sizeof part, "%s%s %.2f", i ? ", " : "", threads[i].first.c_str(),
                      rate);
        idle.wakes += part;
    }
    return idle;
}

void printIdle(const char* when, int span, const Idle& idle) {
    std::printf("idle, %s, %d s: %.3f %% of one core (goal < 0.5 %%)\n", when, span, idle.percent);
    std::printf("  wakes per second: %s (goal: at most 1 for each thread)\n", idle.wakes.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    findTestBinaries();
    const Board demo;
    const std::string& board = demo.dir.path();

    std::vector<double> times;
    for (int i = 0; i < 20; i++)
        times.push_back(startupMs(board));
    std::sort(times.begin(), times.end());
    std::printf("start-up to prompt: median %.1f ms, worst %.1f ms (goal < 100 ms)\n", times[10],
                times.back());

    PtyProgram p;
    if (!startRobot(p, board))
        return 1;
    int span = quick ? 10 : 60;
    p.pump(1000);  // past the start-up's own output
    Idle before = idleSpan(p, board, span);
    printIdle("first", span, before);
    long rss1 = residentKb(p.pid());
    int waited = span + 1;
    if (waited < 125) {
        p.pump((125 - waited) * 1000);
    }
    Idle after = idleSpan(p, board, span);
    printIdle("after the 120-second switch", span, after);
    long rss2 = residentKb(p.pid());
    std::printf("resident memory: %ld kB after start-up, %ld kB at the end (goal < 10240 kB)\n",
                rss1, rss2);
    quit(p);
    const bool ok = before.percent < 0.5 && after.percent < 0.5 &&
                    before.worstWakesPerSecond <= 1.05 && after.worstWakesPerSecond <= 1.05 &&
                    times[10] < 100 && rss2 < 10240;
    std::printf("%s\n", ok ? "all goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
