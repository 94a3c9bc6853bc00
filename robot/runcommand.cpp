/*
 * Turns the program's arguments into a mode and acts on it: help, version, a usage error, the
 * robot itself through robotMain, or one console command run in this process. A command run draws
 * its console on a grid, and runoutput passes the rows to standard output. The setup order
 * matters: services and output hooks go in before the configuration loads, while the board paths,
 * the running robot's figures and the refusal checks need cfg filled. A command that --run refuses
 * is caught before the dispatcher sees it, with the reason on standard error.
 */
#include "robot/runcommand.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/infobar.h"
#include "common/options.h"
#include "common/programexit.h"
#include "common/version.h"
#include "platform/cp437.h"
#include "platform/termglyphs.h"
#include "platform/tty.h"
#include "robot/boardstatus.h"
#include "robot/dispatcher.h"
#include "robot/layout.h"
#include "robot/nodestatus.h"
#include "robot/reports.h"
#include "robot/robot.h"
#include "robot/runoutput.h"
#include "robot/runstatus.h"
#include "robot/services.h"
#include "robot/state.h"

namespace {

// Wide enough that no line of a report wraps, as it would in the 80 columns of the
// console: scripts read whole lines.
constexpr int gridCols = 300, gridRows = 25;

// A run that ends on a fatal error: what the console showed, then on standard
// error the messages that said why (the log lines and anything printed directly).
void failureExit() {
    // Flushed first, so that on a shared terminal the console's rows come before the messages that
    // explain the failure.
    runOutputFlushConsole();
    runOutputFailure(stderr);
    consoleForgetLastLogLines();  // printed above, in full
}

// The way out of a run (ExitProgram): it holds no terminal, and what it showed goes
// to its output as failureExit says.
bool endRun() {
    failureExit();
    return true;
}

// A word turned down whatever its arguments. It is compared exactly with the word parseCommand
// returns, so an entry must be spelled the way that function gives it.
struct Refusal {
    const char* word;
    const char* why;
};
constexpr const char* needsConsole = "it needs the interactive console";
constexpr const char* changesRobot = "it changes the running robot's state";
const Refusal refusals[] = {
    {"QUIT", needsConsole},    {"SHELL", needsConsole}, {"CLS", needsConsole},
    {"MOVEBAR", needsConsole}, {"AVA", changesRobot},   {"OFF", changesRobot},
    {"ON", changesRobot},      {"DELL", changesRobot},  {"SPY", changesRobot},
};

// The running robot's figures stand in for this process's own: its start, its
// SysOp-available flag and its nick, as its console would show them.
void takeRunningRobotsFigures() {
    // Needs cfg loaded, since the robot is matched by cfg.robotNode. Only this process's memory
    // changes.
    const RunningRobot robot = findRunningRobot();
    switch (robot.presence) {
    case RobotPresence::Running:
        setRobotStartMillis(robot.status.startMillis);
        sysopAvailable = robot.status.sysopAvailable;
        if (!robot.status.nick.empty())
            cfg.robotNick = robot.status.nick;
        setRobotUptimeSource(RobotUptime::Measured);
        break;
    // The node's lock is held but no matching figures could be read, so the start, flag and nick
    // stay this process's own.
    case RobotPresence::NotKnown: setRobotUptimeSource(RobotUptime::NotKnown); break;
    default: setRobotUptimeSource(RobotUptime::NotRunning); break;
    }
}

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string refusal(const std::string& line, const char* why) {
    return "ambro: \"" + line + "\" is not run with --run: " + why + ".";
}

}  // namespace

RobotArgs parseRobotArgs(const std::vector<std::string>& args) {
    RobotArgs r;
    // Returns a copy of r with whatever was parsed before the problem, so a caller must look at
    // mode before the other fields.
    auto bad = [&r](const std::string& problem) {
        r.mode = RobotArgs::Mode::Bad;
        r.problem = problem;
        return r;
    };
    // True marks an option that takes a value. Each name here needs its own branch in the loop
    // below: one without would fall to the last branch and be read as a colour.
    static const std::vector<OptionSpec> specs = {
        {"--help", false}, {"-h", false},     {"--version", false}, {"-V", false},
        {"--run", true},   {"--color", true}, {"--colour", true},   {"--journal", false},
    };
    const ParsedOptions p = parseOptions(args, specs);
    if (!p.unknown.empty())
        return bad("unknown option " + p.unknown);
    // The parser's wording is matched in full; should it change there, its own text is shown
    // instead.
    if (!p.problem.empty())
        return bad(p.problem == "option \"--run\" needs a value" ? "option --run needs a command"
                                                                 : p.problem);
    if (!p.operands.empty())
        return bad("unexpected argument \"" + p.operands[0] + "\" (the robot takes no arguments)");
    bool run = false, help = false, version = false;
    for (const ParsedOption& o : p.options) {
        if (o.name == "--help" || o.name == "-h") {
            help = true;
        } else if (o.name == "--version" || o.name == "-V") {
            version = true;
        } else if (o.name == "--run") {
            r.command = o.value;
            run = true;
        } else if (o.name == "--journal") {
            r.journal = true;
        } else {
            const std::string& when = o.value;
            if (when == "auto")
                r.colour = ColourChoice::Auto;
            else if (when == "always")
                r.colour = ColourChoice::Always;
            else if (when == "never")
                r.colour = ColourChoice::Never;
            else
                return bad("--color takes auto, always or never, not \"" + when + "\"");
        }
    }
    // An empty value and one of spaces alone both count as no command.
    if (run && r.command.find_first_not_of(' ') == std::string::npos)
        return bad("option --run needs a command");
    if (run && r.journal)
        return bad("--journal is for the robot; --run writes its log lines to the log file only");
    // Help outranks version, and version outranks run, so --run me --help only prints the help.
    // The checks above come first: a blank --run with --help is still bad usage.
    r.mode = help      ? RobotArgs::Mode::Help
             : version ? RobotArgs::Mode::Version
             : run     ? RobotArgs::Mode::Run
                       : RobotArgs::Mode::Robot;
    return r;
}

std::string robotUsageText() {
    return "Usage: ambro [--journal]\n"
           "       ambro --run \"COMMAND\" [--color=auto|always|never]\n"
           "       ambro --help | --version\n"
           "\n"
           "Without options, runs the robot on the BBBS node configured in kxcfg3.000 in\n"
           "the current directory, with the SysOp's console on this terminal.\n"
           "\n"
           "  --run \"COMMAND\"  run one console command (such as \"ustat\", \"me\", \"lc\",\n"
           "                   \"who\") against the board configured in the current\n"
           "                   directory, print what the console would show, and exit;\n"
           "                   no thread starts and the robot's node record, notices and\n"
           "                   files are left alone, so it may run beside the robot;\n"
           "                   \"status\" (or \"status --json\") tells whether a robot\n"
           "                   runs on the node and its figures\n"
           "  --color=WHEN     colours of --run's output: auto (when standard output is a\n"
           "                   terminal and NO_COLOR is not set), always or never\n"
           "  --journal        also send every log line to systemd's journal (as when\n"
           "                   standard error is the journal's stream, JOURNAL_STREAM)\n"
           "  --help           show this help and exit\n"
           "  --version        show the version and exit\n"
           "\n"
           "Exit status: 0 when the robot ended normally or the command did its job; 1\n"
           "after a fatal error or when another robot runs on the node; 2 for bad usage\n"
           "(an unknown option, or a command that is unknown or refused); 3 when the\n"
           "command ran and answered that it could not (no such user, a file missing), or\n"
           "when \"status\" finds no robot running.\n";
}

// The terminal test and NO_COLOR come in as arguments, so the answer depends on nothing else. An
// explicit choice outranks both: always into a pipe with NO_COLOR=1 still gives colours.
bool colourWanted(ColourChoice choice, bool toTerminal, const char* noColor) {
    switch (choice) {
    case ColourChoice::Always: return true;
    case ColourChoice::Never: return false;
    default: return toTerminal && (noColor == nullptr || noColor[0] == '\0');
    }
}

std::string refusedUnderRun(const std::string& line) {
    ParsedCommand p = parseCommand(line);
    for (const Refusal& r : refusals)
        if (p.word == r.word)
            return refusal(line, r.why);
    // A sign followed by digits alone, such as -12 or +3, is refused; a bare - or +x is left to
    // the dispatcher.
    if ((p.word.size() > 1 && (p.word[0] == '-' || p.word[0] == '+')) &&
        allDigits(p.word.substr(1)))
        return refusal(line, changesRobot);
    if (p.word == "LC" && UpperCase(p.args) == "RESET")
        return refusal(line, changesRobot);
    // These would ask at the console for what the line leaves out.
    if (p.word == "USER" && p.args.empty())
        return refusal(line, "USER without a name asks for one at the console");
    if (p.word == "RELEASE" && p.args.empty())
        return refusal(line, "RELEASE needs the name of a file in the virus directory");
    // rfind from position 0 is a starts-with test. With no arguments, >5 is refused while a bare >
    // passes.
    if (p.word.rfind(">", 0) == 0 && p.args.empty() && p.word.size() > 1)
        return refusal(line, "a nodemessage without its text asks for it at the console");
    return std::string();
}

std::string answersNoOneUnderRun(const std::string& line) {
    ParsedCommand p = parseCommand(line);
    if (p.word != "ME" && p.word != "HORO")
        return std::string();
    // The console asks as the robot's own node: with the robot off line, no one
    // is logged on there, and the report would print nothing at all.
    if (nodeCallerName(cfg.robotNode) != "none")
        return std::string();
    return "ambro: \"" + line + "\" reports on the caller of the robot's node " +
           IntToText(cfg.robotNode) + ", and no one is logged on there (the robot is not running).";
}

int runConsoleCommand(const std::string& command, bool colour) {
    // Chosen before any output: rows are converted to the locale's encoding, and a straight
    // listing asks whether that is UTF-8.
    ttyChooseLocale();
    // Grid and layout get the same size, because a listing is written straight out only when the
    // console window is as wide as the grid.
    screenInit(gridCols, gridRows);
    consoleSetLayout(batchLayout(gridCols, gridRows));
    consoleSetPaging(false);
    // In place before the configuration can fail fatally, so that ExitProgram ends the run through
    // endRun.
    assembleRunCommand();
    // The scroll hook is set this early so that console rows pushed off the grid during setup are
    // still printed.
    runOutputStart(stdout, colour);
    if (!loadRobotConfig())
        return runExitUsage;  // a bad KX_CLOCK or KX_LOOK_PAUSE_MS, said on standard error
    consoleSetLogFile(cfg.logFile);
    resetRobotState();
    setBoardPaths();
    takeRunningRobotsFigures();
    // The reports of the last days (STAT, REC, the day labels) read the statistics
    // the robot keeps in memory from BBBS's file: read once, as the robot's start does.
    if (std::optional<StatRecord> stats = readStatFile(boardPaths().statFile()))
        setCurrentStats(std::make_shared<const StatRecord>(*stats));
    {
        // The block frees the screen lock before the command runs, as the output functions take it
        // themselves.
        ScreenLock lk(screenMutex());
        selectConsoleWindow();
        screenGotoXY(1, 1);
    }
    // The status command is answered here, ahead of the refusal checks and the dispatcher, and
    // gets only its arguments, such as --json.
    if (isStatusCommand(command))
        return runStatusCommand(parseCommand(command).args);
    std::string refused = refusedUnderRun(command);
    if (!refused.empty()) {
        std::fprintf(stderr, "%s\n", refused.c_str());
        return runExitUsage;
    }
    std::string unanswered = answersNoOneUnderRun(command);
    if (!unanswered.empty()) {
        std::fprintf(stderr, "%s\n", unanswered.c_str());
        return runExitCouldNot;
    }
    const bool known = localCommandKnown(command);
    // The message is one byte holding the node number, then the command in CP437; on node 5, "who"
    // becomes byte 5 and three letters. An unknown command is dispatched too, so whatever the
    // console shows for it is printed ahead of the error line below.
    const Answer answer =
        dispatchMessage(std::string(1, static_cast<char>(cfg.robotNode)) + utf8ToCp437(command));
    // Flushed while the output is still set up, and before standard error is written, so the rows
    // come first.
    runOutputFlushConsole();
    runOutputStop();
    if (!known) {
        std::fprintf(stderr, "ambro: unknown command \"%s\".\n", command.c_str());
        return runExitUsage;
    }
    return answer == Answer::CouldNot ? runExitCouldNot : 0;
}

void assembleRunCommand() {
    // As the robot's, but for the way out: a run has no terminal to give back.
    RobotServices s = robotProgramServices();
    s.program.giveTerminalBack = endRun;
    robotServicesInstall(s);
}

int robotCommandLine(int argc, char** argv) {
    RobotArgs a = parseRobotArgs(std::vector<std::string>(argv + 1, argv + argc));
    switch (a.mode) {
    case RobotArgs::Mode::Help: std::fputs(robotUsageText().c_str(), stdout); return 0;
    case RobotArgs::Mode::Version:
        std::fputs(programVersionText("ambro").c_str(), stdout);
        return 0;
    case RobotArgs::Mode::Bad:
        std::fprintf(stderr, "ambro: %s\nTry \"ambro --help\".\n", a.problem.c_str());
        return 2;
    case RobotArgs::Mode::Run:
        return runConsoleCommand(
            a.command, colourWanted(a.colour, isatty(STDOUT_FILENO) == 1, std::getenv("NO_COLOR")));
    // Only the robot takes the journal flag; parseRobotArgs has refused it together with --run.
    default: return robotMain(a.journal);
    }
}
