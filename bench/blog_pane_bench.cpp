// BLOG on the real console in a tmux pane against tac writing the same log into a
// pane of the same size.
//
//   bench_blog_pane [--mb N] [--rounds N] [--cols C --rows R]
//
// Makes a board with bbsim and a log of N MB (default 200) of robot-like lines, then,
// in rounds (default 3), alternately:
//  - tac writes the log into a fresh 100 x 32 pane: its wall time and its processor
//    time (user + system, from the shell's `times`);
//  - ambro runs in a fresh 100 x 32 pane on the board; "blog", then "c" at the first
//    "--More--": the wall time from the "c" until the log's first line (the last one
//    listed) shows in the pane, and ambro's processor time over that span (every
//    thread, and its terminal thread alone).
//  - tac writes the log to /dev/null: its processor time, the floor of reading and
//    turning the file around with nothing drawn.
// The tmux server's processor time over each span is shown beside them: it is what
// the terminal costs in either case. Prints the medians and their ratios; exit code
// 1 when a goal is missed: the robot's processor time at most 4 times that of tac
// to /dev/null; BLOG's wall time at most 1.2 times tac's into the pane, its
// processor time at most 1.5 times tac's there.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <csignal>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/biglog.h"
#include "bench/proctime.h"
#include "support/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string firstLine = "240309 00:00 the first line of the bench log";

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double threadCpu(long pid, const std::string& name) {
    std::string taskDir = "/proc/" + std::to_string(pid) + "/task/";
    DIR* d = opendir(taskDir.c_str());
    double cpu = 0;
    while (dirent* e = d ? readdir(d) : nullptr) {
        std::ifstream comm(taskDir + e->d_name + "/comm");
        std::string n;
        if (std::getline(comm, n) && n == name)
            cpu = statCpuSeconds(taskDir + e->d_name + "/stat");
    }
    if (d)
        closedir(d);
    return cpu;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A private tmux server, so that nothing else on the machine sees or disturbs it.
class Tmux {
public:
    Tmux() : socket_("kxbench" + std::to_string(getpid())) {}
    ~Tmux() { run("kill-server"); }

    std::string run(const std::string& args) const {
        std::string out;
        runCommand("tmux -L " + socket_ + " " + args + " 2>/dev/null", &out);
        return out;
    }
    // A detached session of that size running `command`; the pid of its process.
    long start(const std::string& name, int cols, int rows, const std::string& command) const {
        run("new-session -d -s " + name + " -x " + std::to_string(cols) + " -y " +
            std::to_string(rows) + " " + quoted(command));
        return std::atol(run("display -p -t " + name + " '#{pane_pid}'").c_str());
    }
    long serverPid() const { return std::atol(run("display -p '#{pid}'").c_str()); }
    std::string screen(const std::string& name) const { return run("capture-pane -p -t " + name); }
    void keys(const std::string& name, const std::string& keys) const {
        run("send-keys -t " + name + " " + keys);
    }
    void kill(const std::string& name) const { run("kill-session -t " + name); }

private:
    std::string socket_;
};

bool waitUntil(const std::function<bool()>& pred, int ms, int stepMs = 10) {
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return true;
}

struct Run {
    double wall = 0, cpu = 0, server = 0, terminalThread = 0;
};

// A session that keeps the server alive between the runs.
const char* const keeper = "keeper";

Run tacRun(const Tmux& tmux, const std::string& dir, int cols, int rows) {
    const std::string result = dir + "tac.times";
    std::remove(result.c_str());
    // `times` after tac gives the children's processor time; the shell's own start
    // is outside the measured span.
    writeBytes(dir + "tac.sh", "cd " + quoted(dir) +
                                   "\ns=$(date +%s.%N); tac kx.log; e=$(date +%s.%N)\n"
                                   "{ echo $s $e; times; } > tac.times.part\n"
                                   "mv tac.times.part tac.times\nsleep 600\n");
    const double server0 = cpuSeconds(tmux.serverPid());
    tmux.start("tac", cols, rows, "bash " + dir + "tac.sh");
    if (!waitUntil([&] { return access(result.c_str(), F_OK) == 0; }, 600000, 20)) {
        std::fprintf(stderr, "tac did not finish\n");
        std::exit(2);
    }
    Run r;
    r.server = cpuSeconds(tmux.serverPid()) - server0;
    std::ifstream f(result);
    double s = 0, e = 0;
    f >> s >> e;
    r.wall = e - s;
    // times: the shell's own user/system, then its children's, as "0m1.234s 0m0.567s".
    std::string line;
    std::getline(f, line);  // the rest of the first line
    std::getline(f, line);  // the shell's own
    std::getline(f, line);
    int um = 0, sm = 0;
    double us = 0, ss = 0;
    if (std::sscanf(line.c_str(), "%dm%lfs %dm%lfs", &um, &us, &sm, &ss) == 4)
        r.cpu = um * 60 + us + sm * 60 + ss;
    tmux.kill("tac");
    return r;
}

Run blogRun(const Tmux& tmux, const std::string& dir, int cols, int rows) {
    writeBytes(dir + "blog.sh",
               "cd " + quoted(dir) + "\nKX_SOUND=off exec " + quoted(testBinary("ambro")) + "\n");
    const long pid = tmux.start("blog", cols, rows, "sh " + dir + "blog.sh");
    if (!waitUntil([&] { return tmux.screen("blog").find("Kestrix/2>") != std::string::npos; },
                   10000)) {
        std::fprintf(stderr, "no prompt:\n%s\n", tmux.screen("blog").c_str());
        std::exit(2);
    }
    tmux.keys("blog", "blog Enter");
    if (!waitUntil([&] { return tmux.screen("blog").find("--More--") != std::string::npos; },
                   10000)) {
        std::fprintf(stderr, "no --More--:\n%s\n", tmux.screen("blog").c_str());
        std::exit(2);
    }
    const long server = tmux.serverPid();
    const double cpu0 = cpuSeconds(pid), term0 = threadCpu(pid, "kxterm");
    const double server0 = cpuSeconds(server);
    const auto t0 = Clock::now();
    tmux.keys("blog", "c");
    if (!waitUntil([&] { return tmux.screen("blog").find(firstLine) != std::string::npos; }, 600000,
                   5)) {
        std::fprintf(stderr, "the listing did not end:\n%s\n", tmux.screen("blog").c_str());
        std::exit(2);
    }
    Run r;
    r.wall = seconds(t0, Clock::now());
    r.cpu = cpuSeconds(pid) - cpu0;
    r.terminalThread = threadCpu(pid, "kxterm") - term0;
    r.server = cpuSeconds(server) - server0;
    tmux.keys("blog", "quit Enter");
    waitUntil([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 5000);
    tmux.kill("blog");
    return r;
}

// tac's processor time (user + system) with its output thrown away.
double tacToDevNull(const std::string& dir) {
    auto childrenCpu = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    const double before = childrenCpu();
    if (runCommand("tac " + quoted(dir + "kx.log") + " > /dev/null") != 0) {
        std::fprintf(stderr, "tac failed\n");
        std::exit(2);
    }
    return childrenCpu() - before;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    long long mb = 200;
    int rounds = 3, cols = 100, rows = 32;
    for (int i = 1; i < argc; i++) {
        auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (std::strcmp(argv[i], "--mb") == 0)
            mb = next();
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = next();
        else if (std::strcmp(argv[i], "--cols") == 0)
            cols = next();
        else if (std::strcmp(argv[i], "--rows") == 0)
            rows = next();
        else {
            std::fprintf(stderr,
                         "usage: bench_blog_pane [--mb N] [--rounds N] [--cols C --rows R]\n");
            return 2;
        }
    }
    if (mb <= 0 || rounds <= 0 || cols < 80 || rows < 25) {
        std::fprintf(stderr, "bench_blog_pane: bad arguments\n");
        return 2;
    }
    findTestBinaries();
    const Board board;
    const std::string dir = board.dir.path();
    std::printf("making a %lld MB log...\n", mb);
    makeLog(dir + "kx.log", mb * 1024 * 1024, firstLine);
    warmCache(dir + "kx.log");

    Tmux tmux;
    tmux.start(keeper, 80, 25, "sleep 3600");
    std::vector<double> tacWall, tacCpu, tacServer, blogWall, blogCpu, blogServer, blogTerm;
    std::vector<double> nullCpu;
    for (int k = 0; k < rounds; k++) {
        Run t = tacRun(tmux, dir, cols, rows);
        Run b = blogRun(tmux, dir, cols, rows);
        nullCpu.push_back(tacToDevNull(dir));
        std::printf(
            "round %d: tac %.2f s wall, %.2f s cpu (tmux %.2f s); BLOG %.2f s wall, %.2f s cpu "
            "(terminal thread %.2f s; tmux %.2f s); tac > /dev/null %.3f s cpu\n",
            k + 1, t.wall, t.cpu, t.server, b.wall, b.cpu, b.terminalThread, b.server,
            nullCpu.back());
        std::fflush(stdout);
        tacWall.push_back(t.wall), tacCpu.push_back(t.cpu), tacServer.push_back(t.server);
        blogWall.push_back(b.wall), blogCpu.push_back(b.cpu), blogServer.push_back(b.server);
        blogTerm.push_back(b.terminalThread);
    }
    const double wallRatio = median(blogWall) / median(tacWall);
    const double cpuRatio = median(blogCpu) / std::max(0.01, median(tacCpu));
    std::printf("medians over %d rounds, %d x %d pane, %lld MB:\n", rounds, cols, rows, mb);
    std::printf("  tac:  %.2f s wall, %.2f s cpu, tmux server %.2f s\n", median(tacWall),
                median(tacCpu), median(tacServer));
    std::printf("  BLOG: %.2f s wall, %.2f s cpu (terminal thread %.2f s), tmux server %.2f s\n",
                median(blogWall), median(blogCpu), median(blogTerm), median(blogServer));
    std::printf("  wall ratio %.2f (goal: at most 1.20), cpu ratio %.2f (goal: at most 1.50), "
                "tmux server ratio %.2f\n",
                wallRatio, cpuRatio, median(blogServer) / std::max(0.01, median(tacServer)));
    const double nullRatio = median(blogCpu) / std::max(0.001, median(nullCpu));
    std::printf("  tac > /dev/null: %.3f s cpu; BLOG's cpu against it %.2f (goal: at most 4.00)\n",
                median(nullCpu), nullRatio);
    bool ok = wallRatio <= 1.2 && cpuRatio <= 1.5 && nullRatio <= 4.0;
    std::printf("%s\n", ok ? "all goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
