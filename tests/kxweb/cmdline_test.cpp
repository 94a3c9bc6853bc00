/*
 * Checks how kxweb's command line is read, without starting a server. parseWebArgs turns a list of
 * arguments into a WebArgs that holds a mode, the settings and, for a refusal, a problem text. One
 * test runs a table of argument lists and compares the mode and the option blamed; the other reads
 * the defaults and then a set of accepted values.
 */
#include "kxweb/cmdline.h"

#include <gtest/gtest.h>

namespace {

TEST(KxwebCmdline, OptionsAndTheirRefusals) {
    struct Case {
        std::vector<std::string> args;
        WebArgs::Mode mode;
        std::string problemHas;  // for Bad
    };
    // Limits are also checked against each other: 600 streams alone are refused because the
    // default is 512 connections, and the problem then names --max-connections; with 1000
    // connections the same 600 pass.
    const std::vector<Case> cases = {
        {{}, WebArgs::Mode::Serve, ""},
        {{"--help"}, WebArgs::Mode::Help, ""},
        {{"--version", "--help"}, WebArgs::Mode::Help, ""},
        {{"--version"}, WebArgs::Mode::Version, ""},
        {{"--bogus"}, WebArgs::Mode::Bad, "--bogus"},
        {{"extra"}, WebArgs::Mode::Bad, "extra"},
        {{"--listen", "localhost:80"}, WebArgs::Mode::Bad, "--listen"},
        {{"--listen"}, WebArgs::Mode::Bad, "--listen"},
        {{"--max-streams", "0"}, WebArgs::Mode::Bad, "--max-streams"},
        {{"--max-streams", "-5"}, WebArgs::Mode::Bad, "--max-streams"},
        {{"--max-connections", "1x"}, WebArgs::Mode::Bad, "--max-connections"},
        {{"--threads", "65"}, WebArgs::Mode::Bad, "--threads"},
        {{"--max-streams", "600"}, WebArgs::Mode::Bad, "--max-connections"},
        {{"--max-connections", "1000", "--max-streams", "600"}, WebArgs::Mode::Serve, ""},
    };
    for (const Case& c : cases) {
        const WebArgs a = parseWebArgs(c.args);
        EXPECT_EQ(a.mode, c.mode) << testing::PrintToString(c.args) << " " << a.problem;
        if (c.mode == WebArgs::Mode::Bad) {
            // An empty problemHas would be found in any text, so a Bad row has to name its option.
            EXPECT_NE(a.problem.find(c.problemHas), std::string::npos) << a.problem;
        }
    }
}

TEST(KxwebCmdline, DefaultsAndValues) {
    const WebArgs d = parseWebArgs({});
    EXPECT_EQ(d.listen, "127.0.0.1:8642");
    EXPECT_FALSE(d.view.nicksOnly);
    EXPECT_EQ(d.limits.connections, 512u);
    EXPECT_EQ(d.limits.streams, 256u);
    EXPECT_EQ(d.limits.headerBytes, 8192u);
    EXPECT_EQ(d.limits.requestSeconds, 10u);
    // Covers both spellings, a value after an equals sign and a value as the next argument.
    const WebArgs a =
        parseWebArgs({"--nicks-only", "--listen=[::1]:9000", "--max-header-bytes", "4096",
                      "--request-timeout", "3", "--threads", "2", "--keep-alive", "7"});
    ASSERT_EQ(a.mode, WebArgs::Mode::Serve) << a.problem;
    EXPECT_TRUE(a.view.nicksOnly);
    EXPECT_TRUE(a.address.ipv6);
    EXPECT_EQ(a.limits.headerBytes, 4096u);
    EXPECT_EQ(a.limits.requestSeconds, 3u);
    EXPECT_EQ(a.limits.threads, 2u);
    EXPECT_EQ(a.limits.keepAliveSeconds, 7u);
}

}  // namespace
