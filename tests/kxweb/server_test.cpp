// kxweb itself on boards made by bbsim: its answers against the board's files, the
// live stream, hostile requests, its limits, and a board left as it was.
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "bbbs/noderecord.h"
#include "bbbs/statfile.h"
#include "bbbs/user.h"
#include "common/lcentry.h"
#include "common/reportfigures.h"
#include "kxweb/views.h"
#include "platform/cp437.h"
#include "tests/kxweb/webclient.h"

using Json = nlohmann::json;
using namespace web;

namespace {

#ifdef KX_SANITIZED
constexpr int liveDeadlineMs = 10000;  // the sanitizers slow every program down
#else
constexpr int liveDeadlineMs = 1000;
#endif

// A logout of 0 marks a caller who is still online. Name and nick are bytes of code page 437, not
// UTF-8.
LcEntry entry(int node, const std::string& name, const std::string& nick, int32_t login,
              int32_t logout) {
    LcEntry e;
    e.node = node;
    e.name = name;
    e.nick = nick;
    e.login = login;
    e.logout = logout;
    e.calls = 3;
    return e;
}

// Last callers as the robot would have written them: one with markup and a byte of
// code page 437 in the name, one still online.
std::vector<LcEntry> writeCallers(const Board& b) {
    const int32_t noon = 1798970400;  // 2027-01-03 12:00 in the board's time
    std::vector<LcEntry> list = {
        entry(1, "Mal <img src=x onerror=y>", "Mal", noon - 3600, noon - 1800),
        entry(2, "P\x84ivi Ek", "P\x84ivi", noon - 600, 0)};
    // The file is the encoded records one after another, in the order of the list, and the callers
    // view is expected to keep that order.
    std::string bytes;
    for (const LcEntry& e : list)
        bytes += recordBytes(e, encodeLcEntry);
    writeBytes(b / "ambrolc.dat", bytes);
    return list;
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. A body that is not
// JSON comes back as a discarded value instead of throwing here. The view may carry a query, as in
// busy?nodes=1%2B2.
Json json(int port, const std::string& view) {
    Reply r = get(port, "/api/" + view);
    EXPECT_EQ(r.status, 200) << view;
    EXPECT_NE(r.headers.find("application/json"), std::string::npos) << view;
    return Json::parse(r.body, nullptr, false);
}

// Works out the expected figures from the board's files with the project's own decoders and figure
// functions, then compares them with what comes over HTTP. The login is made before the server
// starts, so both sides read the same finished files.
TEST(KxwebServer, JsonViewsAgreeWithTheBoardsFiles) {
    Board b;
    const std::vector<LcEntry> callers = writeCallers(b);
    ASSERT_EQ(bbsim(b.dir, {"login", "3", "Eve <b>Bold</b>", "--nick", "Eve<i>"}), 0);
    Kxweb web(b.dir);
    ASSERT_GT(web.port(), 0);

    const std::vector<NodeRecord> nodes = decodeNodeRecords(readBytes(b / "node/bbbsnode"));
    Json n = json(web.port(), "nodes");
    ASSERT_EQ(n["nodes"].size(), nodes.size());
    EXPECT_EQ(n["nodes"][2]["name"], "Eve <b>Bold</b>");
    // Compared with the nick that bbsim stored in the record, not with the argument it was given.
    EXPECT_EQ(n["nodes"][2]["nick"], cp437ToUtf8(fieldText(nodes[2].nick)));
    EXPECT_EQ(n["nodes"][2]["status"], nodeStatusText(nodes[2]));
    EXPECT_TRUE(n["nodes"][2]["inUse"].get<bool>());

    const std::string statBytes = readBytes(b / "stat/bbbsstat.dat");
    // The decoder takes a whole record, so a short file must stop the test here.
    ASSERT_GE(statBytes.size(), statRecordSize);
    const StatRecord stat = decodeStatRecord(recordSpan<statRecordSize>(statBytes));
    Json t = json(web.port(), "today");
    EXPECT_EQ(t["today"]["users"]["calls"], stat.today().userCalls);
    EXPECT_EQ(t["today"]["users"]["minutes"], stat.today().userMinutes);
    EXPECT_EQ(t["today"]["net"]["messages"], stat.today().netMessages);
    EXPECT_EQ(t["yesterday"]["users"]["messages"], stat.yesterday().userMessages);
    EXPECT_EQ(t["today"]["date"], dayLabel(stat.today().dayNumber));
    Json w = json(web.port(), "week");
    const StatFigures week = statFigures(stat);
    for (size_t d = 0; d < statDayCount; d++)
        EXPECT_EQ(w["days"][d]["calls"], week.days[d].calls) << d;

    Json c = json(web.port(), "callers");
    ASSERT_EQ(c["callers"].size(), callers.size());
    // This name is plain ASCII and needs no conversion; the next one holds byte 84 hex and is
    // compared after conversion to UTF-8.
    EXPECT_EQ(c["callers"][0]["name"], callers[0].name);
    EXPECT_EQ(c["callers"][1]["name"], cp437ToUtf8(callers[1].name));
    EXPECT_TRUE(c["callers"][1]["logout"].is_null());
    // Of the two callers written, only the second has no logout.
    EXPECT_EQ(c["online"], 1);

    // The user figures over the file as bbsim left it, read here record by record.
    const std::string users = readBytes(b / "stat/bbbsuser.dat");
    // first is a record number, turned into a byte offset here. A partial record at the end is
    // left out, and visit ends the walk by returning false. The result is true even then, since
    // the file is already in memory and no read can fail.
    UserScan scan = [&](int32_t first, const UserVisit& visit) {
        for (size_t at = size_t(first) * userRecordSize; at + userRecordSize <= users.size();
             at += userRecordSize)
            if (!visit(int32_t(at / userRecordSize),
                       std::string_view(users).substr(at, userRecordSize)))
                break;
        return true;
    };
    // Ages depend on the day they are counted to, so this date has to be the one the server takes
    // as today.
    const AgeFigures age = ageFigures(scan, {2027, 1, 3});
    Json a = json(web.port(), "age");
    EXPECT_EQ(a["users"], age.users);
    for (int k = 0; k < ageBuckets; k++)
        EXPECT_EQ(a["buckets"][k]["users"], age.count[size_t(k)]) << k;
    const HoroFigures horo = horoFigures(scan, "");
    Json h = json(web.port(), "horo");
    for (int k = 0; k < 12; k++)
        EXPECT_EQ(h["signs"][k]["users"], horo.count[size_t(k)]) << k;

    // The busy hours of nodes 1 and 2 from their logs.
    NodeLogReader logs = [&](const std::string& node, BusyGroup& g) {
        FileHandle f;
        return fileOpen(b / ("logs/node" + node + ".log"), false, f) == FileError::None &&
               addNodeLog(f, g) == FileError::None;
    };
    const std::optional<BusyGroup> busy = busyGroupFigures("1+2", logs);
    ASSERT_TRUE(busy);
    // The plus is sent escaped as %2B and must come back as a plain plus in the group.
    Json bh = json(web.port(), "busy?nodes=1%2B2");
    EXPECT_EQ(bh["group"], "1+2");
    // The percentages have been through decimal text, so they are compared with gtest's small
    // floating-point tolerance.
    for (int k = 0; k < 24; k++)
        EXPECT_DOUBLE_EQ(bh["hours"][k]["percent"].get<double>(), busy->percent[size_t(k)]) << k;

    // The page shows the markup of the names as text.
    Reply page = get(web.port(), "/");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Eve &lt;b&gt;Bold&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(page.body.find("Mal &lt;img src=x onerror=y&gt;"), std::string::npos);
    // Finding the escaped names does not rule out a raw copy elsewhere on the page, so the raw
    // forms are searched for as well.
    EXPECT_EQ(page.body.find("<b>Bold"), std::string::npos);
    EXPECT_EQ(page.body.find("<img"), std::string::npos);
    EXPECT_NE(page.body.find("P\xC3\xA4ivi Ek"), std::string::npos);
    EXPECT_EQ(web.stop(), 0);
}

TEST(KxwebServer, AnOpenStreamSeesALoginAndALogoutAtOnce) {
    Board b;
    Kxweb web(b.dir);
    ASSERT_GT(web.port(), 0);
    // Opened before the login, so that the login has to arrive as news on a stream already
    // running.
    EventStream stream(web.port());
    // Every view comes first, as the page was made.
    ASSERT_TRUE(eventually([&] { return stream.holds("event: horo"); }, 10000));
    // Zed must not be in the opening text, or the wait below would succeed without any live
    // update.
    ASSERT_EQ(stream.take().find("\"nick\":\"Zed\""), std::string::npos);
    ASSERT_EQ(bbsim(b.dir, {"login", "2", "Zed Zulu", "--nick", "Zed"}), 0);
    EXPECT_TRUE(eventually([&] { return stream.holds("\"nick\":\"Zed\""); }, liveDeadlineMs));
    // take gives the text gathered so far, so its length marks where the news of the logout can
    // begin. The search starts there because free nodes in the earlier text may already read as
    // not in use.
    const size_t seen = stream.take().size();
    ASSERT_EQ(bbsim(b.dir, {"logout", "2"}), 0);
    EXPECT_TRUE(eventually(
        [&] {
        const std::string& s = stream.take(5);
        return s.size() > seen && s.find("\"inUse\":0", seen) != std::string::npos;
        },
        liveDeadlineMs));
}

// The robot writes ambrolc.dat in place under its write lock and keeps the lock
// while it makes the bulletin, so the change notice comes while the file is
// locked; the view must come from the file once the lock goes, not say "cannot be
// read" until the next login.
TEST(KxwebServer, ACallerWrittenUnderTheRobotsLockShowsOnceTheLockGoes) {
    Board b;
    const std::vector<LcEntry> callers = writeCallers(b);
    Kxweb web(b.dir);
    ASSERT_GT(web.port(), 0);
    // Sets the starting count and shows that the server could read the file before the lock was
    // taken.
    ASSERT_EQ(json(web.port(), "callers")["total"], callers.size());
    {
        // The handle's scope is the time the lock is held: the write and the sleep lie inside it,
        // and the closing brace lets the file go.
        FileHandle h;
        ASSERT_EQ(fileOpen(b / "ambrolc.dat", true, h), FileError::None);
        ASSERT_TRUE(h.lockWrite(false));
        const std::string added =
            recordBytes(entry(3, "Zed Zulu", "Zed", 1798970000, 0), encodeLcEntry);
        // The record is added at the end of the existing file, which is not replaced, so the
        // earlier callers stay in place and the total grows by one.
        ASSERT_TRUE(h.seekEnd());
        ASSERT_TRUE(h.writeAll(added.data(), added.size()));
        // The robot's bulletin takes a moment; kxweb has had the notice meanwhile.
        clockSleepMs(300);
    }
    // Each try asks for the view anew, and both the available mark and the new total must be right
    // in the same answer. The wait is 4 seconds, or 13 in a sanitized build.
    EXPECT_TRUE(eventually(
        [&] {
        const Json c = json(web.port(), "callers");
        return c["available"] == true && c["total"] == callers.size() + 1;
        },
        liveDeadlineMs + 3000));
}

TEST(KxwebServer, HostileRequestsNameNoFileAndEchoNothing) {
    Board b;
    Kxweb web(b.dir);
    ASSERT_GT(web.port(), 0);
    // Builds a request up to and including the blank line. A body is appended by the caller, as
    // the POST row does with the 4 bytes its Content-Length promises.
    auto req = [](const std::string& line, const std::string& headers = "") {
        return line + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + headers + "\r\n";
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<int> statuses;  // any of them
    };
    // A path that is no view gives 404, while a known path with a bad nodes value gives 400. The
    // overlong path may be refused either as a URI that is too long, 414, or as a header that is
    // too large, 431.
    const std::vector<Case> cases =
        {
            {"dot dot", req("GET /../kxcfg3.000"), {404}},
            {"encoded dot dot", req("GET /%2e%2e/%2e%2e/etc/passwd"), {404}},
            {"encoded NUL", req("GET /api/nodes%00.json"), {404}},
            {"a board file's name", req("GET /kxcfg3.000"), {404}},
            {"NUL in the query", req("GET /api/busy?nodes=1%00"), {400}},
            {"a command in the query", req("GET /api/busy?nodes=1;cat%20/etc/passwd"), {400}},
            {"markup in the query", req("GET /?nodes=%3Cscript%3E"), {400}},
            {"a path to a log", req("GET /api/busy?nodes=../logs/node1.log"), {400}},
            {"POST", req("POST /api/nodes", "Content-Length: 4\r\n") + "abcd", {405}},
            {"overlong path", req("GET /" + std::string(20000, 'a')), {414, 431}},
            {"overlong header",
             req("GET /api/nodes", "X-Big: " + std::string(20000, 'b') + "\r\n"),
             {431}},
            {"headers over the limit in many",
             req(
                 "GET /api/nodes",
                 [] {
        // No single line here is long, but together they pass the default limit of 8192 bytes: ten
        // lines of 98 bytes and ninety of 99 make 9890.
        std::string h;
        for (int k = 0; k < 100; k++)
            h += "X-H" + std::to_string(k) + ": " + std::string(90, 'c') + "\r\n";
        return h;
                 }()),
             {431}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = rawRequest(web.port(), c.bytes);
        EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), r.status), c.statuses.end())
            << r.status;
        // None of these words from the requests may come back in an answer, whatever its status.
        for (const char* echo : {"kxcfg3", "passwd", "script", "node1.log"})
            EXPECT_EQ(r.body.find(echo), std::string::npos) << echo;
    }
    // After all the refusals the same server must still answer a normal request, and a HEAD
    // request must bring no body.
    EXPECT_EQ(get(web.port(), "/api/nodes").status, 200);
    EXPECT_EQ(get(web.port(), "/api/nodes", "HEAD").body, "");
}

TEST(KxwebServer, LimitsAreSettable) {
    Board b;
    Kxweb web(b.dir, {"--max-streams", "2", "--max-header-bytes", "2048", "--keep-alive", "1"});
    ASSERT_GT(web.port(), 0);
    // The padding alone is over the 2048 bytes set above, whatever the request line adds; the
    // second request pads with 1000 and stays under.
    const std::string header = "X-Pad: " + std::string(2100, 'p') + "\r\n";
    EXPECT_EQ(rawRequest(web.port(), "GET /api/nodes HTTP/1.0\r\n" + header + "\r\n").status, 431);
    EXPECT_EQ(rawRequest(web.port(),
                         "GET /api/nodes HTTP/1.0\r\nX-Pad: " + std::string(1000, 'p') + "\r\n\r\n")
                  .status,
              200);
    // Held by pointer so that the test can close this stream halfway through while the second
    // stays open.
    auto first = std::make_unique<EventStream>(web.port());
    EventStream second(web.port());
    // Both streams must be seen running before the next request; otherwise the 503 would depend on
    // which connection the server took first.
    ASSERT_TRUE(eventually(
        [&] { return first->holds("event: nodes") && second.holds("event: nodes"); }, 10000));
    EXPECT_EQ(get(web.port(), "/events").status, 503);
    first.reset();
    // The closed stream's place is free again once the server has seen it go, at the
    // latest at its next keep-alive.
    EXPECT_TRUE(eventually(
        [&] {
        EventStream third(web.port());
        return eventually([&] { return third.holds("event: nodes"); }, 200);
        },
        10000, 50));
}

using Tree = std::map<std::string, std::pair<std::string, std::filesystem::perms>>;

// Maps each path to its content and permissions. A directory has empty content but still has its
// entry, so added or removed ones show as well. symlink_status reports on a link itself and does
// not follow it.
Tree treeOf(const std::string& dir) {
    Tree t;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        t[e.path().string()] = {e.is_regular_file() ? readBytes(e.path().string()) : "",
                                e.symlink_status().permissions()};
    return t;
}

TEST(KxwebServer, NicksOnlyAndTheBoardLeftAsItWas) {
    Board b;
    writeCallers(b);
    ASSERT_EQ(bbsim(b.dir, {"login", "1", "Secret Realname", "--nick", "Shown"}), 0);
    // Taken after bbsim's login, so that what bbsim wrote belongs to the state the board must
    // keep.
    const Tree before = treeOf(b.dir);
    {
        Kxweb web(b.dir, {"--nicks-only"});
        ASSERT_GT(web.port(), 0);
        EventStream stream(web.port());
        ASSERT_TRUE(eventually([&] { return stream.holds("event: horo"); }, 10000));
        // The order matters below: index 0 is the stream's text, 1 the page and 2 the nodes view.
        std::vector<std::string> answers = {stream.take()};
        for (const char* target : {"/", "/api/nodes", "/api/callers", "/api/busy", "/?nodes=1",
                                   "/nothing", "/api/busy?nodes=7"})
            answers.push_back(get(web.port(), target).body);
        for (const std::string& a : answers) {
            EXPECT_EQ(a.find("Secret"), std::string::npos);
            // The nick is the first word of this name and may be shown, so the search is for the
            // full name.
            EXPECT_EQ(a.find("P\xC3\xA4ivi Ek"), std::string::npos);
        }
        // Shows that the logged-in node really was in the answer; without this, an empty view
        // would pass the checks above.
        EXPECT_NE(answers[2].find("\"Shown\""), std::string::npos);
        // The server ends before the tree is read again, so anything it leaves behind on exit
        // would count as a change too.
        EXPECT_EQ(web.stop(), 0);
    }
    EXPECT_TRUE(before == treeOf(b.dir)) << "kxweb changed the board";
}

// The ages are counted to the clock's date, and KX_CLOCK sets that clock as it sets
// the other programs': a board of fixed birth dates shows the same ages on any date.
TEST(KxwebServer, TheAgesAreCountedToTheClockThatKxClockSets) {
    Board b;
    const std::string users = readBytes(b / "stat/bbbsuser.dat");
    // Walks whole records from number first until visit returns false or the file ends.
    UserScan scan = [&](int32_t first, const UserVisit& visit) {
        for (size_t at = size_t(first) * userRecordSize; at + userRecordSize <= users.size();
             at += userRecordSize)
            if (!visit(int32_t(at / userRecordSize),
                       std::string_view(users).substr(at, userRecordSize)))
                break;
        return true;
    };
    const AgeFigures later = ageFigures(scan, {2090, 1, 3});
    // With no users counted, the comparison of averages would prove nothing.
    ASSERT_GT(later.users, 0);
    // The two dates are 63 years apart, so a gap of over 60 shows that the average follows the
    // date it is given.
    ASSERT_GT(later.average, ageFigures(scan, {2027, 1, 3}).average + 60);
    Kxweb web(b.dir, {}, "2090-01-03 12:00:00");
    ASSERT_GT(web.port(), 0);
    EXPECT_NEAR(json(web.port(), "age")["average"].get<double>(), later.average, 0.001);

    // A month of 13 and a plain word are both refused at the start: no port is opened and the exit
    // status is 2.
    for (const char* bad : {"2027-13-01 00:00:00", "soon"}) {
        Kxweb refused(b.dir, {}, bad);
        EXPECT_EQ(refused.port(), 0) << bad;
        EXPECT_EQ(refused.stop(), 2) << bad;
    }
}

// An empty directory holds no board, so the server opens no port and exits with 1, not with the 2
// of a bad clock.
TEST(KxwebServer, RefusesToStartOutsideTheRobotsDirectory) {
    TempDir empty;
    Kxweb web(empty.path());
    EXPECT_EQ(web.port(), 0);
    EXPECT_EQ(web.stop(), 1);
}

}  // namespace
