// Feeds arbitrary bytes to what kxweb takes from outside: a request's path and its
// nodes value, and a caller's name and nick as the board's files hold them. A path
// routes only when it is one of the views' own; a group it accepts is node numbers
// joined by "+" that it gives back unchanged; a name reaches the JSON as its UTF-8
// text and the HTML without a single character of markup of its own.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bbbs/bytes.h"
#include "fuzz/check.h"
#include "kxweb/request.h"
#include "kxweb/views.h"

namespace {

void checkGroup(std::string_view raw) {
    const std::optional<std::string> g = nodeGroupOf(raw);
    if (!g)
        return;
    check(!g->empty() && g->front() != '+' && g->back() != '+');
    size_t nodes = 1;
    for (size_t k = 0; k < g->size(); k++) {
        const char c = (*g)[k];
        check(c == '+' || (c >= '0' && c <= '9'));
        if (c == '+') {
            check((*g)[k + 1] != '+' && (*g)[k + 1] != '0');
            nodes++;
        }
    }
    check((*g)[0] != '0' && nodes <= groupNodesMax);
    check(nodeGroupOf(*g) == g);
}

// The cell's text between `<td class="CLASS">` and `</td>`: no markup of its own.
void checkCell(const std::string& html, const std::string& cls) {
    const std::string open = "<td class=\"" + cls + "\">";
    for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
        const size_t from = at + open.size();
        const size_t end = html.find("</td>", from);
        check(end != std::string::npos);
        const std::string text = html.substr(from, end - from);
        check(text.find_first_of("<>\"'") == std::string::npos);
    }
}

void checkName(std::string_view bytes) {
    const std::string name(bytes.substr(0, 29)), nick(bytes.substr(0, 10));
    NodeRecord r;
    r.status = 1;
    setFieldText(r.callerName, name);
    setFieldText(r.nick, nick);
    const ViewText nodes = nodesView(std::vector<NodeRecord>{r}, {});
    checkCell(nodes.html, "name");
    checkCell(nodes.html, "nick");
    const auto j = nlohmann::json::parse(nodes.json, nullptr, false);
    check(!j.is_discarded());
    check(j["nodes"][0]["name"] == boardText(fieldText(r.callerName)));

    LcEntry e;
    e.name = std::string(bytes.substr(0, 30));
    e.nick = std::string(bytes.substr(0, 11));
    const ViewText callers = callersView(std::vector<LcEntry>{e}, {});
    checkCell(callers.html, "name");
    checkCell(callers.html, "nick");
    const auto k = nlohmann::json::parse(callers.json, nullptr, false);
    check(!k.is_discarded() && k["callers"][0]["name"] == boardText(e.name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    if (routeOf(in) != Route::NotFound)
        check(in.size() < 16 && in.front() == '/' && in.find_first_of("%?") == in.npos &&
              in.find("..") == in.npos);
    checkGroup(in);
    checkName(in);
    return 0;
}
