// What kxweb reads of a request: the path picks one of a fixed set of views, and the
// one query parameter, the busy hours' nodes, is taken apart here. Nothing else of a
// request is used.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class Route {
    Page,
    Style,
    Script,
    Events,
    Nodes,
    Today,
    Week,
    Callers,
    Busy,
    Age,
    Horo,
    NotFound,
};

// The route of a path exactly as the request line holds it, still percent-encoded:
// a path that is not one of the views' own, byte for byte, is NotFound.
Route routeOf(std::string_view rawPath);

// The most nodes a group may name, and the highest node number.
constexpr size_t groupNodesMax = 32;
constexpr int nodeNumberMax = 999;

// The nodes of a busy-hours group as the query gives them, still percent-encoded:
// node numbers apart by "+", "," or a blank ("%2B", "%2C" and "%20" too). The group
// as "1+2+5", each node once in the order first named, or nothing when the value is
// anything else (a number out of range, too many nodes, another character).
std::optional<std::string> nodeGroupOf(std::string_view rawValue);
