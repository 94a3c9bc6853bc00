/*
 * Turns the board's figures into the texts the web page shows. Each view function fills a JSON
 * text and an HTML fragment from the same input; where the input is missing, the JSON says it is
 * not available and the HTML holds a notice instead. Texts in the board's code page pass through
 * boardText to become UTF-8, and htmlEscape is applied where they enter markup. The two chart
 * functions draw rows of Bar as SVG, and pageHtml joins finished fragments into one document.
 * Nothing is kept between calls.
 */
#include "kxweb/views.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "bbbs/bytes.h"
#include "common/chartlabels.h"
#include "common/convert.h"
#include "platform/asciitext.h"
#include "platform/cp437.h"

using Json = nlohmann::ordered_json;

namespace {

// Rounds to the given decimals: 12.34 with one decimal gives "12.3". A result longer than the
// buffer is cut, not written past its end.
std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string num(int64_t v) { return std::to_string(v); }

std::string dumpJson(const Json& j) {
    // Every text was converted to UTF-8 before; a byte that still is not UTF-8 would
    // come from a fault of ours, and it is replaced rather than thrown over.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Escapes the text itself, so callers pass plain UTF-8; text escaped beforehand would be escaped
// twice. The class name goes in as it is and must be a fixed word.
std::string cell(const char* cls, const std::string& utf8) {
    return std::string("<td class=\"") + cls + "\">" + htmlEscape(utf8) + "</td>";
}

// The wording is not escaped, so it must be fixed text and not data.
std::string notAvailable(const char* what) {
    return std::string("<p class=\"none\">") + what + "</p>";
}

// "hh:mm" of BBBS's clock word, or empty for none.
std::string clockWordText(uint16_t w) {
    // 0xFFFF stands for no time. Otherwise the high byte is the hour and the low byte the minute:
    // 0x0E05 gives "14:05".
    if (w == 0xFFFF)
        return std::string();
    return TwoDigits(w >> 8) + ":" + TwoDigits(w & 0xFF);
}

// Either sign is enough: a node with status 0 still counts as in use while its activity is 1.
bool nodeInUse(const NodeRecord& r) { return r.status != 0 || r.activity == 1; }

// One chart row: its label, the length of its bar against the chart's most, the
// figure written beside it.
struct Bar {
    std::string label;  // UTF-8
    // Only sets the length; the text shown is figure, so the two may be written differently, as
    // with the percent sign of the busy hours.
    double value = 0;
    std::string figure;
    // Adds a second class to the bar for the style sheet to pick out; weekView sets it on its last
    // day.
    bool marked = false;
};

// Horizontal bars, one row each, in a view box that scales to the page's width.
std::string barChart(const std::string& title, const std::vector<Bar>& bars, double most) {
    constexpr int rowHeight = 16, labelWidth = 90, figureWidth = 50, width = 420;
    // What the label and figure columns leave for the longest bar: 420 - 90 - 50 = 280 units.
    constexpr int barSpace = width - labelWidth - figureWidth;
    // Grows with the rows, so 24 hours need 24 * 16 + 4 = 388 units.
    const int height = int(bars.size()) * rowHeight + 4;
    std::string s = "<svg class=\"chart\" viewBox=\"0 0 " + num(width) + " " + num(height) +
                    "\" role=\"img\" aria-label=\"" + htmlEscape(title) + "\">";
    for (size_t i = 0; i < bars.size(); i++) {
        const Bar& b = bars[i];
        const int y = int(i) * rowHeight + 2;
        // A most of zero gives bars of no length instead of a division by zero. With a most of 40,
        // a value of 10 is 10 / 40 * 280 = 70 units wide, and its figure starts at 90 + 70 + 4 =
        // 164.
        const double w = most > 0 && b.value > 0 ? b.value / most * barSpace : 0;
        s += "<text class=\"label\" x=\"0\" y=\"" + num(y + 12) + "\">" + htmlEscape(b.label) +
             "</text>";
        s += "<rect class=\"bar" + std::string(b.marked ? " marked" : "") + "\" x=\"" +
             num(labelWidth) + "\" y=\"" + num(y + 2) + "\" width=\"" + fixed(w, 1) +
             "\" height=\"12\"/>";
        s += "<text class=\"figure\" x=\"" + fixed(labelWidth + w + 4, 1) + "\" y=\"" +
             num(y + 12) + "\">" + htmlEscape(b.figure) + "</text>";
    }
    return s + "</svg>";
}

// Upright columns with their labels below and their figures on top.
std::string columnChart(const std::string& title, const std::vector<Bar>& bars, double most) {
    // The height is fixed at 16 + 100 + 20 = 136 units: room for the figure above the tallest
    // column, the columns, and the labels.
    constexpr int columnWidth = 56, chartHeight = 100, top = 16, height = top + chartHeight + 20;
    // The width follows the number of columns; seven days take 392 units.
    const int width = int(bars.size()) * columnWidth;
    std::string s = "<svg class=\"chart\" viewBox=\"0 0 " + num(width) + " " + num(height) +
                    "\" role=\"img\" aria-label=\"" + htmlEscape(title) + "\">";
    for (size_t i = 0; i < bars.size(); i++) {
        const Bar& b = bars[i];
        const int x = int(i) * columnWidth;
        const double h = most > 0 && b.value > 0 ? b.value / most * chartHeight : 0;
        // SVG counts y downwards, so a column starts at its base, 116, less its height. Half of
        // most gives a height of 50, a y of 66 and the figure's baseline at 63.
        const double y = top + chartHeight - h;
        s += "<rect class=\"bar" + std::string(b.marked ? " marked" : "") + "\" x=\"" + num(x + 8) +
             "\" y=\"" + fixed(y, 1) + "\" width=\"" + num(columnWidth - 16) + "\" height=\"" +
             fixed(h, 1) + "\"/>";
        s += "<text class=\"figure\" x=\"" + num(x + columnWidth / 2) + "\" y=\"" +
             fixed(y - 3, 1) + "\" text-anchor=\"middle\">" + htmlEscape(b.figure) + "</text>";
        s += "<text class=\"label\" x=\"" + num(x + columnWidth / 2) + "\" y=\"" + num(height - 4) +
             "\" text-anchor=\"middle\">" + htmlEscape(b.label) + "</text>";
    }
    return s + "</svg>";
}

// Shared by the days and the week's total, so the same three keys are used for both.
Json dayCounts(int32_t calls, int32_t minutes, int32_t messages) {
    return Json{{"calls", calls}, {"minutes", minutes}, {"messages", messages}};
}

// Keeps users and net apart; the key names here are also the paths that todayView writes into its
// data-figure attributes.
Json statDayJson(const StatDay& d) {
    return Json{{"date", dayLabel(d.dayNumber)},
                {"users", dayCounts(d.userCalls, d.userMinutes, d.userMessages)},
                {"net", dayCounts(d.netCalls, d.netMinutes, d.netMessages)}};
}

// A stored time of the last callers as the local date and time.
std::string storedTimeText(int32_t stored) {
    LocalTime t = UnixToLocal(StoredUnixTime(stored));
    return num(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " +
           TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

// The time as the bulletin writes it, "hh.nn".
std::string bulletinTimeText(int32_t stored) {
    LocalTime t = UnixToLocal(StoredUnixTime(stored));
    return TwoDigits(t.hour) + "." + TwoDigits(t.minute);
}

// The index is not checked and must be within horoSignNames; horoView passes 0 to 11. The name is
// converted to UTF-8 before the blanks around it are trimmed.
std::string signName(int sign) { return std::string(trimSpaces(boardText(horoSignNames[sign]))); }

}  // namespace

// To be applied exactly once to a stored text: UTF-8 put through it again would have its non-ASCII
// characters garbled.
std::string boardText(std::string_view cp437) { return cp437ToUtf8(cp437); }

// Gives a complete JSON string value, with its quotes and with the characters inside escaped,
// ready to be placed in a larger JSON text.
std::string jsonString(std::string_view utf8) { return dumpJson(Json(std::string(utf8))); }

// Covers both quotes too, so the result fits inside a quoted attribute as well as between tags.
// Going byte by byte is sound for UTF-8, since the bytes of a multi-byte character are all above
// 0x7F and match none of the cases.
std::string htmlEscape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// With nicksOnly the callers' names are left out of the JSON, the rows and the table head alike.
// The head and the rows must agree, or the columns no longer stand under their titles.
ViewText nodesView(const std::optional<std::vector<NodeRecord>>& nodes, const ViewOptions& opt) {
    ViewText v;
    if (!nodes) {
        v.json = dumpJson(Json{{"available", false}, {"nodes", Json::array()}});
        v.html = notAvailable("The node file cannot be read.");
        return v;
    }
    Json list = Json::array();
    std::string rows;
    int inUse = 0;
    for (size_t k = 0; k < nodes->size(); k++) {
        const NodeRecord& r = (*nodes)[k];
        // Decides for the whole row: with nobody on, the nick, name, time and speed stay empty,
        // while the status is still shown.
        const bool on = nodeInUse(r);
        inUse += on ? 1 : 0;
        // A node nobody is on may still hold its last caller: only a caller on it shows.
        const std::string nick = on ? boardText(fieldText(r.nick)) : std::string();
        const std::string name = on ? boardText(fieldText(r.callerName)) : std::string();
        const std::string since = on ? clockWordText(r.loginTime) : std::string();
        const std::string status = boardText(nodeStatusText(r));
        const std::string speed = on ? nodeSpeedTextOf(r.speed) : std::string();
        // Node numbers are positions in the list counted from one, so index 0 is node 1. The row's
        // data-node attribute carries the same number.
        Json n{{"node", int(k + 1)}, {"inUse", on},    {"status", status},
               {"since", since},     {"speed", speed}, {"nick", nick}};
        if (!opt.nicksOnly)
            n["name"] = name;
        list.push_back(std::move(n));
        rows += "<tr class=\"" + std::string(on ? "on" : "off") + "\" data-node=\"" +
                num(int64_t(k + 1)) + "\">" + cell("node", num(int64_t(k + 1))) +
                cell("status", status) + cell("since", since) + cell("nick", nick);
        if (!opt.nicksOnly)
            rows += cell("name", name);
        rows += cell("speed", speed) + "</tr>";
    }
    // The list is moved and so is empty afterwards; the HTML below is built from rows and inUse
    // instead.
    v.json = dumpJson(Json{{"available", true}, {"inUse", inUse}, {"nodes", std::move(list)}});
    v.html = "<p class=\"count\"><span class=\"in-use\">" + num(inUse) + "</span> of " +
             num(int64_t(nodes->size())) +
             " nodes in use</p><table class=\"nodes\"><thead><tr><th>Node</th><th>Status</th>"
             "<th>Since</th><th>Nick</th>" +
             std::string(opt.nicksOnly ? "" : "<th>Name</th>") +
             "<th>Speed</th></tr></thead><tbody>" + rows + "</tbody></table>";
    return v;
}

ViewText todayView(const std::optional<StatRecord>& stat) {
    ViewText v;
    if (!stat) {
        v.json = dumpJson(Json{{"available", false}});
        v.html = notAvailable("The statistics cannot be read.");
        return v;
    }
    const InfobarFigures f = infobarFigures(*stat);
    v.json = dumpJson(Json{{"available", true},
                           {"today", statDayJson(f.today)},
                           {"yesterday", statDayJson(f.yesterday)}});
    // The key is the figure's path in the JSON, such as today.users.calls, so a table cell and a
    // JSON value can be matched by name.
    auto figure = [](const char* key, int32_t value) {
        return std::string("<td data-figure=\"") + key + "\">" + num(value) + "</td>";
    };
    // The four figures come in column order: users today, users yesterday, net today, net
    // yesterday. All have one type, so the compiler would not notice a swapped pair.
    auto row =
        [&](const char* what, const char* k, int32_t ut, int32_t uy, int32_t nt, int32_t ny) {
        const std::string key(k);
        return std::string("<tr><th>") + what + "</th>" +
               figure(("today.users." + key).c_str(), ut) +
               figure(("yesterday.users." + key).c_str(), uy) +
               figure(("today.net." + key).c_str(), nt) +
               figure(("yesterday.net." + key).c_str(), ny) + "</tr>";
    };
    const StatDay& t = f.today;
    const StatDay& y = f.yesterday;
    v.html =
        "<table class=\"today\"><thead><tr><th></th><th colspan=\"2\">Users</th>"
        "<th colspan=\"2\">Net</th></tr><tr><th></th><th>Today</th><th>Yesterday</th>"
        "<th>Today</th><th>Yesterday</th></tr></thead><tbody>" +
        row("Calls", "calls", t.userCalls, y.userCalls, t.netCalls, y.netCalls) +
        row("Minutes", "minutes", t.userMinutes, y.userMinutes, t.netMinutes, y.netMinutes) +
        row("Messages", "messages", t.userMessages, y.userMessages, t.netMessages, y.netMessages) +
        "</tbody></table>";
    return v;
}

ViewText weekView(const std::optional<StatRecord>& stat) {
    ViewText v;
    if (!stat) {
        v.json = dumpJson(Json{{"available", false}});
        v.html = notAvailable("The statistics cannot be read.");
        return v;
    }
    const StatFigures f = statFigures(*stat);
    Json days = Json::array();
    std::vector<Bar> bars;
    std::string rows;
    double most = 0;
    // One pass fills the JSON, the chart and the table, which keeps the days in the same order in
    // all three.
    for (const DayTotals& d : f.days) {
        const std::string date = dayLabel(d.dayNumber);
        days.push_back(Json{
            {"date", date}, {"calls", d.calls}, {"minutes", d.minutes}, {"messages", d.messages}});
        bars.push_back(Bar{date, double(d.calls), num(d.calls)});
        // Taken over the calls alone, because the chart draws only those; minutes and messages
        // appear just in the table.
        most = std::max(most, double(d.calls));
        rows += "<tr><th>" + htmlEscape(date) + "</th><td data-figure=\"calls\">" + num(d.calls) +
                "</td><td data-figure=\"minutes\">" + num(d.minutes) +
                "</td><td data-figure=\"messages\">" + num(d.messages) + "</td></tr>";
    }
    // The test is needed because back() on an empty vector is undefined. The last entry of the
    // list is the one marked.
    if (!bars.empty())
        bars.back().marked = true;
    // The averages per day go into the JSON at full precision; the table's foot rounds them to two
    // decimals.
    v.json = dumpJson(Json{{"available", true},
                           {"days", std::move(days)},
                           {"total", dayCounts(f.calls, f.minutes, f.messages)},
                           {"perDay", Json{{"calls", f.callsPerDay},
                                           {"minutes", f.minutesPerDay},
                                           {"messages", f.messagesPerDay}}}});
    v.html = columnChart("Calls of the last seven days", bars, most) +
             "<table class=\"week\"><thead><tr><th>Day</th><th>Calls</th><th>Minutes</th>"
             "<th>Messages</th></tr></thead><tbody>" +
             rows + "</tbody><tfoot><tr><th>Per day</th><td>" + fixed(f.callsPerDay, 2) +
             "</td><td>" + fixed(f.minutesPerDay, 2) + "</td><td>" + fixed(f.messagesPerDay, 2) +
             "</td></tr></tfoot></table>";
    return v;
}

// Callers still online and callers who have left share one list, and what is known of them
// differs: the session's results are given only for those who have left. nicksOnly drops the name
// from the JSON, the rows and the head together.
ViewText callersView(const std::optional<std::vector<LcEntry>>& callers, const ViewOptions& opt) {
    ViewText v;
    if (!callers) {
        v.json = dumpJson(Json{{"available", false}, {"callers", Json::array()}});
        v.html = notAvailable("The last callers cannot be read.");
        return v;
    }
    Json list = Json::array();
    std::string rows;
    int online = 0, newUsers = 0;
    for (const LcEntry& e : *callers) {
        online += e.online() ? 1 : 0;
        // A call count of zero is what marks a new user, here and in the newUser value below.
        newUsers += e.calls == 0 ? 1 : 0;
        const std::string nick = boardText(e.nick);
        const std::string name = boardText(e.name);
        Json c{{"node", e.node}, {"nick", nick}};
        if (!opt.nicksOnly)
            c["name"] = name;
        c["speed"] = boardText(e.speed);
        c["login"] = storedTimeText(e.login);
        // The key is there in either case, null while the caller is online, so a reader need not
        // test for its presence.
        c["logout"] = e.online() ? Json(nullptr) : Json(storedTimeText(e.logout));
        c["online"] = e.online();
        c["calls"] = e.calls;
        c["newUser"] = e.calls == 0;
        // Unlike logout, these keys are absent altogether while the caller is online; a reader of
        // the JSON has to look at online first.
        if (!e.online()) {
            // The subtraction is done in 64 bits, where it cannot overflow, and then passed
            // through wrap32. The division drops the odd seconds: 3599 seconds are 59 minutes.
            c["minutes"] = wrap32(int64_t(e.logout) - e.login) / 60;
            c["read"] = e.msgRead;
            c["left"] = e.msgLeft;
            c["uploaded"] = e.uploaded;
            c["downloaded"] = e.downloaded;
        }
        list.push_back(std::move(c));
        rows += "<tr class=\"" + std::string(e.online() ? "on" : "off") + "\">" +
                cell("node", num(e.node)) + cell("nick", nick);
        if (!opt.nicksOnly)
            rows += cell("name", name);
        // The table shows the time of day only; the date is found in the JSON's login and logout.
        rows += cell("login", bulletinTimeText(e.login)) +
                cell("logout", e.online() ? std::string("online") : bulletinTimeText(e.logout)) +
                cell("calls", num(e.calls)) + "</tr>";
    }
    v.json = dumpJson(Json{{"available", true},
                           {"total", int64_t(callers->size())},
                           {"online", online},
                           {"newUsers", newUsers},
                           {"callers", std::move(list)}});
    v.html = "<table class=\"callers\"><thead><tr><th>Node</th><th>Nick</th>" +
             std::string(opt.nicksOnly ? "" : "<th>Name</th>") +
             "<th>Login</th><th>Logout</th><th>Calls</th></tr></thead><tbody>" + rows +
             "</tbody></table>";
    return v;
}

// Figures that were not read completely are still shown if they hold users, with "complete" false
// in the JSON. The notice appears only when there are no figures, or when they are incomplete and
// count nobody.
ViewText ageView(const std::optional<AgeFigures>& age) {
    ViewText v;
    if (!age || (!age->read && age->users == 0)) {
        v.json = dumpJson(Json{{"available", false}});
        v.html = notAvailable("The user file cannot be read.");
        return v;
    }
    Json buckets = Json::array();
    std::vector<Bar> bars;
    for (int b = 0; b < ageBuckets; b++) {
        // The same index picks the count and its label, so both tables must run in the same order
        // and hold ageBuckets entries.
        const int32_t c = age->count[size_t(b)];
        buckets.push_back(Json{{"age", ageBucketLabels[b]}, {"users", c}});
        bars.push_back(Bar{ageBucketLabels[b], double(c), num(c)});
    }
    v.json = dumpJson(Json{{"available", true},
                           {"complete", age->read},
                           {"users", age->users},
                           {"average", age->average},
                           {"buckets", std::move(buckets)}});
    // The chart's scale is the most that came with the figures, not one worked out here; a count
    // above it would draw a bar past its space.
    v.html = "<p class=\"sum\"><span data-figure=\"users\">" + num(age->users) +
             "</span> users, average age <span data-figure=\"average\">" + fixed(age->average, 2) +
             "</span> years</p>" + barChart("Users by age", bars, double(age->most));
    return v;
}

// Availability follows the same rule as in ageView: incomplete figures are shown as long as they
// count somebody.
ViewText horoView(const std::optional<HoroFigures>& horo) {
    ViewText v;
    if (!horo || (!horo->read && horo->users == 0)) {
        v.json = dumpJson(Json{{"available", false}});
        v.html = notAvailable("The user file cannot be read.");
        return v;
    }
    Json signs = Json::array();
    std::vector<Bar> bars;
    for (int s = 0; s < 12; s++) {
        const int32_t c = horo->count[size_t(s)];
        signs.push_back(Json{{"sign", signName(s)}, {"users", c}});
        bars.push_back(Bar{signName(s), double(c), num(c)});
    }
    // Without users there is no average day to convert, so a fixed text stands in and
    // dayMonthOfYear is not called.
    const std::string average = horo->users == 0 ? "00.00" : dayMonthOfYear(horo->averageDay);
    v.json = dumpJson(Json{{"available", true},
                           {"complete", horo->read},
                           {"users", horo->users},
                           {"averageBirthday", average},
                           {"signs", std::move(signs)}});
    v.html = "<p class=\"sum\"><span data-figure=\"users\">" + num(horo->users) +
             "</span> users, average birthday <span data-figure=\"average\">" + average +
             "</span></p>" + barChart("Users by sign", bars, double(horo->most));
    return v;
}

// The form is built first and put before either outcome, so another group can be chosen even when
// the logs of this one cannot be read. It sends the choice as the nodes parameter, which WebServer
// reads back through nodeGroupOf.
ViewText busyView(const std::string& group, const std::optional<BusyGroup>& busy,
                  const std::vector<BusyChoice>& choices) {
    ViewText v;
    std::string form = "<form class=\"choose\" method=\"get\" action=\"./\"><label>Nodes "
                       "<select name=\"nodes\">";
    // A choice is preselected only if its group text equals the current one exactly, so "2+1" does
    // not match "1+2". When none matches, a browser shows the first.
    for (const BusyChoice& c : choices)
        form += "<option value=\"" + htmlEscape(c.group) + "\"" +
                (c.group == group ? " selected" : "") + ">" + htmlEscape(c.label) + "</option>";
    form += "</select></label> <button type=\"submit\">Show</button></form>";
    if (!busy) {
        v.json = dumpJson(Json{{"available", false}, {"group", group}});
        v.html = form + notAvailable("The logs of these nodes cannot be read.");
        return v;
    }
    Json hours = Json::array();
    std::vector<Bar> bars;
    double most = 0;
    for (int h = 0; h < 24; h++) {
        const double p = busy->percent[size_t(h)];
        // The bars are scaled to the busiest hour and not to 100 percent: if that hour has 8
        // percent, one with 4 percent fills half the space, 140 units.
        most = std::max(most, p);
        hours.push_back(Json{{"hour", h}, {"percent", p}});
        // The remainder turns the end of the last hour into 00, so its label is "23-00" and not
        // "23-24".
        bars.push_back(Bar{TwoDigits(h) + "-" + TwoDigits((h + 1) % 24), p, fixed(p, 1) + "%"});
    }
    const std::string since = boardText(busy->earliest);
    v.json = dumpJson(Json{{"available", true},
                           {"group", group},
                           {"nodes", busy->nodes},
                           {"since", since},
                           {"hours", std::move(hours)}});
    // The group is escaped here like any other text, so this function does not depend on where its
    // caller got it.
    v.html = form + "<p class=\"sum\">Nodes " + htmlEscape(group) + ", since " + htmlEscape(since) +
             "</p>" + barChart("Busy hours", bars, most);
    return v;
}

std::string pageHtml(const PageParts& p) {
    // The body goes in unescaped because it is already HTML; whatever is passed must have had its
    // data escaped when it was built. The id tells the sections apart for the style sheet and the
    // script.
    auto section = [](const char* id, const char* title, const std::string& body) {
        return std::string("<section id=\"") + id + "\"><h2>" + title +
               "</h2><div class=\"body\">" + body + "</div></section>";
    };
    // Plain text, unlike the fragments, so it is escaped here, once for both the title and the
    // heading. It must already be UTF-8, as the page declares.
    const std::string name = htmlEscape(p.boardName);
    // Style and script are linked as files of their own, since the policy the server sends blocks
    // inline ones. Their addresses are relative, so the page also works below a path prefix.
    return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           name +
           "</title><link rel=\"stylesheet\" href=\"kxweb.css\">"
           "<script src=\"kxweb.js\" defer></script></head><body><header><h1>" +
           name + "</h1></header><main>" + section("nodes", "Who is on", p.nodes) +
           section("today", "Today and yesterday", p.today) +
           section("week", "The last seven days", p.week) +
           section("callers", "Last callers", p.callers) + section("busy", "Busy hours", p.busy) +
           section("age", "Ages", p.age) + section("horo", "Signs", p.horo) +
           "</main></body></html>";
}
