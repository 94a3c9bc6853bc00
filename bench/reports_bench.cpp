// How the information reports scale with BBBS's files, on a board made by bbsim.
//
//   bench_reports [--quick] [--in-process] [--only busyhour|mstat|charts]
//
// BUSYHOUR over a node log of 1,000,000 lines (calls of a fixed length) against
// `wc -l` on the same file (goal: at most 2 times); MSTAT over 100 areas whose
// message files hold 1,000 and then 100,000 messages, the newest of them the same in
// both; AGE and HORO over a user file of 1,000,000 users against
// `cat FILE > /dev/null` (goal: at most 1.2 times). Best of five runs each, the
// reference and the report taking turns, warm page cache. Each report runs as a whole process,
// `ambro --run` in the board's directory, as the tools it is compared with; --in-process (or a
// robot without --run) calls the reports in this process instead. --quick: a tenth of the sizes.
// Exits with 1 when a goal is missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

#include "bbbs/areas.h"
#include "bbbs/nodelog.h"
#include "bbbs/noderecord.h"
#include "bbbs/user.h"
#include "common/config.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/replace.h"
#include "robot/agehoro.h"
#include "robot/busyhour.h"
#include "robot/mstat.h"
#include "robot/nodemsg.h"
#include "support/e2e.h"
#include "support/fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

int scale = 1;  // --quick: 10
bool wholeProcess = true;
std::string only;  // --only busyhour|mstat|charts: one of the three
std::string boardDir;
size_t linesSent = 0;
std::string firstLine;  // of the last in-process report, to show it answered

int runsEach = 5;

double timedMs(const std::function<void()>& run) {
    auto t0 = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double bestMs(int runs, const std::function<void()>& run) {
    double best = 1e18;
    for (int k = 0; k < runs; k++)
        best = std::min(best, timedMs(run));
    return best;
}

// The best of each, the reference and the report taking turns, so that a machine
// that other work slows down slows both alike.
std::pair<double, double> bestInTurns(int runs, const std::function<void()>& reference,
                                      const std::function<void()>& subject) {
    double ref = 1e18, sub = 1e18;
    for (int k = 0; k < runs; k++) {
        ref = std::min(ref, timedMs(reference));
        sub = std::min(sub, timedMs(subject));
    }
    return {ref, sub};
}

void shell(const std::string& cmd) {
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::exit(1);
    }
}

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

std::string robotRunLine(const std::string& command) {
    return "cd " + shellQuoted(boardDir) + " && " +
           shellQuoted(std::string(std::getenv("KX_TEST_BIN")) + "/ambro") + " --run " +
           shellQuoted(command);
}

// One console command of the robot, as a process or in this one.
void robotCommand(const std::string& command, const std::function<void()>& inProcess) {
    if (!wholeProcess) {
        linesSent = 0;
        inProcess();
        return;
    }
    shell(robotRunLine(command) + " > /dev/null");
}

// Runs the command once and stops the benchmark unless its answer begins as it
// should: a report that answers nothing is no measure of one.
void expectAnswer(const std::string& command, const std::function<void()>& inProcess,
                  const std::string& heading) {
    std::string out;
    if (wholeProcess) {
        runCommand(robotRunLine(command), &out);
    } else {
        linesSent = 0;
        inProcess();
        out = firstLine;
    }
    if (out.find(heading) == std::string::npos) {
        std::fprintf(stderr, "%s did not answer \"%s\":\n%s\n", command.c_str(), heading.c_str(),
                     out.c_str());
        std::exit(1);
    }
}

bool robotHasRun() {
    std::string cmd = shellQuoted(std::string(std::getenv("KX_TEST_BIN")) + "/ambro") +
                      " --version > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

bool report(const char* what, double ms, double againstMs, const char* against, double limit) {
    double ratio = ms / againstMs;
    bool ok = ratio <= limit;
    std::printf("%-8s %8.1f ms   %-22s %8.1f ms   ratio %.2f (goal at most %.2f)  %s\n", what, ms,
                against, againstMs, ratio, limit, ok ? "ok" : "MISSED");
    return ok;
}

// A node log of calls of 20 minutes, 36 a day, each a login and a logout line.
std::string nodeLog(int lines) {
    std::string out;
    out.reserve(size_t(lines) * 40);
    for (int k = 0; k < lines / 2; k++) {
        int day = k / 36, minute = (k % 36) * 40;
        char date[16], in[8], outTime[8];
        std::snprintf(date, sizeof date, "%02d%02d%02d", 90 + day / 372 % 10, day / 31 % 12 + 1,
                      day % 31 + 1);
        std::snprintf(in, sizeof in, "%02d:%02d", minute / 60, minute % 60);
        std::snprintf(outTime, sizeof outTime, "%02d:%02d", (minute + 20) / 60, (minute + 20) % 60);
        out += nodeLogLineText(date, in, NodeLogEvent::Login, "BENCH CALLER") + "\r\n";
        out += nodeLogLineText(date, outTime, NodeLogEvent::Logout, "BENCH CALLER") + "\r\n";
    }
    return out;
}

bool benchBusyHour() {
    std::string path = boardDir + "logs/node1.log";
    int lines = 1000000 / scale;
    if (!writeFileAtomic(path, nodeLog(lines)))
        return false;
    auto busyhour = [] { reportBusyHour("1", cfg.robotNode); };
    expectAnswer("busyhour 1", busyhour, "Kestrix BusyHour for node 1.");
    auto [wc, busy] = bestInTurns(
        runsEach, [&] { shell("wc -l " + shellQuoted(path) + " > /dev/null"); },
        [&] { robotCommand("busyhour 1", busyhour); });
    std::printf("BUSYHOUR over %d lines (%lld bytes)\n", lines, (long long)fileSize(path));
    return report("BUSYHOUR", busy, wc, "wc -l", 2.0);
}

// 100 areas; every message file holds `messages` records, of which the last 40 are
// of the last days and the one before them is older than the scan's stop date. The
// records before that are holes of the sparse file: dated 1980, never read.
void writeAreas(int messages) {
    std::vector<std::string> names;
    for (int i = 0; i < 100; i++)
        names.push_back("Area " + std::to_string(i));
    if (!writeFileAtomic(boardDir + "stat/areacfg4.dat", encodeAreaConfig(names))) {
        std::fprintf(stderr, "can't write areacfg4.dat\n");
        std::exit(1);
    }
    LocalTime now = clockNow();
    std::string tail = recordBytes({1, packDate(1999, 1, 1)}, encodeMessageHeader);
    for (int k = 0; k < 40; k++)
        tail += recordBytes({k + 2, packDate(now.year, now.month, now.day)}, encodeMessageHeader);
    for (int i = 0; i < 100; i++) {
        std::string path = boardDir + "stat/" + messageFileName(i);
        FileHandle f;
        if (fileCreate(path, f) != FileError::None ||
            !f.truncate(int64_t(messages - 41) * int64_t(messageRecordSize)) || !f.seekEnd() ||
            !f.writeAll(tail.data(), tail.size())) {
            std::fprintf(stderr, "can't write %s\n", path.c_str());
            std::exit(1);
        }
    }
}

bool benchMstat() {
    auto inProcess = [] { reportMstat(cfg.robotNode); };
    auto mstat = [&] { robotCommand("mstat", inProcess); };
    writeAreas(1000);
    expectAnswer("mstat", inProcess, "Messages Entered");
    double small = bestMs(runsEach, mstat);
    writeAreas(100000 / scale);
    double large = bestMs(runsEach, mstat);
    std::printf("MSTAT over 100 areas of 1,000 and of %d messages\n", 100000 / scale);
    double ratio = large / small;
    bool ok = ratio >= 0.8 && ratio <= 1.2;
    std::printf("%-8s %8.1f ms   %-22s %8.1f ms   ratio %.2f (goal 0.80 to 1.20)  %s\n", "MSTAT",
                large, "with 1,000 messages", small, ratio, ok ? "ok" : "MISSED");
    return ok;
}

// HORO answers the caller of the asking node; from the console that is the robot's
// own record, which a robot that runs keeps active with its name.
void robotOnLine() {
    std::string bytes = readBytes(boardDir + "node/bbbsnode");
    const int robotNode = 4;  // bbsim init puts the robot on the last of its four nodes
    size_t at = size_t(robotNode - 1) * nodeRecordSize;
    if (bytes.size() < at + nodeRecordSize) {
        std::fprintf(stderr, "no record of the robot's node in bbbsnode\n");
        std::exit(1);
    }
    NodeRecord r = decodeNodeRecord(recordSpan<nodeRecordSize>(bytes, at));
    r.status = 1;
    setFieldText(r.callerName, "Kestrix Robot");
    encodeNodeRecord(r, recordSpan<nodeRecordSize>(bytes, at));
    if (!writeFileAtomic(boardDir + "node/bbbsnode", bytes))
        std::exit(1);
}

bool benchCharts() {
    int users = 1000000 / scale;
    std::string path = boardDir + "stat/bbbsuser.dat";
    const char* dates[] = {"24.12.75", "12/24/75", "1 2 80", "29.2.64", "31.1.99", "unknown"};
    std::string bytes;
    bytes.reserve(size_t(users) * userRecordSize);
    for (int k = 0; k < users; k++) {
        UserRecord r;
        r.name = "USER " + std::to_string(k);
        r.birthDate = dates[k % 6];
        bytes += recordBytes(r, encodeUserRecord);
    }
    if (!writeFileAtomic(path, bytes))
        return false;
    bytes.clear();
    robotOnLine();
    auto cat = [&] { shell("cat " + shellQuoted(path) + " > /dev/null"); };
    auto age = [] { reportAge(cfg.robotNode); };
    auto horo = [] { reportHoro(cfg.robotNode); };
    expectAnswer("age", age, "Kestrix Agebar, " + std::to_string(users - users / 6) + " users");
    expectAnswer("horo", horo, "Kestrix Horoskooppi, ");
    auto [catAge, ageMs] = bestInTurns(runsEach, cat, [&] { robotCommand("age", age); });
    auto [catHoro, horoMs] = bestInTurns(runsEach, cat, [&] { robotCommand("horo", horo); });
    std::printf("AGE and HORO over %d users (%lld bytes)\n", users, (long long)fileSize(path));
    bool ok = report("AGE", ageMs, catAge, "cat > /dev/null", 1.2);
    return report("HORO", horoMs, catHoro, "cat > /dev/null", 1.2) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--quick")
            scale = 10;
        else if (a == "--in-process")
            wholeProcess = false;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runsEach = std::max(1, std::atoi(argv[++i]));
    }
    findTestBinaries();
    Board board;
    boardDir = board.dir.path();
    if (wholeProcess && !robotHasRun()) {
        std::printf("ambro has no --run: the reports run in this process.\n");
        wholeProcess = false;
    }
    if (!wholeProcess) {
        startRobotInProcess(boardDir);
        setSendHook([](int, const std::string& text) {
            if (linesSent++ == 0)
                firstLine = text;
        });
        // HORO answers the caller of the node; the SysOp's is the robot's own.
    }
    std::printf("%s\n", wholeProcess ? "Each report as a process: ambro --run in the board."
                                     : "Each report called in this process.");
    bool ok = true;
    const std::pair<const char*, bool (*)()> benches[] = {
        {"busyhour", benchBusyHour}, {"mstat", benchMstat}, {"charts", benchCharts}};
    for (auto [name, run] : benches) {
        if (!only.empty() && only != name)
            continue;
        ok = run() && ok;
        if (!wholeProcess)
            std::printf("  (%zu lines: %s)\n", linesSent, firstLine.c_str());
    }
    return ok ? 0 : 1;
}
