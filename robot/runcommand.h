// The robot's command line: no arguments starts the robot; `--run "COMMAND"` runs
// one console command against the board configured in the current directory and
// prints what the console would show; `--help` and `--version`.
//
// A run starts no thread, never writes the robot's node record, sends no notice,
// leaves the robot's nodemessage file, melody.kx and external.kx alone, and writes
// no log separator or start line: it can run from cron beside the robot itself.
#pragma once

#include <string>
#include <vector>

#include "robot/runoutput.h"

enum class ColourChoice { Auto, Always, Never };

struct RobotArgs {
    enum class Mode { Robot, Run, Help, Version, Bad };
    Mode mode = Mode::Robot;
    std::string command;  // Run
    ColourChoice colour = ColourChoice::Auto;
    bool journal = false;  // Robot: its log copied to the journal (--journal)
    std::string problem;   // Bad: what was wrong, for standard error
};

// The arguments after the program name.
RobotArgs parseRobotArgs(const std::vector<std::string>& args);
std::string robotUsageText();

// Colours on standard output: always, never, or (auto) when it is a terminal and
// NO_COLOR is unset or empty.
bool colourWanted(ColourChoice choice, bool toTerminal, const char* noColor);

// Where ambro --run is put together: the robot's services with the run's way out.
// Before the configuration loads; the output (runoutput.h) starts after it.
void assembleRunCommand();

// Why a console line cannot run under --run (it needs the interactive console or
// changes the running robot's state); empty when it can.
std::string refusedUnderRun(const std::string& line);

// Why a report on the console's own caller (ME, HORO) has no one to report on
// while the robot is not on line on its node; empty otherwise.
std::string answersNoOneUnderRun(const std::string& line);

// The exit codes of --run besides 0 (done) and 1 (a fatal error): bad usage (an
// unknown command, one --run does not run), and a command that ran and answered
// that it could not (no such user, a file missing), its answer printed as ever.
constexpr int runExitUsage = 2;
constexpr int runExitCouldNot = 3;

// Runs the command as the SysOp's console would; the process's exit code.
[[nodiscard]] int runConsoleCommand(const std::string& command, bool colour);

// The whole command line: the exit code for main.
[[nodiscard]] int robotCommandLine(int argc, char** argv);
