// kxweb's command line.
#pragma once

#include <string>
#include <vector>

#include "kxweb/listen.h"
#include "kxweb/server.h"
#include "kxweb/views.h"

// Look at mode first: with Bad, only problem is meant for use, and the other fields hold what was
// read before the refusal.
struct WebArgs {
    enum class Mode { Serve, Help, Version, Bad } mode = Mode::Serve;
    std::string problem;  // for Bad
    std::string listen = "127.0.0.1:8642";
    ListenAddress address;
    std::string title;
    ViewOptions view;
    ServerLimits limits;
};

WebArgs parseWebArgs(const std::vector<std::string>& args);
std::string webUsageText();
