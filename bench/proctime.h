// Processor time of processes and threads, from /proc.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

// User + system time in seconds from a /proc/<pid>/stat or /proc/<pid>/task/<tid>/stat.
inline double statCpuSeconds(const std::string& statPath) {
    std::ifstream f(statPath);
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = s.rfind(')');
    if (close == std::string::npos || close + 2 > s.size())
        return 0;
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

inline double cpuSeconds(long pid) {
    return statCpuSeconds("/proc/" + std::to_string(pid) + "/stat");
}
