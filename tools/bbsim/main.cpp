#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "common/options.h"
#include "common/services.h"
#include "common/version.h"
#include "platform/clock.h"
#include "tools/bbsim/bbsim.h"

namespace {

// Declared ahead because the table below names it, while its body needs the table through
// printUsage.
int cmdHelp(const Args& args);

// The sub-commands; each module of bbsim adds its own lines here.
const SimCommand commands[] = {
    {"init",
     "init DIR [--nodes N] [--seed N] [--force]  make a complete demo board in DIR (a\n"
     "                            seed fixes the week's statistics); refuses a directory\n"
     "                            that holds a board's files unless --force",
     cmdInit},
    {"login", "login NODE \"NAME\" --nick NICK [--speed BPS]  a caller logs in", cmdLogin},
    {"logout",
     "logout NODE [--left N] [--read N] [--up N] [--down N]  the node's caller logs out,\n"
     "                            counting what the call did in bbbsuser.dat",
     cmdLogout},
    {"say", "say NODE TEXT...            the node's caller sends the robot TEXT", cmdSay},
    {"read", "read NODE [--raw]           print and empty the node's nodemessages", cmdRead},
    {"who", "who                         the node status file as a table", cmdWho},
    {"stop", "stop --from NODE            ask the robot to stop", cmdStop},
    {"click", "click --from NODE           toggle the robot's console link", cmdClick},
    {"raw", "raw NODE --hex HEX... [--name SENDER] [--to NODE]  send any text", cmdRaw},
    {"upload", "upload NODE FILE [--desc TEXT]  the node's caller uploads FILE", cmdUpload},
    {"samples",
     "samples DIR                 write sample uploads (some hold the antivirus test file) into DIR",
     cmdSamples},
    {"play", "play [DIR] [--seconds N] [--seed N] [--beat-ms MS]  simulated callers come and go",
     cmdPlay},
    {"help", "help                        this list", cmdHelp},
};

void printUsage(std::FILE* to) {
    std::fputs("Usage: bbsim COMMAND [ARGS] [--board DIR]\n"
               "       bbsim --help | --version\n"
               "A stand-in for BBBS: makes a board's files and plays its callers.\n"
               "\n"
               "Commands:\n",
               to);
    for (const SimCommand& c : commands)
        std::fprintf(to, "  %s\n", c.usage);
    std::fputs("\n"
               "Options:\n"
               "  --board DIR  the board a command works on (default: $BBSIM_BOARD, else\n"
               "               the current directory)\n"
               "  --help       show this help and exit\n"
               "  --version    show the version and exit\n"
               "\n"
               "Exit status: 0 when the command did its work, 1 when it failed, 2 for bad\n"
               "usage.\n",
               to);
}

int cmdHelp(const Args&) {
    printUsage(stdout);
    return 0;
}

// What a bad command line gets: the problem, and where to look, on standard error.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "bbsim: %s\nTry \"bbsim --help\" for more information.\n",
                 problem.c_str());
    return 2;
}

// The options a command takes are those its usage line names, and --board; an
// option it does not take would otherwise be dropped, its value taken for an argument.
std::vector<OptionSpec> optionsOf(const SimCommand& c) {
    static const std::vector<std::string> flags = {"--raw", "--force", "--help"};
    std::vector<std::string> names = {"--board", "--help"};
    const std::string usage = c.usage;
    for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < usage.size() &&
               (std::isalnum(static_cast<unsigned char>(usage[end])) || usage[end] == '-'))
            end++;
        names.push_back(usage.substr(at, end - at));
    }
    std::vector<OptionSpec> specs;
    for (const std::string& n : names)
        specs.push_back({n, std::find(flags.begin(), flags.end(), n) == flags.end()});
    return specs;
}

int runCommand(const SimCommand& c, const Args& args) {
    const ParsedOptions p = parseOptions(args, optionsOf(c), true);
    if (!p.problem.empty())
        return usageError(p.problem + " for \"" + c.name + "\"");
    // The command reads its options as "--name value" words, and after "--" only
    // its operands, whatever they begin with.
    Args canonical;
    for (const ParsedOption& o : p.options) {
        if (o.name == "--help")
            return cmdHelp({});
        canonical.push_back(o.name);
        if (o.name != "--raw" && o.name != "--force")
            canonical.push_back(o.value);
    }
    canonical.push_back("--");
    canonical.insert(canonical.end(), p.operands.begin(), p.operands.end());
    return c.run(canonical);
}

// Where bbsim is put together. It needs nothing from above the lower layers: a
// failed data file is reported and its command fails (no fatal stop), a locked
// file is waited for until it is free (no stop check), and it holds no terminal.
void assembleBbsim() { programServicesInstall(ProgramServices{}); }

}  // namespace

int main(int argc, char** argv) {
    assembleBbsim();
    // "--" before the command only says that no option of bbsim's own follows.
    const int at = argc >= 2 && std::string(argv[1]) == "--" ? 2 : 1;
    if (argc <= at)
        return usageError("missing command");
    const std::string first = argv[at];
    if (at == 1 && (first == "--help" || first == "-h"))
        return cmdHelp({});
    if (at == 1 && (first == "--version" || first == "-V")) {
        std::fputs(programVersionText("bbsim").c_str(), stdout);
        return 0;
    }
    if (at == 1 && first.size() > 1 && first[0] == '-')
        return usageError("unknown option \"" + first + "\"");
    // A fixed clock makes a board, and the callers' times, the same on every date.
    if (!clockFromEnvironment()) {
        std::fprintf(stderr, "bbsim: %s\n", clockEnvironmentProblem().c_str());
        return 2;
    }
    Args args(argv + at + 1, argv + argc);
    for (const SimCommand& c : commands)
        if (first == c.name)
            return runCommand(c, args);
    return usageError("unknown command \"" + first + "\"");
}
