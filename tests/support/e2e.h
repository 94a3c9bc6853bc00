// The end-to-end tests' and the benchmarks' common ground: a board made by the real
// bbsim, the real robot started on a pseudo-terminal, bbsim's commands on the board
// and the robot's log file read back.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/config.h"
#include "support/fixture.h"
#include "support/pty.h"

// Says that a helper here failed: a test failure in the tests (the test goes on),
// a message and the end of the program in the benchmarks.
void e2eFailure(const std::string& what);

// Runs a shell command; its exit status as pclose gives it (0: it succeeded, -1: it
// did not run), what it wrote on its standard output in *out.
int runCommand(const std::string& cmd, std::string* out = nullptr);

// A fresh board made by `bbsim init` (with initArgs, such as "--nodes 9") in a
// temporary directory, removed at the end; its figures are testBoardSeed's unless
// initArgs name a seed.
struct Board {
    TempDir dir;

    explicit Board(const std::string& initArgs = "");
    std::string path(const std::string& name) const { return dir / name; }

    // Runs bbsim with the arguments and --board: its standard output and error, with
    // "<failed>" added on a non-zero exit.
    std::string bbsim(const std::string& args) const;
    // The same when only success matters: a failure is said through e2eFailure.
    bool simOk(const std::string& args) const;

    // Rewrites the kxcfg3.000 in directory `at` as the configuration program would:
    // read (from `from`'s when given), change, save.
    static void configure(const std::string& at, const std::function<void(Config&)>& change,
                          const std::string& from = "");
};

// Given as designated initializers; every member has a default, so that none must
// be named.
struct RobotOptions {
    std::string clock{};  // KX_CLOCK, the robot's start time; empty: the real time
    int cols = 80, rows = 25;
    std::string sound = "off";  // KX_SOUND
    // KX_LOOK_PAUSE_MS: the pause after a look that found records, short so that the
    // tests need not wait the robot's 2 s after every request; -1: the robot's own.
    int lookPauseMs = 100;
    std::vector<std::pair<std::string, std::string>> env{};  // more of the environment
    std::vector<std::string> unset{};                        // names removed from the environment
    bool waitForPrompt = true;  // up to 5 s for "Kestrix/2>" on the screen
};

// Starts ambro in workDir. False when it did not start (said through e2eFailure) or
// its prompt did not show in time.
bool startRobot(PtyProgram& p, const std::string& workDir, const RobotOptions& options = {});

// The lines of text that end in eol; an unended rest is left out.
std::vector<std::string> splitLines(const std::string& text, const std::string& eol);
// The lines of a log file; an unended last line is kept, marked "<no CRLF>".
std::vector<std::string> logLines(const std::string& path);
// The same without the date before each line.
std::vector<std::string> logTexts(const std::string& path);

bool endsWith(const std::string& s, const std::string& tail);

// A number the environment sets for a run (KX_SOAK_SECONDS and the like); fallback
// when the variable is unset or empty.
int envInt(const char* name, int fallback);

// Reads the program's output until its cursor stands at row, col.
bool waitForCursor(PtyProgram& p, int row, int col, int timeoutMs);

// One record of a node's nodemessage file, as `bbsim read --raw` prints it.
struct Reply {
    int node = 0;
    std::string sender;
    std::string text;  // the bytes, escapes undone
};
// Takes the node's records out of its file with `bbsim read N --raw`.
std::vector<Reply> readReplies(const Board& board, int node);
// Reads the node's records until `done` holds for all read so far, or 10 s passed.
std::vector<Reply> readRepliesUntil(const Board& board, int node,
                                    const std::function<bool(const std::vector<Reply>&)>& done);
std::vector<std::string> replyTexts(const std::vector<Reply>& replies);

// The robot's start-up in this process, as far as answering commands needs it, on a
// headless screen: configuration, paths, the statistics in memory, its node active.
void startRobotInProcess(const std::string& dir);

// A benchmark run by hand finds the programs in the build directory above its own.
void findTestBinaries();
