// The page in a real browser: headless Chromium, driven over its DevTools pipe,
// loads the page from kxweb on a bbsim board; the rendered DOM is read back and
// checked against the board's files, and a login must show on the open page.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "bbbs/noderecord.h"
#include "bbbs/statfile.h"
#include "common/lcentry.h"
#include "platform/cp437.h"
#include "tests/kxweb/webclient.h"

using Json = nlohmann::json;
using namespace web;

namespace {

#ifdef KX_SANITIZED
// How long the test waits for a login to show on the open page; a KX_SANITIZED build gets ten
// times as long.
constexpr int liveDeadlineMs = 10000;
#else
constexpr int liveDeadlineMs = 1000;
#endif

// Takes the first of the two paths that this user may execute. An empty string means neither was
// found: the test skips on it before a Browser is made, because the constructor hands the path to
// execl unchecked.
std::string chromiumPath() {
    for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(p, X_OK) == 0)
            return p;
    return std::string();
}

// Chromium with its DevTools protocol on descriptors 3 (commands in) and 4 (answers
// out), each message ending in a NUL.
class Browser {
public:
    // When a pipe cannot be made, the descriptors and pid_ keep their -1, so the destructor has
    // nothing to undo and call gets a failed write and returns null.
    explicit Browser(const std::string& profile) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 3);
            dup2(out[1], 4);
            // Ends numbered 3 or 4 stay open, since those numbers now carry the protocol. With the
            // pipes on 3 to 6, the first dup2 leaves 3 as it is, the second puts 6 over 4, and
            // this loop closes 5 and 6.
            for (int fd : {in[0], in[1], out[0], out[1]})
                if (fd > 4)
                    close(fd);
            // The browser's own output is dropped so that it does not mix with the test's; the
            // protocol is untouched, as it answers on descriptor 4.
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string dir = "--user-data-dir=" + profile;
            const std::string path = chromiumPath();
            execl(path.c_str(), path.c_str(), "--headless", "--no-sandbox", "--disable-gpu",
                  "--no-first-run", "--remote-debugging-pipe", dir.c_str(), "about:blank",
                  static_cast<char*>(nullptr));
            // Reached when execl fails. _exit skips the exit handlers and the stdio buffers that
            // the child copied from the test process, which exit would run and flush a second
            // time.
            _exit(127);
        }
        // The parent must give up the child's ends: with its own copy of out[1] open, a read from
        // from_ would never report the end after the browser dies.
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Browser() {
        if (to_ >= 0)
            close(to_);
        if (from_ >= 0)
            close(from_);
        if (pid_ > 0) {
            // SIGKILL needs no cooperation from the browser, and waitpid then collects the child
            // so that no zombie is left behind.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // One command and its answer's result (null when none came in time).
    Json call(const std::string& method, const Json& params, const std::string& session = "") {
        // Ids count up from 1, so 0 is free to stand for a message without an id.
        Json msg{{"id", ++id_}, {"method", method}, {"params", params}};
        if (!session.empty())
            msg["sessionId"] = session;
        const std::string text = msg.dump() + std::string(1, '\0');
        if (write(to_, text.data(), text.size()) != ssize_t(text.size()))
            return Json();
        for (;;) {
            // The buffer is searched before polling, because an earlier read may already have
            // brought in the next message whole.
            const size_t end = buffer_.find('\0');
            if (end != std::string::npos) {
                // With exceptions off, text that is not JSON gives a discarded value, which is no
                // object and is skipped like any other unwanted message.
                Json answer = Json::parse(buffer_.substr(0, end), nullptr, false);
                buffer_.erase(0, end + 1);
                // Events carry no id and count as 0, and a late answer to a command that timed out
                // has a lower id, so both are passed over. An answer that reports an error has no
                // result and gives null.
                if (answer.is_object() && answer.value("id", 0) == id_)
                    return answer.contains("result") ? answer["result"] : Json();
                continue;
            }
            pollfd p{from_, POLLIN, 0};
            char buf[65536];
            // The 30 seconds hold for each wait, not for the whole command: every arriving piece
            // starts them again.
            if (poll(&p, 1, 30000) <= 0)
                return Json();
            ssize_t n = read(from_, buf, sizeof buf);
            if (n <= 0)
                return Json();
            buffer_.append(buf, size_t(n));
        }
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    int id_ = 0;
    std::string buffer_;
};

// A page of the browser: the value of an expression evaluated in it.
struct Page {
    // Held by reference, so the Browser must outlive the Page.
    Browser& browser;
    std::string session;
    Json eval(const std::string& expression) {
        Json r = browser.call("Runtime.evaluate",
                              {{"expression", expression}, {"returnByValue", true}}, session);
        // A result without a value, such as undefined, becomes null. Polling code can therefore
        // compare with the value it wants and simply try again.
        return r.is_object() && r.contains("result") ? r["result"].value("value", Json()) : Json();
    }
};

// What the page shows, read from the DOM as a reader sees it (textContent).
constexpr const char* readDom = R"JS((() => {
  const text = (row, cls) => { const c = row.querySelector("td." + cls); return c ? c.textContent : null; };
  const nodes = [...document.querySelectorAll("#nodes tr[data-node]")].map(r => ({
    node: Number(r.dataset.node), nick: text(r, "nick"), name: text(r, "name"), status: text(r, "status") }));
  const figures = {};
  document.querySelectorAll("#today td[data-figure]").forEach(td => { figures[td.dataset.figure] = Number(td.textContent); });
  const week = [...document.querySelectorAll("#week tbody td[data-figure=calls]")].map(td => Number(td.textContent));
  const callers = [...document.querySelectorAll("#callers tbody tr")].map(r => ({
    nick: text(r, "nick"), name: text(r, "name"), logout: text(r, "logout") }));
  return { nodes, figures, week, callers,
           images: document.querySelectorAll("main img").length,
           charts: document.querySelectorAll("main svg").length };
})())JS";

TEST(KxwebBrowser, ThePageShowsTheBoardAndFollowsALogin) {
    if (chromiumPath().empty())
        GTEST_SKIP() << "chromium is not installed: the browser test needs Debian's chromium";
    Board b;
    // The call ends before noon, at 11:30 after a login at 11:00, so it is a finished one.
    const int32_t noon = 1798970400;
    LcEntry e;
    e.node = 2;
    e.name = "Mal <img src=x onerror=y>";
    // Byte 84 hex is a-umlaut in code page 437; the page must show it as the UTF-8 pair C3 A4.
    e.nick = "P\x84ivi";
    e.login = noon - 3600;
    e.logout = noon - 1800;
    e.calls = 4;
    writeBytes(b / "ambrolc.dat", recordBytes(e, encodeLcEntry));
    ASSERT_EQ(bbsim(b.dir, {"login", "3", "Eve <b>Bold</b>", "--nick", "Eve"}), 0);
    Kxweb web(b.dir);
    ASSERT_GT(web.port(), 0);

    Browser browser(b.tmp / "profile");
    Json target = browser.call("Target.createTarget",
                               {{"url", "http://127.0.0.1:" + std::to_string(web.port()) + "/"}});
    ASSERT_TRUE(target.is_object() && target.contains("targetId")) << target.dump();
    // With flatten, the page's messages travel on the same pipe and are told apart by a sessionId
    // beside the id, which is where call puts it.
    Json attached = browser.call("Target.attachToTarget",
                                 {{"targetId", target["targetId"]}, {"flatten", true}});
    ASSERT_TRUE(attached.is_object() && attached.contains("sessionId")) << attached.dump();
    Page page{browser, attached["sessionId"]};
    // Loaded, and the page's script has taken the stream's first news.
    ASSERT_TRUE(eventually(
        [&] {
        return page.eval("document.readyState === 'complete' && "
                         "document.body.hasAttribute('data-live-horo')") == Json(true);
        },
        30000, 50));

    const Json dom = page.eval(readDom);
    ASSERT_TRUE(dom.is_object()) << dom.dump();
    const std::vector<NodeRecord> nodes = decodeNodeRecords(readBytes(b / "node/bbbsnode"));
    // This must stop the test on a mismatch, since index 2, the record of node 3, is used right
    // below.
    ASSERT_EQ(dom["nodes"].size(), nodes.size());
    EXPECT_EQ(dom["nodes"][2]["nick"], cp437ToUtf8(fieldText(nodes[2].nick)));
    // Had the page taken the name as markup, textContent would read Eve Bold without the tags.
    EXPECT_EQ(dom["nodes"][2]["name"], "Eve <b>Bold</b>");
    EXPECT_EQ(dom["nodes"][2]["status"], nodeStatusText(nodes[2]));
    const std::string statBytes = readBytes(b / "stat/bbbsstat.dat");
    ASSERT_GE(statBytes.size(), statRecordSize);
    const StatRecord stat = decodeStatRecord(recordSpan<statRecordSize>(statBytes));
    EXPECT_EQ(dom["figures"]["today.users.calls"], stat.today().userCalls);
    EXPECT_EQ(dom["figures"]["yesterday.users.minutes"], stat.yesterday().userMinutes);
    EXPECT_EQ(dom["figures"]["today.net.messages"], stat.today().netMessages);
    ASSERT_EQ(dom["week"].size(), statDayCount);
    // The page's calls for a day are those of users and of the net added together.
    for (size_t d = 0; d < statDayCount; d++)
        EXPECT_EQ(dom["week"][d], stat.days[d].userCalls + stat.days[d].netCalls) << d;
    ASSERT_EQ(dom["callers"].size(), 1u);
    EXPECT_EQ(dom["callers"][0]["name"], e.name);
    EXPECT_EQ(dom["callers"][0]["nick"], "P\xC3\xA4ivi");
    EXPECT_EQ(dom["images"], 0) << "a name's markup became an element";
    EXPECT_GE(dom["charts"].get<int>(), 4);

    // The page is not loaded again after this login, so the nick can reach it only through the
    // page's own live updates.
    ASSERT_EQ(bbsim(b.dir, {"login", "1", "Live Caller", "--nick", "Live"}), 0);
    EXPECT_TRUE(eventually(
        [&] {
        return page.eval("document.querySelector('#nodes tr[data-node=\"1\"] td.nick')"
                         ".textContent") == Json("Live");
        },
        liveDeadlineMs, 20));
}

}  // namespace
