// BLOG over a large generated log against tac on the same file.
//
//   bench_blog [--mb N] [--screen]
//
// Makes a log of N MB (default 200) of robot-like lines, then:
//  - checks that BLOG with paging off lists every line, last first, byte for byte
//    what `tac` prints for the file;
//  - times BLOG (its lines written to /dev/null, as tac's are) and `tac file >
//    /dev/null`, best of three each, on a warm page cache;
//  - measures how much the resident set grows while BLOG runs (peak minus start).
// --screen also times BLOG drawn into the headless screen grid, the way the
// console shows it, over the first 20 MB worth of lines.
// Exit code 1 when a goal is missed: at most 1.5 times tac's time, less than 1 MB
// of growth.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "bench/biglog.h"
#include "common/config.h"
#include "common/console.h"
#include "platform/screen.h"
#include "robot/bulletins.h"
#include "robot/layout.h"
#include "robot/localcmds.h"
#include "robot/localsend.h"
#include "robot/logviewer.h"
#include "robot/shell.h"
#include "robot/wholist.h"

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

double timeBlog(FILE* out) {
    setListingSink([out](std::string_view piece, bool lineEnds) {
        std::fwrite(piece.data(), 1, piece.size(), out);
        if (lineEnds)
            std::fwrite("\r\n", 1, 2, out);
    });
    auto a = Clock::now();
    viewLogBackwards(false);
    std::fflush(out);
    auto b = Clock::now();
    setListingSink({});
    return seconds(a, b);
}

double timeTac(const std::string& path) {
    std::string cmd = "tac '" + path + "' > /dev/null";
    auto a = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "tac failed\n");
        std::exit(2);
    }
    return seconds(a, Clock::now());
}

// BLOG's lines against tac's output, hashed as both stream by.
bool sameAsTac(const std::string& path, long long& lines) {
    Fnv blog;
    lines = 0;
    setListingSink([&](std::string_view piece, bool lineEnds) {
        blog.add(piece.data(), piece.size());
        if (lineEnds) {
            blog.add("\r\n", 2);
            lines++;
        }
    });
    viewLogBackwards(false);
    setListingSink({});
    Fnv tac;
    std::string cmd = "tac '" + path + "'";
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
    bool screen = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--mb") == 0 && i + 1 < argc)
            mb = std::atoll(argv[++i]);
        else if (std::strcmp(argv[i], "--screen") == 0)
            screen = true;
        else {
            std::fprintf(stderr, "usage: bench_blog [--mb N] [--screen]\n");
            return 2;
        }
    }
    char tmpl[] = "/tmp/kxblog.XXXXXX";
    if (!mkdtemp(tmpl))
        return 2;
    std::string dir = tmpl;
    std::string log = dir + "/kx.log";

    SetConfigDefaults();
    screenInit(80, 25);
    consoleSetLayout(startLayout(80, 25));
    std::printf("making a %lld MB log...\n", mb);
    makeLog(log, mb * 1024 * 1024);
    consoleSetLogFile(log);
    warmCache(log);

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
        tac = std::min(tac, timeTac(log));
    std::fclose(devNull);
    long growth = peak - rssBefore;
    double ratio = blog / tac;
    std::printf("tac:  %.3f s\nBLOG: %.3f s\nratio: %.2f (goal: at most 1.50)\n", tac, blog, ratio);
    std::printf(
        "resident memory: %ld kB before, peak %ld kB, growth %ld kB (goal: under 1024 kB)\n",
        rssBefore, peak, growth);

    if (screen) {
        // The console's own drawing: every line through ConsolePrint into the grid.
        std::string part = dir + "/part.log";
        makeLog(part, 20ll * 1024 * 1024);
        consoleSetLogFile(part);
        warmCache(part);
        auto a = Clock::now();
        viewLogBackwards(false);
        double s = seconds(a, Clock::now());
        std::printf(
            "BLOG into the headless grid, 20 MB: %.3f s (%.1f s for %lld MB at that rate)\n", s,
            s * double(mb) / 20.0, mb);
    }

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    bool ok = same && ratio <= 1.5 && growth < 1024;
    std::printf("%s\n", ok ? "all goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
