/*
 * Checks the functions that turn outside text into something kxweb can act on: a request path into
 * a Route, a raw nodes value into a normalised group, and a listen option into an address. They
 * are called directly, with no server running. Each test is a table of inputs, refused ones among
 * them, and the expected result.
 */
#include "kxweb/request.h"

#include <gtest/gtest.h>

#include "kxweb/listen.h"

namespace {

TEST(KxwebRequest, OnlyTheViewsOwnPathsRoute) {
    struct Case {
        std::string path;
        Route route;
    };
    // A path must match exactly, in case and to the last character; the rows with percent escapes
    // are not found either. The explicit length of 12 keeps the NUL and the x after it in the
    // string, which would otherwise end at the NUL.
    const std::vector<Case> cases = {
        {"/", Route::Page},
        {"/api/nodes", Route::Nodes},
        {"/api/busy", Route::Busy},
        {"/events", Route::Events},
        {"/kxweb.js", Route::Script},
        {"/api/nodes/", Route::NotFound},
        {"/API/nodes", Route::NotFound},
        {"/api/nodes%00", Route::NotFound},
        {std::string("/api/nodes\0x", 12), Route::NotFound},
        {"/../kxcfg3.000", Route::NotFound},
        {"/%2e%2e/kxcfg3.000", Route::NotFound},
        {"/api/../api/nodes", Route::NotFound},
        {"//api/nodes", Route::NotFound},
        {"", Route::NotFound},
        {std::string(10000, '/'), Route::NotFound},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routeOf(c.path), c.route) << c.path.substr(0, 40);
}

TEST(KxwebRequest, NodeGroupsAreNumbersOnly) {
    struct Case {
        std::string raw;
        std::optional<std::string> group;
    };
    // many names groupNodesMax nodes and ends in a plus, which the expected group lacks; tooMany
    // puts one more number after that plus and must be refused.
    std::string many, tooMany;
    for (int n = 1; n <= int(groupNodesMax); n++)
        many += std::to_string(n) + "+";
    tooMany = many + "999";
    // Plus, comma and space all separate, plain or escaped, and come out as a plus. A repeated
    // node keeps its first place, so 5+5+1 gives 5+1. Leading zeros go, as in 007, yet 00001 is
    // refused, and so are 0 and 1000. The last row holds a single valid number and fails all the
    // same, after 257 separators.
    const std::vector<Case> cases = {
        {"1", "1"},
        {"1+2+5", "1+2+5"},
        {"1%2B2", "1+2"},
        {"1%2b2%2C3%203", "1+2+3"},
        {"1 2,3", "1+2+3"},
        {"5+5+1", "5+1"},
        {"007", "7"},
        {"999", "999"},
        {many, many.substr(0, many.size() - 1)},
        {tooMany, std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"0", std::nullopt},
        {"1000", std::nullopt},
        {"00001", std::nullopt},
        {"1;rm -rf /", std::nullopt},
        {"1%00", std::nullopt},
        {"1%2", std::nullopt},
        {"../1", std::nullopt},
        {"-1", std::nullopt},
        {"1<script>", std::nullopt},
        {std::string(300, '1'), std::nullopt},
        {std::string(257, '+') + "1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nodeGroupOf(c.raw), c.group) << c.raw.substr(0, 40);
}

TEST(KxwebRequest, ListenAddresses) {
    struct Case {
        std::string text;
        bool ok;
        bool ipv6;
    };
    // Port 0 is accepted and 65536 is not; an IPv6 address needs its brackets, and a host name is
    // refused.
    const std::vector<Case> cases = {
        {"127.0.0.1:8642", true, false}, {"0.0.0.0:0", true, false},
        {"[::1]:80", true, true},        {"127.0.0.1", false, false},
        {"127.0.0.1:", false, false},    {"localhost:80", false, false},
        {"::1:80", false, false},        {"1.2.3.4:65536", false, false},
        {"1.2.3.4:8x", false, false},
    };
    for (const Case& c : cases) {
        ListenAddress a;
        std::string why;
        EXPECT_EQ(parseListenAddress(c.text, a, why), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a.ipv6, c.ipv6) << c.text;
        } else
            EXPECT_FALSE(why.empty()) << c.text;
    }
}

}  // namespace
