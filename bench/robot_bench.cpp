// Start-up time, idle processor use and memory of the real robot on a demo board.
//
//   bench_robot [--quick]
//
// Start-up: from the start of the process to the prompt on the screen, median of 20.
// Idle: processor time over 60 s with no keys and no messages, once right after
// start-up and once after the console's 120-second switch to its idle poll rate
// (--quick: 10 s each, the second after 125 s as well). Memory: resident set size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;

// User + system time of a process, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = s.rfind(')');
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; i++) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long rssKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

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

double idlePercent(PtyProgram& p, int seconds) {
    double c0 = cpuSeconds(p.pid());
    auto t0 = Clock::now();
    p.pump(seconds * 1000);
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return 100.0 * (cpuSeconds(p.pid()) - c0) / wall;
}

} // namespace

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
    double before = idlePercent(p, span);
    std::printf("idle, first %d s: %.3f %% of one core (goal < 0.5 %%)\n", span, before);
    long rss1 = rssKb(p.pid());
    int waited = span;
    if (waited < 125) {
        p.pump((125 - waited) * 1000);
    }
    double after = idlePercent(p, span);
    std::printf("idle, %d s after the 120-second switch: %.3f %% of one core (goal < 0.5 %%)\n",
                span, after);
    long rss2 = rssKb(p.pid());
    std::printf("resident memory: %ld kB after start-up, %ld kB at the end (goal < 10240 kB)\n", rss1,
                rss2);
    quit(p);
    return 0;
}
