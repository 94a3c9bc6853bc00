// The end-to-end fault tests' board: the real robot on a bbsim board with Ann on
// node 3, her requests put into the robot's file as BBBS puts them there, and the
// robot's answers taken out of hers.
#pragma once

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/faults.h"

inline const std::string greeting = "Hello Ann! I'll serve you on node 4.";

// A board with a quick poll, the robot running on it and Ann on node 3, greeted.
struct RunningBoard : Board {
    PtyProgram robot;
    bool up = false;

    explicit RunningBoard(const std::function<void(Config&)>& change = {}) {
        configure(dir.path(), [&](Config& c) {
            c.nodemsgPollMs = 100;
            if (change)
                change(c);
        });
    }
    // Starts the robot in `at` (the board by default) and logs Ann in.
    bool start(const std::string& at = "") {
        if (!startRobot(robot, at.empty() ? dir.path() : at))
            return false;
        if (!simOk("login 3 'Ann Lee' --nick Ann"))
            return false;
        up = !repliesTo(3, {greeting}).empty();
        return up;
    }
    // Node `node`'s lines until one holds every text of `wanted` (or 10 s passed),
    // the robot's screen read meanwhile so that it never blocks on its terminal.
    std::vector<std::string> repliesTo(int node, const std::vector<std::string>& wanted) {
        std::vector<std::string> all;
        auto holdsAll = [&] {
            for (const std::string& w : wanted) {
                bool found = false;
                for (const std::string& line : all)
                    found = found || line.find(w) != std::string::npos;
                if (!found)
                    return false;
            }
            return true;
        };
        robot.waitFor(
            [&] {
            for (const std::string& t : takeReplies(node))
                all.push_back(t);
            return holdsAll();
            },
            10000);
        return holdsAll() ? all : std::vector<std::string>{};
    }
    // The texts of the records in node `node`'s file, taken out of it under its lock
    // as a caller's BBBS would take them.
    std::vector<std::string> takeReplies(int node) const {
        return takeTexts(path("node/bbbsmsg." + std::to_string(node)));
    }
    // What Ann asks, put into the robot's file as BBBS puts it there.
    void ask(const std::string& text) {
        EXPECT_TRUE(appendRecord(path("node/bbbsmsg.4"), 3, "Ann", text)) << text;
    }
    std::string log() const { return readBytes(path("kx.log")); }
    // The robot stops after `quit` with exit code 0.
    void quit() {
        robot.sendKeys("quit\r");
        EXPECT_EQ(robot.waitExit(10000), 0) << robot.screenText();
    }
};

// Files the robot writes in every run: its log, its node record, the nodemessage
// files, the last-callers files.
inline const std::vector<std::string> writtenInEveryRun = {
    "kx.log",           "node/bbbsnode", "node/bbbsmsg.3",    "node/bbbsmsg.4",
    "node/.kx-taken.4", "ambrolc.dat",   "ambrolc.frm",       "node/ambrolc.000",
    "text/bull42",      "melody.kx",     "node/ambro.4.lock", "ambro.status"};

inline size_t count(const std::vector<std::string>& lines, const std::string& text) {
    size_t n = 0;
    for (const std::string& l : lines)
        n += l.find(text) != std::string::npos;
    return n;
}

// A test name from a file's path: "node/bbbsmsg.3" gives "node_bbbsmsg_3".
inline std::string fileTestName(std::string path) {
    for (char& ch : path)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return path;
}

// "{board}" in a message stands for the board's directory.
inline std::string onBoard(const Board& board, std::string text) {
    const std::string mark = "{board}";
    if (size_t at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), board.dir.path());
    return text;
}

// The stop of a fatal fault: `text` (the log, or the screen before the log is
// open) holds the message and after it the termination.
inline void expectMessageThenStop(const std::string& text, const std::string& message) {
    const size_t at = text.find(message);
    EXPECT_NE(at, std::string::npos) << message << "\n" << text;
    EXPECT_NE(text.find("Kestrix/2: abnormal termination.", at), std::string::npos) << text;
}
// The robot stopped with exit code 1, its log saying why.
inline void expectStopped(RunningBoard& board, const std::string& message,
                          const std::string& logFile = "") {
    EXPECT_EQ(board.robot.waitExit(10000), 1) << board.robot.screenText();
    expectMessageThenStop(readBytes(logFile.empty() ? board.path("kx.log") : logFile), message);
}
// A file holds exactly what it held: sizes in the message, not the bytes.
inline void expectKept(const std::string& path, const std::string& before) {
    EXPECT_TRUE(readBytes(path) == before)
        << path << ": " << before.size() << " bytes before, " << readBytes(path).size() << " after";
}
