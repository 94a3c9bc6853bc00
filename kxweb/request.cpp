/*
 * Matches a request's path against a fixed table and rewrites the node list of a query value into
 * one canonical text. Both work on the raw, still encoded text and answer what they do not accept
 * with NotFound or nothing, so a group that leaves here holds only numbers in range.
 */
#include "kxweb/request.h"

#include <array>
#include <utility>
#include <vector>

namespace {

constexpr size_t rawValueMax = 256;

constexpr std::array<std::pair<std::string_view, Route>, 11> routes = {{
    {"/", Route::Page},
    {"/kxweb.css", Route::Style},
    {"/kxweb.js", Route::Script},
    {"/events", Route::Events},
    {"/api/nodes", Route::Nodes},
    {"/api/today", Route::Today},
    {"/api/week", Route::Week},
    {"/api/callers", Route::Callers},
    {"/api/busy", Route::Busy},
    {"/api/age", Route::Age},
    {"/api/horo", Route::Horo},
}};

// True when a whole three-character escape for a plus, comma or blank starts here; a cut-off "%2"
// at the end fails the length test.
bool isSeparatorEscape(std::string_view v, size_t at) {
    if (at + 3 > v.size() || v[at] != '%')
        return false;
    const std::string_view code = v.substr(at + 1, 2);
    return code == "2B" || code == "2b" || code == "2C" || code == "2c" || code == "20";
}

}  // namespace

Route routeOf(std::string_view rawPath) {
    for (const auto& [path, route] : routes)
        if (rawPath == path)
            return route;
    return Route::NotFound;
}

std::optional<std::string> nodeGroupOf(std::string_view v) {
    if (v.empty() || v.size() > rawValueMax)
        return std::nullopt;
    std::vector<int> nodes;
    size_t at = 0;
    while (at < v.size()) {
        if (v[at] == '+' || v[at] == ',' || v[at] == ' ') {
            at++;
            continue;
        }
        if (isSeparatorEscape(v, at)) {
            at += 3;
            continue;
        }
        if (v[at] < '0' || v[at] > '9')
            return std::nullopt;
        int n = 0;
        size_t digits = 0;
        for (; at < v.size() && v[at] >= '0' && v[at] <= '9'; at++, digits++) {
            // Four digits pass, so "0007" reads as 7; a fifth refuses the value before n can
            // exceed 9999.
            if (digits >= 4)
                return std::nullopt;
            n = n * 10 + (v[at] - '0');
        }
        if (n < 1 || n > nodeNumberMax)
            return std::nullopt;
        bool seen = false;
        for (int m : nodes)
            seen = seen || m == n;
        // A repeat is dropped before the count is tested, so "5+2+5" gives "5+2" and uses two
        // places.
        if (!seen) {
            if (nodes.size() == groupNodesMax)
                return std::nullopt;
            nodes.push_back(n);
        }
    }
    if (nodes.empty())
        return std::nullopt;
    std::string group;
    for (int n : nodes)
        group += (group.empty() ? "" : "+") + std::to_string(n);
    return group;
}
