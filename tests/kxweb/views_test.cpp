/*
 * Builds node, caller and statistics records by hand, passes them to the view functions and checks
 * the two texts a ViewText carries. The JSON is parsed and compared field by field, while the HTML
 * is searched as plain text, so exact tags and attribute order matter there. Small builders at the
 * top fill the records, and the tests then vary one property at a time: escaping, hidden names,
 * absent data, times, bar widths. The last test joins ready-made parts into a whole page. The
 * tests share only constants, so they can run in any order.
 */
#include "kxweb/views.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bbbs/bytes.h"
#include "common/convert.h"

using Json = nlohmann::json;

namespace {

// Status 1 means somebody is on the node and 0 means nobody is. The login time packs the hour in
// the high byte and the minute in the low one: 12 * 256 + 5 is shown as 12:05.
NodeRecord onNode(const std::string& nick, const std::string& name, uint8_t status = 1) {
    NodeRecord r;
    r.status = status;
    r.speed = 33600;
    r.loginTime = 12 * 256 + 5;
    setFieldText(r.nick, nick);
    setFieldText(r.callerName, name);
    return r;
}

// A logout of 0 stands for a caller who is still online. The 7 calls keep the entry out of the new
// users' count; a test that wants a new user sets calls to 0 afterwards.
LcEntry caller(const std::string& nick, const std::string& name, int32_t login, int32_t logout) {
    LcEntry e;
    e.node = 2;
    e.nick = nick;
    e.name = name;
    e.login = login;
    e.logout = logout;
    e.calls = 7;
    return e;
}

// Texts as the board holds them (code page 437, markup, colour codes) and what
// the page must show of each.
struct TextCase {
    const char* what;
    std::string boardBytes;
    std::string shown;      // the UTF-8 text a reader of the JSON gets
    std::string inHtml;     // how the HTML holds it
    // Empty when the text needs no escaping. The tests must then skip the search, because an empty
    // string is found in any text.
    std::string notInHtml;  // what must never reach the HTML as it is
};

// The board's bytes are single characters of code page 437, so byte 84 becomes the two UTF-8 bytes
// C3 A4, and the escape byte becomes the left arrow E2 86 90 instead of a control character.
// Colour codes pass through unchanged.
const std::vector<TextCase> textCases = {
    {"markup", "<script>alert(1)</script>", "<script>alert(1)</script>",
     "&lt;script&gt;alert(1)&lt;/script&gt;", "<script>"},
    {"colour codes", "`4Red`f", "`4Red`f", "`4Red`f", ""},
    {"quotes and ampersand", "A&\"B'", "A&\"B'", "A&amp;&quot;B&#39;", "A&\""},
    {"code page 437", "P\x84iv\x94", "P\xC3\xA4iv\xC3\xB6", "P\xC3\xA4iv\xC3\xB6", "\x84"},
    {"an escape byte", "\x1b[31mX", "\xE2\x86\x90[31mX", "\xE2\x86\x90[31mX", "\x1b"},
};

TEST(KxwebViews, BoardTextsReachJsonAsUtf8AndHtmlEscaped) {
    for (const TextCase& c : textCases) {
        SCOPED_TRACE(c.what);
        // Cut before the conversion, while one byte is still one character, so no UTF-8 sequence
        // is split. The markup case gives "<script>al", which still holds the whole tag, so the
        // searches below cover the nick as well as the name.
        const std::string nick = c.boardBytes.substr(0, 10);
        // The cut nick has no expected text in the table, so the board's own conversion supplies
        // it.
        const std::string nickShown = boardText(nick);
        ViewText nodes = nodesView(std::vector<NodeRecord>{onNode(nick, c.boardBytes)}, {});
        Json j = Json::parse(nodes.json);
        EXPECT_EQ(j["nodes"][0]["name"], c.shown);
        EXPECT_EQ(j["nodes"][0]["nick"], nickShown);
        EXPECT_NE(nodes.html.find(c.inHtml), std::string::npos) << nodes.html;
        if (!c.notInHtml.empty()) {
            EXPECT_EQ(nodes.html.find(c.notInHtml), std::string::npos) << nodes.html;
        }

        ViewText callers =
            callersView(std::vector<LcEntry>{caller(nick, c.boardBytes, 600, 1200)}, {});
        Json k = Json::parse(callers.json);
        EXPECT_EQ(k["callers"][0]["name"], c.shown);
        EXPECT_NE(callers.html.find(c.inHtml), std::string::npos) << callers.html;
        if (!c.notInHtml.empty()) {
            EXPECT_EQ(callers.html.find(c.notInHtml), std::string::npos) << callers.html;
        }
    }
}

TEST(KxwebViews, NicksOnlyNeverShowsARealName) {
    const std::string name = "Unique Realname";
    ViewOptions nicks;
    nicks.nicksOnly = true;
    // Both results come from the same record and differ only in the options.
    struct Case {
        const char* view;
        ViewText shown, hidden;
    };
    const std::vector<Case> cases = {
        {"nodes", nodesView(std::vector<NodeRecord>{onNode("Ann", name)}, {}),
         nodesView(std::vector<NodeRecord>{onNode("Ann", name)}, nicks)},
        {"callers", callersView(std::vector<LcEntry>{caller("Ann", name, 60, 0)}, {}),
         callersView(std::vector<LcEntry>{caller("Ann", name, 60, 0)}, nicks)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        // The same view with names shows the name, so the other's silence means something.
        EXPECT_NE(c.shown.json.find(name), std::string::npos);
        EXPECT_NE(c.shown.html.find(name), std::string::npos);
        EXPECT_EQ(c.hidden.json.find(name), std::string::npos) << c.hidden.json;
        EXPECT_EQ(c.hidden.html.find(name), std::string::npos) << c.hidden.html;
        // The column's heading has to go too, not just the cells under it.
        EXPECT_EQ(c.hidden.html.find("<th>Name</th>"), std::string::npos);
        // Hiding names must not empty the view: the nick is still there as a quoted JSON value.
        EXPECT_NE(c.hidden.json.find("\"Ann\""), std::string::npos);
        const Json j = Json::parse(c.hidden.json);
        // The two views keep their rows under different keys; whichever is present gives the row
        // to look at.
        const Json& first = j.contains("nodes") ? j["nodes"][0] : j["callers"][0];
        // The key itself must be absent; an empty name would fail here.
        EXPECT_FALSE(first.contains("name"));
    }
}

// The record of a free node still holds its last caller's texts. The node keeps its place in the
// list, but its name comes out empty.
TEST(KxwebViews, ANodeNobodyIsOnShowsNoLeftoverCaller) {
    ViewText v = nodesView(
        std::vector<NodeRecord>{onNode("Old", "Left Over", 0), onNode("Ann", "Ann Lee", 1)}, {});
    Json j = Json::parse(v.json);
    // At the top level inUse is the number of occupied nodes; inside a node it is a boolean.
    EXPECT_EQ(j["inUse"], 1);
    EXPECT_EQ(j["nodes"][0]["inUse"], false);
    EXPECT_EQ(j["nodes"][0]["name"], "");
    EXPECT_EQ(j["nodes"][1]["name"], "Ann Lee");
    EXPECT_EQ(j["nodes"][1]["since"], "12:05");
    EXPECT_EQ(v.html.find("Left Over"), std::string::npos);
}

// Each field changes by its own step from day to day, so a mixed-up field or day shows as a wrong
// number. Day 3, for example, has 19 user calls, 121 user minutes, 3 net calls and 37 net
// messages. Day numbers rise with the index, so the last entry is the newest.
StatRecord sampleStat() {
    StatRecord rec;
    for (size_t d = 0; d < statDayCount; d++) {
        StatDay& day = rec.days[d];
        day.dayNumber = dayNumberOf(2026, 12, 28) + int32_t(d);
        day.userCalls = int32_t(10 + d * 3);
        day.userMinutes = int32_t(100 + d * 7);
        day.userMessages = int32_t(d * 2);
        day.netCalls = int32_t(d);
        day.netMinutes = int32_t(5 * d);
        day.netMessages = int32_t(40 - d);
    }
    return rec;
}

// The expected values come from infobarFigures and statFigures on the same record. This proves
// that the views agree with those functions, not that the functions' sums are right.
TEST(KxwebViews, TodayAndWeekCarryTheReportsFigures) {
    const StatRecord rec = sampleStat();
    Json today = Json::parse(todayView(rec).json);
    const InfobarFigures f = infobarFigures(rec);
    struct Figure {
        const char* key;
        int32_t value;
    };
    // The pointers lead into f, which has to outlive this list.
    const std::vector<std::pair<Json, const StatDay*>> days = {{today["today"], &f.today},
                                                               {today["yesterday"], &f.yesterday}};
    for (const auto& [j, d] : days) {
        EXPECT_EQ(j["date"], dayLabel(d->dayNumber));
        for (const Figure& x : {Figure{"calls", d->userCalls}, Figure{"minutes", d->userMinutes},
                                Figure{"messages", d->userMessages}})
            EXPECT_EQ(j["users"][x.key], x.value) << x.key;
        for (const Figure& x : {Figure{"calls", d->netCalls}, Figure{"minutes", d->netMinutes},
                                Figure{"messages", d->netMessages}})
            EXPECT_EQ(j["net"][x.key], x.value) << x.key;
    }
    const ViewText week = weekView(rec);
    Json w = Json::parse(week.json);
    const StatFigures s = statFigures(rec);
    // Fatal on a mismatch, since the loop below indexes the array by day.
    ASSERT_EQ(w["days"].size(), statDayCount);
    for (size_t d = 0; d < statDayCount; d++) {
        EXPECT_EQ(w["days"][d]["date"], dayLabel(s.days[d].dayNumber));
        EXPECT_EQ(w["days"][d]["calls"], s.days[d].calls);
        EXPECT_EQ(w["days"][d]["minutes"], s.days[d].minutes);
        EXPECT_EQ(w["days"][d]["messages"], s.days[d].messages);
    }
    EXPECT_EQ(w["total"]["calls"], s.calls);
    EXPECT_DOUBLE_EQ(w["perDay"]["minutes"].get<double>(), s.minutesPerDay);
    // One column per day in the chart, the newest marked.
    size_t columns = 0;
    // Searching again from at + 1 steps past the match just counted. Any other rectangle in the
    // chart, such as a background, would be counted as a column.
    for (size_t at = week.html.find("<rect"); at != std::string::npos;
         at = week.html.find("<rect", at + 1))
        columns++;
    EXPECT_EQ(columns, statDayCount);
    EXPECT_NE(week.html.find("class=\"bar marked\""), std::string::npos);
}

// An empty optional stands for a file that could not be read. The view still returns valid JSON
// and a piece of HTML, so a page can show the other sections.
TEST(KxwebViews, UnreadableFilesSayNotAvailable) {
    struct Case {
        const char* view;
        ViewText text;
    };
    const std::vector<Case> cases = {
        {"nodes", nodesView(std::nullopt, {})},
        {"today", todayView(std::nullopt)},
        {"week", weekView(std::nullopt)},
        {"callers", callersView(std::nullopt, {})},
        {"age", ageView(std::nullopt)},
        {"horo", horoView(std::nullopt)},
        {"busy", busyView("1", std::nullopt, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        EXPECT_EQ(Json::parse(c.text.json)["available"], false);
        EXPECT_NE(c.text.html.find("class=\"none\""), std::string::npos);
    }
}

TEST(KxwebViews, CallersShowTheBulletinsTimes) {
    // 12:34 and 13:05 local time on 3 January 2027 in the board's stored form.
    const int64_t base = daysFromCivil(2027, 1, 3) * 86400 + int64_t(utcOffsetHours) * 3600;
    const LcEntry off = caller("Ann", "Ann Lee", int32_t(base + 12 * 3600 + 34 * 60),
                               int32_t(base + 13 * 3600 + 5 * 60));
    LcEntry on = caller("Bob", "Bob Ek", int32_t(base + 13 * 3600), 0);
    on.calls = 0;
    ViewText v = callersView(std::vector<LcEntry>{off, on}, {});
    Json j = Json::parse(v.json);
    EXPECT_EQ(j["total"], 2);
    EXPECT_EQ(j["online"], 1);
    EXPECT_EQ(j["newUsers"], 1);
    EXPECT_EQ(j["callers"][0]["login"], "2027-01-03 12:34");
    EXPECT_EQ(j["callers"][0]["logout"], "2027-01-03 13:05");
    // From 12:34 to 13:05.
    EXPECT_EQ(j["callers"][0]["minutes"], 31);
    // For a caller still online the logout key stays, as null, while minutes is left out
    // altogether.
    EXPECT_TRUE(j["callers"][1]["logout"].is_null());
    EXPECT_FALSE(j["callers"][1].contains("minutes"));
    // The HTML gives only the time, with a dot, where the JSON has the full date and a colon.
    EXPECT_NE(v.html.find("<td class=\"login\">12.34</td><td class=\"logout\">13.05</td>"),
              std::string::npos)
        << v.html;
    EXPECT_NE(v.html.find("<td class=\"logout\">online</td>"), std::string::npos);
}

// A bar's length is its count against the largest one. For the ages, 4 of 4 gives the full bar at
// index 19, labelled 28+, and 2 of 4 gives half of it at index 0, labelled -9.
TEST(KxwebViews, ChartsDrawTheFiguresBarsInProportion) {
    AgeFigures age;
    age.users = 6;
    age.count[0] = 2;
    age.count[19] = 4;
    age.most = 4;
    age.average = 31.5;
    HoroFigures horo;
    horo.users = 3;
    horo.count[1] = 3;
    horo.most = 3;
    // Day 120 of a year without a leap day is 30 April (31 + 28 + 31 + 30), which the JSON below
    // gives as 30.04.
    horo.averageDay = 120;
    BusyGroup busy;
    busy.percent[9] = 50;
    busy.percent[10] = 100;
    busy.nodes = 1;
    struct Case {
        const char* view;
        ViewText text;
        size_t bars;
        std::string fullLabel;  // the label of a bar as long as the chart allows
        std::string halfLabel;  // and one of half its length
    };
    // The horoscope figures have one sign with users, so there is no half-length bar to name and
    // that label stays empty.
    const std::vector<Case> cases = {
        {"age", ageView(age), 20, "28+", "-9"},
        {"horo", horoView(horo), 12, "H\xC3\xA4rk\xC3\xA4", ""},
        {"busy", busyView("3", busy, {}), 24, "10-11", "09-10"},
    };
    // Finds a bar by the label written directly before it and reads the number between the quotes
    // of its width; 7 is the length of the attribute's opening text. Anything put between label
    // and bar breaks the search.
    auto widthAfter = [](const std::string& html, const std::string& label) {
        size_t at = html.find(">" + label + "</text><rect");
        EXPECT_NE(at, std::string::npos) << label;
        at = html.find("width=\"", at) + 7;
        return std::stod(html.substr(at, html.find('"', at) - at));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        size_t rects = 0;
        for (size_t at = c.text.html.find("<rect"); at != std::string::npos;
             at = c.text.html.find("<rect", at + 1))
            rects++;
        EXPECT_EQ(rects, c.bars);
        const double full = widthAfter(c.text.html, c.fullLabel);
        // Without this, two bars of zero width would pass the half-length comparison.
        EXPECT_GT(full, 0);
        if (!c.halfLabel.empty()) {
            EXPECT_DOUBLE_EQ(widthAfter(c.text.html, c.halfLabel), full / 2);
        }
    }
    Json h = Json::parse(horoView(horo).json);
    EXPECT_EQ(h["signs"][1]["sign"], "H\xC3\xA4rk\xC3\xA4");
    EXPECT_EQ(h["averageBirthday"], "30.04");
}

// The chosen value must match a choice as a whole: "1" selects Node 1 and leaves "1+2" unselected,
// though that begins with the same digit.
TEST(KxwebViews, BusyFormMarksTheChosenGroupAndEscapesIt) {
    const std::vector<BusyChoice> choices = {
        {"1+2", "All nodes"}, {"1", "Node 1"}, {"2", "Node 2"}};
    BusyGroup g;
    g.earliest = "<b>";
    ViewText v = busyView("1", g, choices);
    EXPECT_NE(v.html.find("<option value=\"1\" selected>Node 1</option>"), std::string::npos);
    EXPECT_NE(v.html.find("<option value=\"1+2\">All nodes</option>"), std::string::npos);
    EXPECT_EQ(v.html.find("<b>"), std::string::npos);
    // The JSON keeps the text as it is; escaping belongs to the HTML alone.
    EXPECT_EQ(Json::parse(v.json)["since"], "<b>");
}

// Only two parts are filled in, yet the sections of the empty ones must be there as well.
TEST(KxwebViews, PageHoldsEverySectionAndEscapesItsTitle) {
    PageParts p;
    p.boardName = "Board <i>";
    p.nodes = "N-PART";
    p.horo = "H-PART";
    const std::string html = pageHtml(p);
    for (const char* id : {"nodes", "today", "week", "callers", "busy", "age", "horo"})
        EXPECT_NE(html.find(std::string("<section id=\"") + id + "\">"), std::string::npos) << id;
    EXPECT_LT(html.find("N-PART"), html.find("H-PART"));
    EXPECT_NE(html.find("<title>Board &lt;i&gt;</title>"), std::string::npos);
    // Covers each place the board's name appears, not just the title.
    EXPECT_EQ(html.find("<i>"), std::string::npos);
    // Nothing fetched from elsewhere.
    EXPECT_EQ(html.find("http"), std::string::npos);
}

}  // namespace
