// How fast the robot answers nodemessages, on boards made by bbsim.
//
//   bench_nodemsg [--quick]
//
// Burst: a nodemessage file holding 1,000 "stat" requests from 8 callers on line is
// read and answered in-process by readNodeMessages with the real dispatcher and
// reports (every answer appended to the callers' files, the log written), timed
// around the call; median and worst of 5 rounds. The robot's 2 s pause after a file
// is not part of the call.
//
// Idle latency: the real ambro on a pseudo-terminal (nodemsgPollMs 1000), idle; a
// caller appends "stat" to its file with the append code bbsim uses, and the time
// until the first answer record appears in the caller's file is measured, 50 times
// (--quick: 10), each request at a random moment of the poll cycle after the robot's
// pause has ended.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bbbs/mailbox.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/configload.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/infobar.h"
#include "common/process.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "robot/configload.h"
#include "robot/dispatcher.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/reports.h"
#include "robot/state.h"
#include "support/e2e.h"

namespace {

std::string nodemsgPath(int node) { return boardPaths().mailbox(node); }
DataFileOpener opener(Flavour::Fatal);

using Clock = std::chrono::steady_clock;

constexpr int burstRequests = 1000;
constexpr int burstCallers = 8;
constexpr int statLines = 10;  // STAT in plain form

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Callers on the first nodes of a board.
void logIn(const Board& board, int callers) {
    for (int k = 1; k <= callers; k++)
        board.simOk("login " + std::to_string(k) + " 'Caller " + std::to_string(k) + "' --nick C" +
                         std::to_string(k));
}

std::string burstFile() {
    std::string bytes;
    for (int i = 0; i < burstRequests; i++) {
        MsgRecord r;
        int node = i % burstCallers + 1;
        r.senderNode = node;
        r.senderName = "C" + std::to_string(node);
        r.text = "stat";
        bytes += encodeMsgRecord(r);
    }
    return bytes;
}

// The records in a caller's file; the file is emptied.
std::vector<MsgRecord> takeAll(int node) {
    std::string bytes;
    if (!takeAllMessages(nodemsgPath(node), bytes, opener))
        return {};
    return decodeMsgRecords(bytes);
}

bool burstAnswered() {
    if (fileSize(ownNodemsgPath) != 0)
        return false;
    for (int k = 1; k <= burstCallers; k++) {
        std::vector<MsgRecord> got = takeAll(k);
        if (got.size() != size_t(burstRequests / burstCallers) * statLines ||
            got[0].text != "Statistics of last 7 days:")
            return false;
    }
    return true;
}

// True when the median is under the goal.
bool benchBurst() {
    // The robot on the last node.
    const Board board("--nodes " + std::to_string(burstCallers + 1));
    logIn(board, burstCallers);
    startRobotInProcess(board.dir.path());
    const std::string requests = burstFile();
    std::vector<double> times;
    for (int round = 0; round < 5; round++) {
        for (int k = 1; k <= burstCallers; k++)
            takeAll(k);
        if (!writeFileAtomic(ownNodemsgPath, requests)) {
            std::fprintf(stderr, "can't write %s\n", ownNodemsgPath.c_str());
            std::exit(1);
        }
        auto t0 = Clock::now();
        readNodeMessages();
        times.push_back(msSince(t0));
        if (!burstAnswered()) {
            std::fprintf(stderr, "round %d: not every request was answered exactly once\n", round);
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("burst: %d \"stat\" from %d nodes (%d answer records): median %.1f ms, worst %.1f ms "
                "(goal < 1000 ms)\n",
                burstRequests, burstCallers, burstRequests * statLines, times[times.size() / 2],
                times.back());
    consoleSetLogFile("NUL");
    return times[times.size() / 2] < 1000.0;
}

// True when the median is within the goal.
bool benchIdleLatency(int samples) {
    const Board board("--nodes 4");
    PtyProgram p;
    if (!startRobot(p, board.dir.path())) {
        std::fprintf(stderr, "no prompt:\n%s\n", p.screenText().c_str());
        std::exit(1);
    }
    board.simOk("login 3 'Ann Lee' --nick Ann");
    // The same configuration as the robot's, for the paths and the poll interval.
    setStartDirectory(board.dir.path());
    LoadConfigForEditor();
    const std::string mine = nodemsgPath(3);
    MsgRecord ask;
    ask.senderNode = 3;
    ask.senderName = "Ann";
    ask.text = "stat";

    // The greeting marks the end of the robot's first file; its pause starts then.
    auto idleFrom = Clock::now();
    while (fileSize(mine) <= 0 && msSince(idleFrom) < 5000)
        p.pump(5);
    takeAll(3);
    idleFrom = Clock::now();

    std::mt19937 rng(1);
    std::uniform_int_distribution<int> phase(0, cfg.nodemsgPollMs);
    std::vector<double> times;
    for (int i = 0; i < samples; i++) {
        // 2 s pause plus one poll interval: the robot is idle, at a random point of its cycle.
        p.pump(std::max(0, 2000 + cfg.nodemsgPollMs + 100 + phase(rng) - int(msSince(idleFrom))));
        auto t0 = Clock::now();
        if (!appendMessage(nodemsgPath(cfg.robotNode), ask, opener))
            std::exit(1);
        while (fileSize(mine) < msgRecordSize && msSince(t0) < 10000)
            p.pump(1);
        times.push_back(msSince(t0));
        idleFrom = Clock::now();
        // The whole answer, then the caller's file is emptied for the next request.
        while (fileSize(mine) < statLines * msgRecordSize && msSince(t0) < 10000)
            p.pump(1);
        std::vector<MsgRecord> got = takeAll(3);
        if (got.size() != size_t(statLines) || got[0].text != "Statistics of last 7 days:") {
            std::fprintf(stderr, "request %d: %zu answer records\n", i, got.size());
            std::exit(1);
        }
    }
    p.sendKeys("quit\r");
    p.waitExit(5000);
    std::sort(times.begin(), times.end());
    std::printf("idle reply latency over %d requests: median %.1f ms, worst %.1f ms "
                "(goal: median within nodemsgPollMs %d + 50 ms)\n",
                samples, times[times.size() / 2], times.back(), cfg.nodemsgPollMs);
    return times[times.size() / 2] <= cfg.nodemsgPollMs + 50.0;
}

} // namespace

int main(int argc, char** argv) {
    bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    findTestBinaries();
    bool burstOk = benchBurst();
    bool latencyOk = benchIdleLatency(quick ? 10 : 50);
    return burstOk && latencyOk ? 0 : 1;
}
