/*
 * Takes one snapshot of the robot and the callers on line, and prints it as text or as JSON.
 * gatherBoardStatus does the looking; the two writers work from the struct it returns, so both
 * forms tell the same story for the same snapshot. Figures may be used only when figuresKnown is
 * set, and each writer tests that before it shows them. The command checks its words first, then
 * gathers, writes and returns an exit code.
 */
#include "robot/boardstatus.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "common/config.h"
#include "common/convert.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "robot/dispatcher.h"
#include "robot/nodestatus.h"

namespace {

using nlohmann::json;

// Every BBBS text is code page 437 bytes; JSON wants UTF-8, and the library refuses
// to write anything else.
std::string utf8(const std::string& cp437) { return cp437ToUtf8(cp437); }

// A text of the file, or null for none.
json textOrNull(const std::string& cp437) {
    // An empty text means there is nothing to tell, and null lets a monitor see that without
    // comparing strings.
    return cp437.empty() ? json(nullptr) : json(utf8(cp437));
}

// The hold stays in scope for the whole loop, until the list is complete.
std::vector<OnlineCaller> callersOnLine() {
    std::vector<OnlineCaller> callers;
    NodeFileHold hold;
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++) {
        // The robot's own node is not a caller, so it is left out even while the robot is on line.
        if (k == cfg.robotNode)
            continue;
        const std::string name = nodeCallerName(k);
        // The name "none", in lower case, marks a node without a caller.
        if (name != "none")
            callers.push_back({k, name, nodeNick(k)});
    }
    return callers;
}

}  // namespace

BoardStatus gatherBoardStatus() {
    BoardStatus s;
    s.node = cfg.robotNode;
    s.today = statusClockText(clockNow()).substr(0, 10);  // the date part
    const RunningRobot robot = findRunningRobot();
    // Any presence but NotRunning counts as running, yet only Running brings figures. In the state
    // between, the pid comes from the lock and the figures keep their defaults.
    s.running = robot.presence != RobotPresence::NotRunning;
    s.figuresKnown = robot.presence == RobotPresence::Running;
    s.pid = s.figuresKnown ? robot.status.pid : robot.lockPid;
    if (s.figuresKnown)
        s.figures = robot.status;
    s.callers = callersOnLine();
    return s;
}

// The counter belongs to the day stored with it. If the robot last counted on 2027-01-02 and today
// is 2027-01-03, the old count is still in the status file, and the answer is 0.
long requestsToday(const BoardStatus& s) {
    return s.figures.requestsDay == s.today ? s.figures.requestsToday : 0;
}

std::string boardStatusJson(const BoardStatus& s) {
    json j;
    // The library's json type keeps its members sorted by name, so the order of these assignments
    // does not show in the output. Every member is written in every state, with null for what is
    // not known, so a reader need not test for missing names.
    j["version"] = boardStatusVersion;
    j["running"] = s.running;
    j["figures_known"] = s.figuresKnown;
    j["node"] = s.node;
    j["pid"] = s.pid > 0 ? json(s.pid) : json(nullptr);
    // Started as an array so that no callers gives [] and not null.
    json callers = json::array();
    for (const OnlineCaller& c : s.callers)
        callers.push_back({{"node", c.node}, {"name", utf8(c.name)}, {"nick", utf8(c.nick)}});
    j["callers_online"] = callers;
    const RunStatus& f = s.figures;
    const bool known = s.figuresKnown;
    j["nick"] = known ? textOrNull(f.nick) : json(nullptr);
    j["started"] = known ? textOrNull(f.started) : json(nullptr);
    j["sysop_available"] = known ? json(f.sysopAvailable) : json(nullptr);
    j["requests_today"] = known ? json(requestsToday(s)) : json(nullptr);
    j["last_request"] = known ? textOrNull(f.lastRequest) : json(nullptr);
    // A scan without a file name has not happened, so the whole member becomes null instead of an
    // object of nulls.
    if (known && !f.lastScan.empty())
        j["last_scan"] = {{"file", utf8(f.lastScan)},
                          {"time", textOrNull(f.lastScanTime)},
                          {"verdict", textOrNull(f.lastScanVerdict)},
                          {"description", textOrNull(f.lastScanDescription)}};
    else
        j["last_scan"] = nullptr;
    j["log_lines_lost"] = known ? json(f.lostLogLines) : json(nullptr);
    j["faults_logged"] = known ? json(f.faultsLogged) : json(nullptr);
    // Whatever bytes slipped through still make a document: replaced, never thrown.
    return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string boardStatusText(const BoardStatus& s) {
    std::string t;
    const std::string node = "node " + IntToText(s.node);
    const RunStatus& f = s.figures;
    if (!s.running) {
        t += "Robot: not running on " + node + ".\n";
    } else if (!s.figuresKnown) {
        // The lock is held but the figures are not the holder's, so only the pid is given, and
        // that only when it is above 0.
        t += "Robot: running on " + node +
             (s.pid > 0 ? " (pid " + std::to_string(s.pid) + ")" : "") +
             "; its figures are not known (no status file of its own here).\n";
    } else {
        t += "Robot: running on " + node + " (pid " + std::to_string(s.pid) + ") as " +
             utf8(f.nick) + ", since " + f.started + ".\n";
        t += std::string("SysOp: ") + (f.sysopAvailable ? "available" : "not available") + ".\n";
    }
    t += "Callers online: " + std::to_string(s.callers.size()) + (s.callers.empty() ? "." : ":") +
         "\n";
    for (const OnlineCaller& c : s.callers)
        t += "  node " + IntToText(c.node) + "  " + utf8(c.name) +
             (c.nick.empty() ? "" : " (" + utf8(c.nick) + ")") + "\n";
    // Callers do not depend on the robot and are listed before this point; everything below comes
    // from its figures. A robot that is not running also ends here, as its figures are never
    // known.
    if (!s.figuresKnown)
        return t;
    t += "Requests answered today: " + std::to_string(requestsToday(s)) +
         (f.lastRequest.empty() ? "; none since the start" : "; the last at " + f.lastRequest) +
         ".\n";
    if (f.lastScan.empty())
        t += "Last upload scan: none since the start.\n";
    else
        t += "Last upload scan: \"" + utf8(f.lastScan) + "\" at " + f.lastScanTime + ": " +
             f.lastScanVerdict +
             (f.lastScanDescription.empty() ? "" : " (" + utf8(f.lastScanDescription) + ")") +
             ".\n";
    t += "Log lines lost: " + std::to_string(f.lostLogLines) + ".\n";
    t += "Faults logged: " + std::to_string(f.faultsLogged) + ".\n";
    return t;
}

// Only the first word counts, so "status" with wrong words after it still comes to
// runStatusCommand, which refuses it with exit code 2.
bool isStatusCommand(const std::string& line) { return parseCommand(line).word == "STATUS"; }

int runStatusCommand(const std::string& args) {
    const ParsedCommand p = parseCommand(args);
    const std::string words = p.word;
    // Refused before anything is gathered, so standard output stays empty for a monitor that reads
    // it. A second word after --json is refused as well.
    if ((!words.empty() && words != "--JSON") || !p.args.empty()) {
        std::fprintf(stderr, "ambro: status takes --json or nothing, not \"%s\".\n", args.c_str());
        return 2;
    }
    const BoardStatus s = gatherBoardStatus();
    const std::string out = words.empty() ? boardStatusText(s) : boardStatusJson(s);
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    // The report has been printed in either case; 3 tells a script that no robot runs. A held lock
    // is enough for 0, even with unknown figures.
    return s.running ? 0 : 3;
}
