// The user-file reports and the last-callers bulletin at a large board's size.
//
//   bench_users [--records N]
//
// Makes a board with bbsim, then a user file of N generated records (default
// 1,000,000: 273 MB) and:
//  - times `ambro --run ustat` as a whole process against `cat FILE > /dev/null`,
//    best of five each, taking turns, on a warm page cache;
//  - times ME in-process over the same file (the robot's library, answers
//    discarded), best of three;
//  - times GenerateBulletin over 1,000 entries of ambrolc.dat with the default
//    template, median of 11.
// Exit code 1 when a goal is missed: USTAT at most 1.2 times cat's time, ME at most
// twice, the bulletin under 50 ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bbbs/user.h"
#include "common/config.h"
#include "common/console.h"
#include "common/datafile.h"
#include "common/startdir.h"
#include "platform/screen.h"
#include "robot/fatalstop.h"
#include "robot/lastcallers.h"
#include "robot/layout.h"
#include "common/lcentry.h"
#include "robot/nodemsg.h"
#include "robot/robot.h"
#include "robot/state.h"
#include "robot/userreports.h"
#include "support/e2e.h"
#include "support/services.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

template <typename F> double bestOf(int runs, F f) {
    double best = 1e9;
    for (int i = 0; i < runs; i++) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, seconds(t0, Clock::now()));
    }
    return best;
}

// Users with names and counters that differ from record to record, so that the
// leaders change hands now and then as a real file's do; the last is the caller.
void makeUserFile(const std::string& path, long records) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(2);
    }
    std::string batch;
    uint32_t x = 12345;
    for (long i = 0; i < records; i++) {
        x = x * 1103515245u + 12345u;
        UserRecord r;
        r.name = i == records - 1 ? "BENCH CALLER" : "USER NUMBER " + std::to_string(i);
        r.birthDate = "24.12.75";
        r.timeLimit = int16_t(i % 4 == 0 ? 0 : 60);
        r.timesOn = int32_t(x % 5000);
        r.msgLeft = int32_t((x >> 3) % 20000);
        r.filesUp = int32_t((x >> 5) % 3000);
        r.filesDown = int32_t((x >> 7) % 9000);
        r.kbUp = int32_t((x >> 2) % 900000);
        r.kbDown = int32_t((x >> 4) % 1900000);
        batch += recordBytes(r, encodeUserRecord);
        if (batch.size() > (8u << 20) || i == records - 1) {
            if (std::fwrite(batch.data(), 1, batch.size(), f) != batch.size()) {
                std::perror(path.c_str());
                std::exit(2);
            }
            batch.clear();
        }
    }
    std::fclose(f);
}

void makeEntries(const std::string& path, int count) {
    std::string bytes;
    for (int i = 0; i < count; i++) {
        LcEntry e;
        e.node = 1 + i % 4;
        e.name = "Caller Number " + std::to_string(i);
        e.login = 915000000 + i * 300;
        e.logout = i % 10 == 0 ? 0 : e.login + 240;
        e.calls = i % 7;
        bytes += recordBytes(e, encodeLcEntry);
    }
    writeBytes(path, bytes);
}

bool check(const char* what, double value, double goal, const char* unit) {
    bool ok = value <= goal;
    std::printf("  %-44s %9.3f %s   goal <= %.3f %s  %s\n", what, value, unit, goal, unit,
                ok ? "ok" : "MISSED");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    long records = 1000000;
    for (int i = 1; i < argc; i++)
        if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc)
            records = std::atol(argv[++i]);
    findTestBinaries();
    Board board;
    const std::string users = board.path("stat/bbbsuser.dat");
    std::printf("Making %ld user records (%.0f MB)...\n", records, records * 273.0 / 1e6);
    makeUserFile(users, records);

    const std::string cat = "cat '" + users + "' > /dev/null";
    const std::string ustat =
        "cd '" + board.dir.path() + "' && " + testBinary("ambro") + " --run ustat > /dev/null";
    runCommand(cat);  // warms the page cache
    std::string shown;
    runCommand(ustat.substr(0, ustat.rfind(" > /dev/null")), &shown);
    if (shown.find("Most messages left by USER NUMBER ") == std::string::npos)
        e2eFailure("USTAT did not answer: " + shown);
    // cat and USTAT take turns, so that other work on the machine slows both alike.
    double catTime = 1e9, ustatTime = 1e9;
    for (int k = 0; k < 5; k++) {
        catTime = std::min(catTime, bestOf(1, [&] { runCommand(cat); }));
        ustatTime = std::min(ustatTime, bestOf(1, [&] {
                                 if (runCommand(ustat) != 0)
                                     e2eFailure("failed: " + ustat);
                             }));
    }

    // ME in-process, for the caller in the file's last record.
    board.bbsim("login 2 \"Bench Caller\" --nick Bench");
    setStartDirectory(board.dir.path());
    screenInit(80, 25);
    consoleSetLayout(startLayout(80, 25));
    changeProgramServices([&](ProgramServices& s_) { s_.fatalStop = fatalStop; });
    if (!loadRobotConfig())
        return 2;
    consoleSetLogFile("NUL");
    resetRobotState();
    setBoardPaths();
    int answers = 0;
    setSendHook([&](int, const std::string&) { answers++; });
    double meTime = bestOf(3, [&] { reportMe(2); });
    if (answers < 11)
        e2eFailure("ME sent " + std::to_string(answers) + " lines");

    makeEntries(board.path("ambrolc.dat"), 1000);
    std::vector<double> bulletinTimes;
    for (int i = 0; i < 11; i++) {
        auto t0 = Clock::now();
        GenerateBulletin();
        bulletinTimes.push_back(seconds(t0, Clock::now()));
    }
    std::sort(bulletinTimes.begin(), bulletinTimes.end());
    setSendHook({});

    std::printf("User file of %ld records; cat %.3f s\n", records, catTime);
    bool ok = check("ambro --run ustat (best of 5), times cat", ustatTime / catTime, 1.2, "x  ");
    std::printf("    ustat %.3f s\n", ustatTime);
    ok = check("ME in-process (best of 3), times cat", meTime / catTime, 2.0, "x  ") && ok;
    std::printf("    me %.3f s\n", meTime);
    ok = check("GenerateBulletin, 1,000 entries (median of 11)", bulletinTimes[5] * 1000, 50,
               "ms") &&
         ok;
    return ok ? 0 : 1;
}
