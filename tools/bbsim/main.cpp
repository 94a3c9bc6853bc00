#include <cstdio>
#include <cstring>

#include "tools/bbsim/bbsim.h"

namespace {

int cmdHelp(const Args& args);

// The sub-commands; each module of bbsim adds its own lines here.
const SimCommand commands[] = {
    {"init", "init DIR [--nodes N]        make a complete demo board in DIR", cmdInit},
    {"login", "login NODE \"NAME\" --nick NICK [--speed BPS]  a caller logs in", cmdLogin},
    {"logout", "logout NODE [--left N] [--read N] [--up N] [--down N]  the node's caller logs out,\n"
               "                            counting what the call did in bbbsuser.dat", cmdLogout},
    {"say", "say NODE TEXT...            the node's caller sends the robot TEXT", cmdSay},
    {"read", "read NODE [--raw]           print and empty the node's nodemessages", cmdRead},
    {"who", "who                         the node status file as a table", cmdWho},
    {"stop", "stop --from NODE            ask the robot to stop", cmdStop},
    {"click", "click --from NODE           toggle the robot's console link", cmdClick},
    {"raw", "raw NODE --hex HEX... [--name SENDER] [--to NODE]  send any text", cmdRaw},
    {"upload", "upload NODE FILE [--desc TEXT]  the node's caller uploads FILE", cmdUpload},
    {"samples", "samples DIR                 write sample uploads (some hold the antivirus test file) into DIR", cmdSamples},
    {"play", "play [DIR] [--seconds N] [--seed N] [--beat-ms MS]  simulated callers come and go", cmdPlay},
    {"help", "help                        this list", cmdHelp},
};

int cmdHelp(const Args&) {
    std::puts("usage: bbsim COMMAND [ARGS] [--board DIR]");
    std::puts("commands:");
    for (const SimCommand& c : commands)
        std::printf("  %s\n", c.usage);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        cmdHelp({});
        return 2;
    }
    Args args(argv + 2, argv + argc);
    for (const SimCommand& c : commands)
        if (std::strcmp(c.name, argv[1]) == 0)
            return c.run(args);
    std::fprintf(stderr, "bbsim: unknown command \"%s\"; try \"bbsim help\".\n", argv[1]);
    return 2;
}
