// kxweb under load, on loopback: a bbsim board with 10,000 users and a year of node
// logs, 200 clients holding event streams open while a caller logs in and out every
// second, and wrk sending the JSON views at 2,000 requests a second for 60 s. Goals:
// no error, a p99 latency under 10 ms, the resident memory flat, every stream seeing
// the logins.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bbbs/bytes.h"
#include "bbbs/nodelog.h"
#include "bbbs/user.h"
#include "common/convert.h"
#include "support/loopback.h"

namespace {

// Both paths are fixed when the bench is built: bin holds the programs it starts, source the tree
// with wrk's script.
const std::string bin = KX_BUILD_DIR;
const std::string source = KX_SOURCE_DIR;
// Given to the processes started by run and to kxweb; its date is the last day makeLog writes.
// putenv keeps the pointer, so the text has to stay in place.
const char* const clockText = "KX_CLOCK=2027-01-03 12:00:00";

// Runs a command found on the PATH and waits for it, collecting its standard output only. Returns
// the exit code, 127 when the directory or program could not be entered or started, or -1 when the
// pipe failed or a signal ended the child.
int run(const std::vector<std::string>& args, const std::string& dir, std::string* out = nullptr) {
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(127);
        putenv(const_cast<char*>(clockText));
        dup2(pipeFd[1], 1);
        close(pipeFd[0]);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent holds a write end, the read loop below would never see the end of the
    // output.
    close(pipeFd[1]);
    char buf[4096];
    ssize_t n;
    std::string text;
    // Reads to the end before waiting, even when the caller wants no text: a child that fills the
    // pipe would block and never exit.
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(pipeFd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out)
        *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// 10,000 users with dates of birth in the forms callers type.
void makeUsers(const std::string& path) {
    std::mt19937 rng(7);
    std::string bytes;
    for (int i = 0; i < 10000; i++) {
        UserRecord r;
        r.name = "USER NUMBER " + std::to_string(i);
        char date[16];
        // Days stop at 28 so that every month has them; the years run from 40 to 99.
        std::snprintf(date, sizeof date, "%02d.%02d.%02d", int(rng() % 28 + 1), int(rng() % 12 + 1),
                      int(rng() % 60 + 40));
        r.birthDate = date;
        r.timesOn = int32_t(rng() % 500);
        bytes += recordBytes(r, encodeUserRecord);
    }
    writeFile(path, bytes);
}

// A year of calls on one node: about thirty a day.
void makeLog(const std::string& path, int node) {
    // Seeding with the node number makes the four logs differ from each other yet repeat from run
    // to run.
    std::mt19937 rng{unsigned(node)};
    std::string out;
    const int64_t today = daysFromCivil(2027, 1, 3);
    for (int64_t d = today - 365; d <= today; d++) {
        // Takes noon UTC, so that a zone offset of less than twelve hours leaves the date
        // unchanged.
        LocalTime t = UnixToLocal(d * 86400 + 43200);
        char date[16];
        std::snprintf(date, sizeof date, "%02d%02d%02d", t.year % 100, t.month, t.day);
        int minute = int(rng() % 300) + 300;
        // The last login is at 22:59 and a call lasts at most 42 minutes, so a logout comes by
        // 23:41, still on the date written in its line.
        while (minute < 23 * 60) {
            const int length = int(rng() % 40) + 3;
            auto clock = [](int m) { return TwoDigits(m / 60 % 24) + ":" + TwoDigits(m % 60); };
            out += nodeLogLineText(date, clock(minute), NodeLogEvent::Login, "USER") + "\r\n";
            out += nodeLogLineText(date, clock(minute + length), NodeLogEvent::Logout, "USER") +
                   "\r\n";
            // The next login comes 0 to 39 minutes after this logout, so calls on one node never
            // overlap.
            minute += length + int(rng() % 40);
        }
    }
    writeFile(path, out);
}

// Resident memory in kB as Linux reports it, or -1 when the process is gone or has no such line.
long rssKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// wrk's latency of a percentile line ("99%    1.23ms"), in milliseconds.
double wrkMs(const std::string& text, const std::string& label) {
    size_t at = text.find(" " + label);
    if (at == std::string::npos)
        return -1;
    std::istringstream in(text.substr(at + label.size() + 1));
    std::string v;
    in >> v;
    double x = std::stod(v);
    // The unit decides the scale: 850us gives 0.85, 1.23ms gives 1.23 and 1.20s gives 1200. Plain
    // seconds come last because the other two units also end in "s".
    if (v.find("us") != std::string::npos)
        return x / 1000;
    if (v.find("ms") != std::string::npos)
        return x;
    return x * 1000;
}

// Adds up every number on the rest of the label's line: "connect 0, read 3, write 0, timeout 2"
// gives 5. An absent label counts as 0, since wrk prints its error lines only when there were
// errors.
long wrkCount(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos)
        return 0;
    long total = 0;
    std::string rest = text.substr(at + label.size(), text.find('\n', at) - at - label.size());
    for (size_t k = 0; k < rest.size();) {
        if (std::isdigit(static_cast<unsigned char>(rest[k]))) {
            size_t used = 0;
            total += std::stol(rest.substr(k), &used);
            k += used;
        } else {
            k++;
        }
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 60, streams = 200, rate = 2000;
    // Options come in pairs; an unknown pair is skipped, and so is a last option without a value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seconds")
            seconds = std::stoi(argv[i + 1]);
        else if (a == "--streams")
            streams = std::stoi(argv[i + 1]);
        else if (a == "--rate")
            rate = std::stoi(argv[i + 1]);
    }
    char tmpl[] = "/tmp/kxwebbench.XXXXXX";
    const std::string tmp = mkdtemp(tmpl);
    const std::string board = tmp + "/board";
    if (run({bin + "/bbsim", "init", board, "--seed", "6"}, "") != 0) {
        std::fprintf(stderr, "bbsim init failed\n");
        return 2;
    }
    makeUsers(board + "/stat/bbbsuser.dat");
    for (int n = 1; n <= 4; n++)
        makeLog(board + "/logs/node" + std::to_string(n) + ".log", n);

    // kxweb gets its own pipe and fork rather than run, which would wait for it to exit.
    int out[2];
    if (pipe(out) != 0)
        return 2;
    pid_t web = fork();
    if (web == 0) {
        if (chdir(board.c_str()) != 0)
            _exit(127);
        putenv(const_cast<char*>(clockText));
        dup2(out[1], 1);
        close(out[0]);
        // Port 0 lets the system pick a free port, so the real one has to be read from the line
        // kxweb prints.
        execl((bin + "/kxweb").c_str(), "kxweb", "--listen", "127.0.0.1:0",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1)
        line += c;
    const int port = std::stoi(line.substr(line.rfind(' ') + 1));
    std::printf("kxweb on port %d, board %s\n", port, board.c_str());

    // The streams, each read by one thread; every message counted.
    std::vector<int> fds;
    for (int k = 0; k < streams; k++) {
        int fd = connectTo(port);
        const std::string req = "GET /events HTTP/1.1\r\nHost: x\r\n\r\n";
        if (fd < 0 || send(fd, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) {
            std::fprintf(stderr, "stream %d failed to open\n", k);
            return 1;
        }
        fds.push_back(fd);
    }
    // Only the reader thread writes these two, and main looks at them after joining it, so they
    // need no lock.
    std::vector<long> logins(size_t(streams), 0);
    std::vector<bool> closed(size_t(streams), false);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<pollfd> p;
        for (int fd : fds)
            p.push_back(pollfd{fd, POLLIN, 0});
        std::vector<std::string> tail(fds.size());
        char buf[65536];
        while (!done) {
            // The 100 ms limit lets the loop notice done even when all streams are silent.
            if (poll(p.data(), p.size(), 100) <= 0)
                continue;
            for (size_t k = 0; k < p.size(); k++) {
                if (!(p[k].revents & (POLLIN | POLLHUP)))
                    continue;
                ssize_t n = read(p[k].fd, buf, sizeof buf);
                if (n <= 0) {
                    closed[k] = true;
                    // poll skips a negative descriptor; the real one stays in fds, where main
                    // closes it at the end.
                    p[k].fd = -1;
                    continue;
                }
                tail[k].append(buf, size_t(n));
                for (size_t at; (at = tail[k].find("\"nick\":\"Bench\"")) != std::string::npos;) {
                    logins[k]++;
                    // Dropping the match's first character keeps it from being counted twice,
                    // while text after it stays for the next search.
                    tail[k].erase(0, at + 1);
                }
                // The 64 bytes kept are more than the 14 of the searched text, so a match split
                // between two reads is still found.
                if (tail[k].size() > 4096)
                    tail[k].erase(0, tail[k].size() - 64);
            }
        }
    });

    // A caller logs in and out on node 1 every second.
    std::thread caller([&] {
        bool on = false;
        while (!done) {
            (void)run(on ? std::vector<std::string>{bin + "/bbsim", "logout", "1"}
                         : std::vector<std::string>{bin + "/bbsim", "login", "1", "Bench Caller",
                                                    "--nick", "Bench"},
                      board);
            on = !on;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));

    std::vector<long> rss;
    std::thread sampler([&] {
        while (!done) {
            rss.push_back(rssKb(web));
            // Five seconds between samples, slept in short steps so that the join after the load
            // is quick.
            for (int k = 0; k < 50 && !done; k++)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    // Connections that each pause 11 ms after an answer: a little over the rate asked
    // for, since each answer's own time comes on top of the pause.
    // wrk gives each of its 4 threads the same number of connections.
    const int pauseMs = 11;
    // An 11 ms pause allows about 90 requests a second per connection. For 2,000 that is 22, then
    // 5 + 1 per thread, so 24 connections.
    const int connections = (rate / 90 / 4 + 1) * 4;
    const std::string pause = "KX_WRK_PAUSE_MS=" + std::to_string(pauseMs);
    putenv(const_cast<char*>(pause.c_str()));
    std::string report;
    run({"wrk", "-t4", "-c" + std::to_string(connections), "-d" + std::to_string(seconds) + "s",
         "--latency", "-s", source + "/bench/web_bench.lua",
         "http://127.0.0.1:" + std::to_string(port) + "/"},
        "", &report);
    // The threads stop only on this flag, and their results are read after the joins.
    done = true;
    sampler.join();
    caller.join();
    reader.join();
    std::printf("%s\n", report.c_str());

    const double p50 = wrkMs(report, "50%"), p99 = wrkMs(report, "99%");
    const long errors =
        wrkCount(report, "Socket errors:") + wrkCount(report, "Non-2xx or 3xx responses:");
    double perSecond = 0;
    if (size_t at = report.find("Requests/sec:"); at != std::string::npos)
        perSecond = std::stod(report.substr(at + 13));
    long fewest = logins.empty() ? 0 : logins[0], closedCount = 0;
    for (size_t k = 0; k < logins.size(); k++) {
        fewest = std::min(fewest, logins[k]);
        closedCount += closed[k] ? 1 : 0;
    }
    // The second sample, about five seconds after the first, is the base, so growth while the load
    // starts is not counted.
    const long first = rss.size() > 1 ? rss[1] : -1, last = rss.empty() ? -1 : rss.back();
    long most = 0;
    for (long r : rss)
        most = std::max(most, r);
    // kxweb is ended and reaped before its board directory is removed.
    kill(web, SIGTERM);
    waitpid(web, nullptr, 0);
    for (int fd : fds)
        close(fd);
    run({"rm", "-rf", tmp}, "");

    std::printf("requests/s %.0f (asked %d), p50 %.2f ms, p99 %.2f ms, errors %ld\n", perSecond,
                rate, p50, p99, errors);
    std::printf("streams %d: closed early %ld, fewest logins seen %ld\n", streams, closedCount,
                fewest);
    std::printf(
        "kxweb resident: %ld kB after warm-up, %ld kB at most, %ld kB at the end (%zu samples)\n",
        first, most, last, rss.size());
    // A p99 of -1 means the report had no such line, which counts as a miss. The rate may fall 2%
    // short (1,960 for 2,000), and memory may grow by less than 4,096 kB over the base.
    const bool ok = errors == 0 && p99 >= 0 && p99 < 10 && closedCount == 0 && fewest > 0 &&
                    perSecond >= rate * 0.98 && most - first < 4096;
    std::printf("%s\n", ok ? "goals met" : "GOAL MISSED");
    return ok ? 0 : 1;
}
