// BLOG over a large generated log against tac on the same file.
//
//   bench_blog [--mb N] [--rounds N] [--screen]
//
// Makes a board with bbsim and a log of N MB (default 200) of robot-like lines, then:
//  - whole processes, in rounds (default 5), alternately: `ambro --run blog > file`
//    in the board's directory against `tac log > file` beside it, each writing a
//    file of its own on the same file system; wall time and processor time (user +
//    system) of each, medians and their ratio; the output of the first round must be
//    the listing's own line and then what `tac` prints, without the CRs;
//  - in-process: BLOG with paging off through the listing sink to /dev/null, checked
//    byte for byte against `tac`, timed against `tac log > /dev/null` (best of three
//    each, warm page cache), and how much the resident set grows while it runs.
// --screen also times BLOG drawn into the headless screen grid with every line
// drawn (as a scroll hook that keeps each row makes it), over the first 20 MB.
// Exit code 1 when a goal is missed: the whole process at most 1.5 times tac's wall
// time; in-process at most 1.5 times tac's time and less than 1 MB of growth.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench/biglog.h"
#include "common/config.h"
#include "common/console.h"
#include "platform/screen.h"
#include "robot/layout.h"
#include "robot/logviewer.h"
#include "support/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

long procStatusKb(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    size_t n = std::strlen(field);
    while (std::getline(f, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n);
    return -1;
}

// Resets the peak resident size so that VmHWM shows the peak from here on.
void resetPeak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

// 64-bit FNV-1a, fed in pieces.
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    long long bytes = 0;
    void add(const char* p, size_t n) {
        for (size_t i = 0; i < n; i++)
            h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
        bytes += static_cast<long long>(n);
    }
};

double childrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Timed {
    double wall = 0, cpu = 0;
};

// A shell command's wall time and its children's processor time.
Timed timeCommand(const std::string& cmd) {
    const double cpu0 = childrenCpu();
    const auto a = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::exit(2);
    }
    return Timed{seconds(a, Clock::now()), childrenCpu() - cpu0};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The output of the whole-process BLOG: its own "viewed" line, then every line of
// the log as it was, last first, as tac prints them but without the CRs.
bool runOutputIsTacs(const std::string& blogOut, const std::string& tacOut) {
    std::ifstream a(blogOut, std::ios::binary), b(tacOut, std::ios::binary);
    std::string viewed;
    if (!std::getline(a, viewed) || viewed.find("Log viewed by local") == std::string::npos)
        return false;
    static char ba[1 << 16], bb[1 << 16];
    Fnv fa, fb;
    while (a.read(ba, sizeof ba) || a.gcount() > 0)
        fa.add(ba, static_cast<size_t>(a.gcount()));
    while (b.read(bb, sizeof bb) || b.gcount() > 0) {
        size_t n = 0;
        for (std::streamsize i = 0; i < b.gcount(); i++)
            if (bb[i] != '\r')
                bb[n++] = bb[i];
        fb.add(bb, n);
    }
    std::printf("  ambro --run blog: %lld bytes after its own line; tac without CRs: %lld bytes\n",
                fa.bytes, fb.bytes);
    return fa.h == fb.h && fa.bytes == fb.bytes;
}

double timeBlog(FILE* out) {
    setListingSink({[out](std::string_view piece, bool lineEnds) {
        std::fwrite(piece.data(), 1, piece.size(), out);
        if (lineEnds)
            std::fwrite("\r\n", 1, 2, out);
    }});
    auto a = Clock::now();
    viewLogBackwards(false);
    std::fflush(out);
    auto b = Clock::now();
    setListingSink({});
    return seconds(a, b);
}

// BLOG's lines against tac's output, hashed as both stream by.
bool sameAsTac(const std::string& path, long long& lines) {
    Fnv blog;
    lines = 0;
    setListingSink({[&](std::string_view piece, bool lineEnds) {
        blog.add(piece.data(), piece.size());
        if (lineEnds) {
            blog.add("\r\n", 2);
            lines++;
        }
    }});
    viewLogBackwards(false);
    setListingSink({});
    Fnv tac;
    std::string cmd = "tac " + quoted(path);
    FILE* p = popen(cmd.c_str(), "r");
    static char buf[1 << 16];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0)
        tac.add(buf, n);
    if (!p || pclose(p) != 0)
        return false;
    std::printf("  BLOG: %lld lines, %lld bytes; tac: %lld bytes\n", lines, blog.bytes, tac.bytes);
    return blog.h == tac.h && blog.bytes == tac.bytes;
}

}  // namespace

int main(int argc, char** argv) {
    long long mb = 200;
    int rounds = 5;
    bool screen = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc)
            mb = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--screen") == 0)
            screen = true;
        else {
            std::fprintf(stderr, "usage: bench_blog [--mb N] [--rounds N] [--screen]\n");
            return 2;
        }
    }
    if (mb <= 0 || rounds <= 0) {
        std::fprintf(stderr, "bench_blog: bad arguments\n");
        return 2;
    }
    findTestBinaries();
    const Board board;
    const std::string dir = board.dir.path();
    const std::string log = dir + "kx.log";
    std::printf("making a %lld MB log...\n", mb);
    makeLog(log, mb * 1024 * 1024);
    warmCache(log);

    // Whole processes, alternately, each into a file of its own.
    const std::string blogCmd = "cd " + quoted(dir) + " && KX_SOUND=off " +
                                quoted(testBinary("ambro")) + " --run blog > blog.out";
    const std::string tacCmd = "tac " + quoted(log) + " > " + quoted(dir + "tac.out");
    std::vector<double> blogWall, blogCpu, tacWall, tacCpu;
    bool sameOut = false;
    for (int k = 0; k < rounds; k++) {
        Timed t = timeCommand(tacCmd);
        Timed b = timeCommand(blogCmd);
        if (k == 0)
            sameOut = runOutputIsTacs(dir + "blog.out", dir + "tac.out");
        std::printf(
            "round %d: tac %.3f s wall, %.3f s cpu; ambro --run blog %.3f s wall, %.3f s cpu\n",
            k + 1, t.wall, t.cpu, b.wall, b.cpu);
        std::fflush(stdout);
        tacWall.push_back(t.wall), tacCpu.push_back(t.cpu);
        blogWall.push_back(b.wall), blogCpu.push_back(b.cpu);
    }
    std::printf("ambro --run blog prints the log last first as tac does: %s\n",
                sameOut ? "yes" : "NO");
    const double processRatio = median(blogWall) / median(tacWall);
    std::printf("medians of %d rounds: tac %.3f s wall, %.3f s cpu; ambro --run blog %.3f s wall, "
                "%.3f s cpu\nwhole-process ratio: %.2f (goal: at most 1.50), cpu ratio %.2f\n",
                rounds, median(tacWall), median(tacCpu), median(blogWall), median(blogCpu),
                processRatio, median(blogCpu) / std::max(0.001, median(tacCpu)));
    std::remove((dir + "blog.out").c_str());
    std::remove((dir + "tac.out").c_str());

    // In-process, through the listing sink.
    SetConfigDefaults();
    screenInit(80, 25);
    consoleSetLayout(startLayout(80, 25));
    consoleSetLogFile(log);
    long long lines = 0;
    bool same = sameAsTac(log, lines);
    std::printf("BLOG lists every line, last first, as tac does: %s\n", same ? "yes" : "NO");

    FILE* devNull = std::fopen("/dev/null", "wb");
    long rssBefore = procStatusKb("VmRSS:");
    resetPeak();
    double blog = 1e9, tac = 1e9;
    for (int k = 0; k < 3; k++)
        blog = std::min(blog, timeBlog(devNull));
    long peak = procStatusKb("VmHWM:");
    for (int k = 0; k < 3; k++)
        tac = std::min(tac, timeCommand("tac " + quoted(log) + " > /dev/null").wall);
    std::fclose(devNull);
    long growth = peak - rssBefore;
    double ratio = blog / tac;
    std::printf("in-process: tac %.3f s, BLOG %.3f s, ratio %.2f (goal: at most 1.50)\n", tac, blog,
                ratio);
    std::printf(
        "resident memory: %ld kB before, peak %ld kB, growth %ld kB (goal: under 1024 kB)\n",
        rssBefore, peak, growth);

    if (screen) {
        // Every line drawn into the grid, as the batch output's scroll hook makes it.
        std::string part = dir + "part.log";
        makeLog(part, 20ll * 1024 * 1024);
        consoleSetLogFile(part);
        warmCache(part);
        ScreenCallbacks every;
        every.scrolled = [](int, const std::vector<ScreenCell>&) {};
        screenSetCallbacks(std::move(every));
        auto a = Clock::now();
        viewLogBackwards(false);
        double s = seconds(a, Clock::now());
        screenSetCallbacks({});
        std::printf(
            "BLOG into the headless grid, every line drawn, 20 MB: %.3f s (%.1f s for %lld MB at "
            "that rate)\n",
            s, s * double(mb) / 20.0, mb);
    }
    consoleSetLogFile("NUL");

    bool ok = same && sameOut && processRatio <= 1.5 && ratio <= 1.5 && growth < 1024;
    std::printf("%s\n", ok ? "all goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
