/*
 * Turns kxweb's arguments into a WebArgs and holds the usage text. Parsing checks the shape of the
 * options first, then their values in order, then the rule between two limits and last the listen
 * address. The first refusal ends it with mode Bad and a reason. The checks run in Help and
 * Version mode too, so --help with a faulty limit is still refused.
 */
#include "kxweb/cmdline.h"

#include "common/options.h"
#include "common/version.h"

namespace {

// A whole number from 1 to max, or 0.
unsigned long countOf(const std::string& v, unsigned long max) {
    // Nine digits at most keep std::stoul within a 32-bit unsigned long, so it cannot throw; 0 can
    // serve as the refusal because no limit may be 0. For --threads, with a max of 64, "64" gives
    // 64, while "65", "+5" and an empty value all give 0.
    if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const unsigned long n = std::stoul(v);
    return n <= max ? n : 0;
}

}  // namespace

WebArgs parseWebArgs(const std::vector<std::string>& args) {
    WebArgs r;
    r.title = std::string(productName) + " board";
    const ParsedOptions p = parseOptions(args, {{"--listen", true},
                                                {"--title", true},
                                                {"--nicks-only", false},
                                                {"--max-connections", true},
                                                {"--max-streams", true},
                                                {"--max-header-bytes", true},
                                                {"--request-timeout", true},
                                                {"--threads", true},
                                                {"--keep-alive", true},
                                                {"--help", false},
                                                {"-h", false},
                                                {"--version", false}});
    // Returns a copy of r, so options already taken in stay in the refused result; mode is
    // overwritten even if --help came before.
    auto bad = [&r](const std::string& why) {
        r.mode = WebArgs::Mode::Bad;
        r.problem = why;
        return r;
    };
    if (!p.problem.empty())
        return bad(p.problem);
    if (!p.operands.empty())
        return bad("unexpected argument \"" + p.operands.front() + "\"");
    struct Count {
        const char* name;
        unsigned long max;
        std::function<void(unsigned long)> set;
    };
    // Each limit's upper bound and the field it goes to. A name added here must also stand in the
    // parseOptions list above as taking a value, and its max must stay below ten digits, as
    // countOf refuses longer input.
    const std::vector<Count> counts = {
        {"--max-connections", 100000,
         [&r](unsigned long n) { r.limits.connections = unsigned(n); }},
        {"--max-streams", 100000, [&r](unsigned long n) { r.limits.streams = unsigned(n); }},
        {"--max-header-bytes", 1 << 20, [&r](unsigned long n) { r.limits.headerBytes = n; }},
        {"--request-timeout", 3600,
         [&r](unsigned long n) { r.limits.requestSeconds = unsigned(n); }},
        {"--threads", 64, [&r](unsigned long n) { r.limits.threads = unsigned(n); }},
        {"--keep-alive", 3600, [&r](unsigned long n) { r.limits.keepAliveSeconds = unsigned(n); }},
    };
    for (const ParsedOption& o : p.options) {
        if (o.name == "--help" || o.name == "-h")
            r.mode = WebArgs::Mode::Help;
        else if (o.name == "--version" && r.mode != WebArgs::Mode::Help)
            r.mode = WebArgs::Mode::Version;
        else if (o.name == "--nicks-only")
            r.view.nicksOnly = true;
        else if (o.name == "--listen")
            r.listen = o.value;
        else if (o.name == "--title")
            r.title = o.value;
        for (const Count& c : counts)
            if (o.name == c.name) {
                const unsigned long n = countOf(o.value, c.max);
                if (n == 0)
                    return bad(std::string("option ") + c.name + " needs a number from 1 to " +
                               std::to_string(c.max));
                c.set(n);
            }
    }
    // Compared only after the loop, so the order of the two options does not matter. Defaults
    // count as well: lowering --max-connections below the stream limit needs a lower --max-streams
    // with it.
    if (r.limits.streams > r.limits.connections)
        return bad("--max-streams cannot be more than --max-connections");
    std::string why;
    if (!parseListenAddress(r.listen, r.address, why))
        return bad("--listen \"" + r.listen + "\": " + why);
    return r;
}

std::string webUsageText() {
    // The defaults are written out by hand, so a change to those in WebArgs or ServerLimits must
    // be made here too.
    return "Usage: kxweb [--listen ADDR:PORT] [--nicks-only] [--title TEXT] [LIMITS]\n"
           "       kxweb --help | --version\n"
           "\n"
           "Serves a read-only web page of the board configured in kxcfg3.000 in the\n"
           "current directory (start it in the robot's directory): who is on each node,\n"
           "today's and the week's figures, the last callers, the busy hours, the ages and\n"
           "the signs, with a JSON view of each. It writes no file.\n"
           "\n"
           "  --listen ADDR:PORT       where to listen (default 127.0.0.1:8642; [ADDR]:PORT\n"
           "                           for IPv6; port 0 lets the system choose)\n"
           "  --nicks-only             never show a caller's real name, only the nick\n"
           "  --title TEXT             the page's heading\n"
           "  --max-connections N      open connections at most (default 512)\n"
           "  --max-streams N          of them, live event streams (default 256)\n"
           "  --max-header-bytes N     request line and headers at most (default 8192)\n"
           "  --request-timeout S      seconds a connection may stay idle (default 10)\n"
           "  --threads N              threads of the server's event loop (default 4)\n"
           "  --keep-alive S           seconds between keep-alive comments on each event\n"
           "                           stream, which also find streams closed (default 15)\n"
           "  --help                   show this help and exit\n"
           "  --version                show the version and exit\n"
           "\n"
           "Exit status: 0 after a stop signal, 1 when it cannot start, 2 for bad usage.\n";
}
