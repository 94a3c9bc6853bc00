// The large log the BLOG benchmarks list: robot-like lines made from a fixed seed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

// Lines like the robot's own (date, time, a message of varying length) until the
// file holds `bytes`; `firstLine`, when given, comes first (without its CRLF), so that
// a listing that ends with it can be seen to have ended.
inline void makeLog(const std::string& path, long long bytes, const std::string& firstLine = "") {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(2);
    }
    static const char* const texts[] = {
        "Nodemessage from Ann Lee/3: stat", "Statistics sent to node 3",
        "Login: Bob Smith (Bob)",           "Logout: Ann Lee (Ann)",
        "Forwarding \"me\" to node 2...",   "Upload scan of newfile.zip: OK",
    };
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pick(0, 5), pad(0, 120), minute(0, 1439);
    std::string line = firstLine.empty() ? std::string() : firstLine + "\r\n";
    long long written = 0;
    for (;;) {
        std::fwrite(line.data(), 1, line.size(), f);
        written += static_cast<long long>(line.size());
        if (written >= bytes)
            break;
        int m = minute(rng);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "240309 %02d:%02d ", m / 60, m % 60);
        line = stamp;
        line += texts[pick(rng)];
        line.append(static_cast<size_t>(pad(rng)), '.');
        line += "\r\n";
    }
    std::fclose(f);
}

// Reads the file once, so that the timed runs find it in the page cache.
inline void warmCache(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    static char buf[1 << 16];
    while (f && std::fread(buf, 1, sizeof buf, f) > 0) {
    }
    if (f)
        std::fclose(f);
}
