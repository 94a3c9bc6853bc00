/*
 * Connects the tests with the real programs. A Board is made and read through the bbsim tool, the
 * robot is started in a pseudo terminal or set up inside the test process, and helpers turn its
 * log and its replies into lists that a test can compare. Board's commands go through runCommand,
 * and trouble on the way is reported with e2eFailure. The in-process start and Board::configure
 * change state of the whole process, such as cfg and the start directory.
 */
#include "robot/layout.h"
#include "support/e2e.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "common/boardpaths.h"
#include "common/config.h"
#include "common/configload.h"
#include "common/console.h"
#include "common/datafile.h"
#include "common/infobar.h"
#include "common/startdir.h"
#include "platform/screen.h"
#include "robot/configload.h"
#include "robot/dispatcher.h"
#include "robot/fatalstop.h"
#include "robot/nodemsg.h"
#include "robot/nodemsgread.h"
#include "robot/nodestatus.h"
#include "robot/reports.h"
#include "robot/services.h"
#include "robot/state.h"
#include "support/eventually.h"

#ifdef KX_E2E_GTEST
#include <gtest/gtest.h>
#endif

// In a GoogleTest build this records the failure and returns, so callers still need a sensible way
// on; in a plain program it ends the process.
void e2eFailure(const std::string& what) {
#ifdef KX_E2E_GTEST
    ADD_FAILURE() << what;
#else
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
#endif
}

// Returns the wait status as pclose gives it, not the exit code: a program that exits with 1 gives
// 256 on Linux. Compare it with 0 only. Output is read even when `out` is null, so that the
// command does not block on a full pipe.
int runCommand(const std::string& cmd, std::string* out) {
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return -1;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        if (out)
            out->append(buf, n);
    return pclose(f);
}

Board::Board(const std::string& initArgs) {
    // The test seed is added only when the caller gave none, which keeps boards the same from run
    // to run.
    const bool seeded = initArgs.find("--seed") != std::string::npos;
    std::string cmd = testBinary("bbsim") + " init " + dir.path() +
                      (seeded ? "" : std::string(" --seed ") + testBoardSeed) +
                      (initArgs.empty() ? "" : " " + initArgs) + " >/dev/null";
    if (runCommand(cmd) != 0)
        e2eFailure("failed: " + cmd);
}

std::string Board::bbsim(const std::string& args) const {
    std::string out;
    int status =
        runCommand(testBinary("bbsim") + " " + args + " --board '" + dir.path() + "' 2>&1", &out);
    // The marker lets the output and the failure travel in one string; simOk and readReplies
    // search for it.
    return status == 0 ? out : out + "<failed>";
}

bool Board::simOk(const std::string& args) const {
    std::string out = bbsim(args);
    if (out.find("<failed>") == std::string::npos)
        return true;
    e2eFailure("bbsim " + args + ": " + out);
    return false;
}

// Loading goes by the start directory, so that is switched to `from`, or to `at` if `from` is
// empty, and put back at the end. The global cfg keeps the changed values. `at` must end with a
// slash, because the file name is simply appended.
void Board::configure(const std::string& at, const std::function<void(Config&)>& change,
                      const std::string& from) {
    const std::string saved = startDirectory();
    setStartDirectory(from.empty() ? at : from);
    LoadConfigForEditor();
    change(cfg);
    if (!SaveConfigTo(at + "kxcfg3.000"))
        e2eFailure("can't save " + at + "kxcfg3.000");
    setStartDirectory(saved);
}

bool startRobot(PtyProgram& p, const std::string& workDir, const RobotOptions& options) {
    PtyOptions o;
    o.argv = {testBinary("ambro")};
    o.workDir = workDir;
    o.cols = options.cols, o.rows = options.rows;
    o.env.push_back({"KX_SOUND", options.sound});
    if (!options.clock.empty())
        o.env.push_back({"KX_CLOCK", options.clock});
    // A negative pause means that the variable is not set at all, while 0 is passed on as a value.
    if (options.lookPauseMs >= 0)
        o.env.push_back({"KX_LOOK_PAUSE_MS", std::to_string(options.lookPauseMs)});
    o.env.insert(o.env.end(), options.env.begin(), options.env.end());
    o.unset = options.unset;
    std::string err;
    if (!p.start(o, &err)) {
        e2eFailure("can't start ambro: " + err);
        return false;
    }
    // True without the wait only says that the program was started; otherwise the prompt must show
    // within 5 seconds.
    return !options.waitForPrompt || p.waitForText("Kestrix/2>", 5000);
}

// Text after the last `eol` is left out: "a\r\nb" gives just "a". `eol` must not be empty, or the
// search would find the same place forever.
std::vector<std::string> splitLines(const std::string& text, const std::string& eol) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t end; (end = text.find(eol, pos)) != std::string::npos; pos = end + eol.size())
        out.push_back(text.substr(pos, end - pos));
    return out;
}

bool waitForCursor(PtyProgram& p, int row, int col, int timeoutMs) {
    return p.waitFor(
        [&] {
        int r, c;
        p.cursor(r, c);
        return r == row && c == col;
        },
        timeoutMs);
}

std::vector<std::string> logLines(const std::string& path) {
    const std::string bytes = readBytes(path);
    std::vector<std::string> lines = splitLines(bytes, "\r\n");
    // Adds up the ended lines with their two end bytes to find where an unfinished rest begins.
    // For "ab\r\ncd" that is 4 of 6 bytes, so "cd<no CRLF>" is added.
    size_t used = 0;
    for (const std::string& l : lines)
        used += l.size() + 2;
    // Shown rather than dropped, so that a comparison with the last line fails.
    if (used < bytes.size())
        lines.push_back(bytes.substr(used) + "<no CRLF>");
    return lines;
}

std::vector<std::string> logTexts(const std::string& path) {
    std::vector<std::string> out;
    // Cuts off the seven characters of "yymmdd "; a line no longer than that is kept whole.
    for (const std::string& l : logLines(path))
        out.push_back(l.size() > 7 ? l.substr(7) : l);
    return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The size is compared first, as the unsigned subtraction would wrap for a text shorter than
    // its tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    // An empty variable counts as not set, and text that is no number gives 0 from atoi.
    return v && *v ? std::atoi(v) : fallback;
}

namespace {

std::string unescaped(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // Two characters must follow the "\x", and they must be hex digits, or stoi throws.
        // "\x41b" becomes "Ab": the 3 added here and the loop's own step pass over all four
        // characters.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::vector<Reply> readReplies(const Board& board, int node) {
    std::vector<Reply> out;
    std::string text = board.bbsim("read " + std::to_string(node) + " --raw");
    if (text.find("<failed>") != std::string::npos)
        e2eFailure("bbsim read failed: " + text);
    size_t pos = 0;
    for (size_t end; (end = text.find('\n', pos)) != std::string::npos; pos = end + 1) {
        std::string line = text.substr(pos, end - pos);
        // The first two tabs split the record, so "3\tAnn\tHi" gives 3, "Ann" and "Hi"; a further
        // tab stays in the last field.
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t1 == std::string::npos || t2 == std::string::npos) {
            e2eFailure("not a record line: " + line);
            continue;
        }
        out.push_back({std::stoi(line.substr(0, t1)), unescaped(line.substr(t1 + 1, t2 - t1 - 1)),
                       unescaped(line.substr(t2 + 1))});
    }
    return out;
}

std::vector<Reply> readRepliesUntil(const Board& board, int node,
                                    const std::function<bool(const std::vector<Reply>&)>& done) {
    std::vector<Reply> all;
    (void)eventually(
        [&] {
        std::vector<Reply> more = readReplies(board, node);
        // The reads are added up, so this counts on each read giving only replies that were not
        // given before. After the time limit the caller gets what has come so far and has to check
        // it.
        all.insert(all.end(), more.begin(), more.end());
        return done(all);
        },
        10000, 50);
    return all;
}

std::vector<std::string> replyTexts(const std::vector<Reply>& replies) {
    std::vector<std::string> out;
    for (const Reply& r : replies)
        out.push_back(r.text);
    return out;
}

// The order matters: the services are installed before the first step that may stop the robot, the
// start directory is set before the configuration is loaded, and the log file and the mailbox path
// are taken from that configuration. The node status is set last, when all else has worked.
void startRobotInProcess(const std::string& dir) {
    // The robot's services, without its terminal, console input or stop check.
    RobotServices services;
    services.program.fatalStop = fatalStop;
    services.program.pagerStop = quitRequested;
    services.messages = dispatchMessage;
    robotServicesInstall(services);
    setStartDirectory(dir);
    LoadConfigOrStop();
    screenInit(80, 25);
    consoleSetLayout(startLayout(80, 25));
    consoleSetLogFile(cfg.logFile);
    if (!OpenLogAtStart()) {
        std::fprintf(stderr, "cannot open the log %s\n", cfg.logFile.c_str());
        std::exit(1);
    }
    resetRobotState();
    ownNodemsgPath = boardPaths().mailbox(cfg.robotNode);
    if (!CreateDataFile(ownNodemsgPath))
        fatalStop();
    uptimeText(true);
    if (!DrawScreenFrame())
        fatalStop();
    setRobotNodeStatus(1);
}

void findTestBinaries() {
    if (std::getenv("KX_TEST_BIN"))
        return;
    char self[4096];
    // readlink writes no ending zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
    dir = dir.substr(0, dir.rfind('/'));  // .../bench
    // Takes the parent of the program's directory: "/b/bench/x" gives "/b". A value that is
    // already set was kept above.
    setenv("KX_TEST_BIN", dir.substr(0, dir.rfind('/')).c_str(), 1);
}
