// kxweb: the board's read-only web page. The pieces are put together here: the
// configuration of the robot's directory, the prepared views and the server.
#include <csignal>
#include <cstdio>
#include <iostream>

#include "common/boardpaths.h"
#include "common/configload.h"
#include "common/startdir.h"
#include "common/version.h"
#include "kxweb/cmdline.h"
#include "platform/clock.h"
#include "platform/files.h"

int main(int argc, char** argv) {
    const WebArgs args = parseWebArgs(std::vector<std::string>(argv + 1, argv + argc));
    switch (args.mode) {
    case WebArgs::Mode::Bad:
        std::cerr << "kxweb: " << args.problem << "\nTry 'kxweb --help'.\n";
        return 2;
    case WebArgs::Mode::Help: std::cout << webUsageText(); return 0;
    case WebArgs::Mode::Version: std::cout << programVersionText("kxweb"); return 0;
    case WebArgs::Mode::Serve: break;
    }
    // A fixed clock (demonstrations, tests) dates the ages as it dates the board.
    if (!clockFromEnvironment()) {
        std::cerr << "kxweb: " << clockEnvironmentProblem() << "\n";
        return 2;
    }
    // The stop signals are taken by this thread alone; every thread started later
    // inherits the mask.
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (!fileExists(resolveOwnFile("kxcfg3.000"))) {
        std::cerr << "kxweb: no kxcfg3.000 in " << startDirectory()
                  << ": start kxweb in the robot's directory.\n";
        return 1;
    }
    const ConfigLoadResult loaded = LoadConfigForTools();
    if (!loaded.problem.empty())
        std::cerr << "kxweb: kxcfg3.000: " << loaded.problem << "\n";
    BoardFiles board{boardPaths(), resolveOwnFile("ambrolc.dat")};
    BoardFigures figures(board, args.view, args.title);
    WebServer server(figures, args.limits);
    figures.setListener([&server](Section s) { server.sectionChanged(s); });
    figures.start();
    std::string why;
    if (!server.start(args.address, why)) {
        std::cerr << "kxweb: cannot listen on " << args.listen << ": " << why << "\n";
        figures.stop();
        return 1;
    }
    std::cout << "kxweb: serving the board on port " << server.port() << std::endl;
    int signal = 0;
    sigwait(&stops, &signal);
    server.stop();
    figures.stop();
    return 0;
}
