// The robot under load: 20 callers on 20 nodes log in and out, upload and send
// commands for KX_SOAK_SECONDS (default 75). Every request must be answered exactly
// once, the robot's resident memory must not grow by more than 1 MB after the
// warm-up, and its log must hold only well-formed lines.
//
// Each request carries a token of its own and is followed by a closing request the
// robot does not know, whose one-line hint closes the answer: the lines between are
// the request's answer, counted against what the same request got before the load
// began. A lost request shows as no lines, one answered twice as twice the lines;
// the log says once more how often each token was read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "bbbs/mailbox.h"
#include "support/boardfiles.h"
#include "support/e2e.h"

namespace {

using Clock = std::chrono::steady_clock;

#ifdef KX_SANITIZED
constexpr int defaultSeconds = 20;  // the sanitizers' own memory hides the robot's
constexpr bool memoryChecked = false;
#else
constexpr int defaultSeconds = 75;
constexpr bool memoryChecked = true;
#endif

constexpr int callerCount = 20;
constexpr int robotNode = callerCount + 1;
constexpr long memoryGrowthLimitKb = 1024;
constexpr int answerTimeoutMs = 30000;
const std::string hint = "You can use the command \">Kestrix HELP\" to get some help.";

// Commands whose answer has the same number of lines for every caller.
const char* const commands[] = {"stat", "sysstat",  "rec",      "help",
                                "y2k",  "fullmoon", "busyhour", "list"};
// Commands whose answer depends on the caller's own records: the count is the one
// the caller's first such request got.
const char* const ownCommands[] = {"me", "ustat", "age", "horo", "mstat"};
const std::string uploadWord = "upload";

// The callers' side of the nodemessage files, as bbsim's callers open them.
class CallerOpener : public FileOpener {
public:
    FileHandle openShared(const std::string& path) override {
        FileHandle h;
        return fileCreateKeep(path, h) == FileError::None ? std::move(h) : FileHandle();
    }
    FileHandle openForRead(const std::string& path, const OpenMessages&) override {
        FileHandle h;
        return fileOpen(path, false, h) == FileError::None ? std::move(h) : FileHandle();
    }
    void report(const std::string& text) override {
        std::lock_guard<std::mutex> lk(mtx);
        reports.push_back(text);
    }
    std::mutex mtx;
    std::vector<std::string> reports;
};

struct Tally {
    long once = 0, lost = 0, twice = 0, wrongCount = 0;
    std::vector<std::string> sent;      // every text sent with a token
    long problemCount = 0;              // everything that went wrong, counted above or not
    std::vector<std::string> problems;  // first few, for the failure message
    void problem(const std::string& p) {
        problemCount++;
        if (problems.size() < 10)
            problems.push_back(p);
    }
};

struct SoakBoard : Board {
    TempDir uploads;
    CallerOpener opener;
    std::map<std::string, size_t> expected;  // answer lines per command word
    std::mutex expectedMtx;

    SoakBoard() : Board("--nodes " + std::to_string(robotNode)) {
        configure(dir.path(), [](Config& c) { c.nodemsgPollMs = 100; });
    }

    std::string mailbox(int node) const { return path("node/bbbsmsg." + std::to_string(node)); }

    bool send(int node, const std::string& text) {
        MsgRecord r;
        r.senderNode = node;
        r.senderName = "Soak" + std::to_string(node);
        r.text = text;
        return appendMessage(mailbox(robotNode), r, opener);
    }

    // The node's records until one is the hint (which is left out), or the time is up.
    // `last`: instead of the hint, the line that ends the answer (kept).
    bool readUntilHint(int node, std::vector<std::string>& lines, const std::string& last = "") {
        auto until = Clock::now() + std::chrono::milliseconds(answerTimeoutMs);
        MailboxTake box = mailboxTakeFor(mailbox(node));
        while (Clock::now() < until) {
            std::string records;
            if (takeAllMessages(box, records, opener)) {
                for (const MsgRecord& r : decodeMsgRecords(records)) {
                    if (last.empty() && r.text == hint)
                        return true;
                    lines.push_back(r.text);
                    if (!last.empty() && r.text.ends_with(last))
                        return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

// One caller on its own node: its own generator, its own tally.
class Caller {
public:
    Caller(SoakBoard& board, int node, unsigned seed) : board_(board), node_(node), rng_(seed) {}

    void run(const std::atomic<bool>& stop) {
        while (!stop) {
            if (!online_) {
                logIn();
                continue;
            }
            int roll = draw(0, 99);
            if (roll < 10)
                logOut();
            else if (roll < 20)
                upload();
            else if (roll < 35)
                command(ownCommands[draw(0, int(std::size(ownCommands)) - 1)], true);
            else
                command(commands[draw(0, int(std::size(commands)) - 1)]);
        }
        if (online_)
            logOut();
    }

    // A request and its closing hint; the answer's lines are checked against the
    // count learnt for `word` (learnt here when none is known yet).
    // An upload's verdict comes when its scan ends, not before the next request's
    // answer: its answer ends at its last line (`last`) instead of the hint.
    void request(const std::string& word, const std::string& text, bool own = false,
                 const std::string& last = "") {
        const std::string token = std::to_string(node_) + "." + std::to_string(++requests_);
        const std::string first = text.empty() ? word + " t" + token : text;
        const std::string closing = "zz" + token;
        // An upload's notice is sent by bbsim upload itself.
        if (text.empty() && !board_.send(node_, first)) {
            tally.problem("can't send " + first);
            return;
        }
        if (last.empty() && !board_.send(node_, closing)) {
            tally.problem("can't send " + closing);
            return;
        }
        if (last.empty())
            tally.sent.push_back(closing);
        if (text.empty())
            tally.sent.push_back(first);
        std::vector<std::string> lines;
        if (!board_.readUntilHint(node_, lines, last)) {
            tally.lost++;
            tally.problem(first + ": no closing hint within 30 s");
            return;
        }
        size_t want = 0;
        {
            std::lock_guard<std::mutex> lk(board_.expectedMtx);
            const std::string key = own ? word + "@" + std::to_string(node_) : word;
            auto [it, fresh] = board_.expected.try_emplace(key, lines.size());
            want = it->second;
            if (fresh && lines.empty())
                tally.problem(first + ": the first answer had no lines");
        }
        if (lines.size() == want && want > 0)
            tally.once++;
        else if (lines.empty())
            tally.lost++;
        else if (lines.size() == 2 * want)
            tally.twice++;
        else
            tally.wrongCount++;
        if (lines.size() != want)
            tally.problem(first + ": " + std::to_string(lines.size()) + " lines, " +
                          std::to_string(want) +
                          " expected; first: " + (lines.empty() ? "" : lines[0]));
    }

    void command(const char* word, bool own = false) { request(word, "", own); }

    void upload() {
        const std::string name =
            "s" + std::to_string(node_) + "x" + std::to_string(++uploads_) + ".txt";
        writeBytes(board_.uploads / name, "Notes of caller " + std::to_string(node_) + ".\r\n");
        if (!board_.simOk("upload " + std::to_string(node_) + " '" + board_.uploads / name +
                          "' --desc 'Soak notes'")) {
            tally.problem("bbsim upload failed");
            return;
        }
        request(uploadWord,
                "\x02"
                "UPLOAD " +
                    name,
                false, "File OK.");
    }

    void logIn() {
        const std::string n = std::to_string(node_);
        if (!board_.simOk("login " + n + " 'Soak Caller " + n + "' --nick Soak" + n))
            return;
        online_ = true;
        // The welcome comes first; a hint closes it as it closes every answer.
        std::vector<std::string> lines;
        const std::string closing = "zzlogin" + n + "." + std::to_string(++requests_);
        if (!board_.send(node_, closing) || !board_.readUntilHint(node_, lines) ||
            lines.size() != 1)
            tally.problem("login " + n + ": " + std::to_string(lines.size()) + " welcome lines");
        tally.sent.push_back(closing);
        logins++;
    }

    void logOut() {
        board_.simOk("logout " + std::to_string(node_));
        online_ = false;
    }

    Tally tally;
    int logins = 0;

private:
    int draw(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    SoakBoard& board_;
    int node_;
    std::mt19937 rng_;
    bool online_ = false;
    int requests_ = 0, uploads_ = 0;
};

TEST(Soak, TwentyCallersAreAnsweredOnceAndTheRobotStaysTheSameSize) {
    const int seconds = envInt("KX_SOAK_SECONDS", defaultSeconds);
    const unsigned seed =
        static_cast<unsigned>(envInt("KX_SOAK_SEED", int(std::random_device{}() & 0x7FFFFFFF)));
    std::printf("soak: %d callers for %d s (KX_SOAK_SECONDS), seed %u (KX_SOAK_SEED)\n",
                callerCount, seconds, seed);
    SoakBoard board;
    PtyProgram robot;
    // A machine busy with other tests may take a while over the start. The clock
    // starts just after midnight, so that a run of up to a day sees no midnight
    // event (its "It's midnight!" would be one answer line too many).
    ASSERT_TRUE(startRobot(robot, board.dir.path(),
                           {.clock = "2027-06-15 00:10:00", .waitForPrompt = false}) &&
                robot.waitForText("Kestrix/2>", 30000))
        << robot.screenText();

    std::vector<std::unique_ptr<Caller>> callers;
    for (int k = 1; k <= callerCount; k++)
        callers.push_back(std::make_unique<Caller>(board, k, seed + unsigned(k)));
    // Before the load: the answers that every later request is measured against,
    // one caller for each kind of request, all at once.
    std::atomic<int> finished{0};
    constexpr int learners = int(std::size(commands)) + 1;
    std::vector<std::thread> learning;
    for (int i = 0; i < learners; i++)
        learning.emplace_back([&, i] {
            Caller& c = *callers[size_t(i)];
            c.logIn();
            if (i < int(std::size(commands)))
                c.command(commands[i]);
            else
                c.upload();
            c.logOut();
            finished++;
        });
    // The robot must go on writing its screen while the callers wait for it.
    auto pumpUntil = [&](int count) {
        while (finished < count && robot.running())
            robot.pump(50);
    };
    pumpUntil(learners);
    for (auto& t : learning)
        t.join();
    finished = 0;

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (auto& c : callers)
        threads.emplace_back([&c, &stop, &finished] {
            c->run(stop);
            finished++;
        });
    const auto start = Clock::now();
    const auto warmUp = start + std::chrono::seconds(std::max(5, seconds / 5));
    const auto end = start + std::chrono::seconds(seconds);
    long rssWarm = -1, rssPeak = 0;
    while (Clock::now() < end && robot.running()) {
        robot.pump(100);
        if (rssWarm < 0 && Clock::now() >= warmUp)
            rssWarm = residentKb(robot.pid());
        if (rssWarm >= 0)
            rssPeak = std::max(rssPeak, residentKb(robot.pid()));
    }
    const long rssEnd = residentKb(robot.pid());
    stop = true;
    pumpUntil(callerCount);
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(robot.running()) << "the robot ended under load\n" << robot.screenText();
    robot.sendKeys("quit\r");
    EXPECT_EQ(robot.waitExit(15000), 0);

    Tally all;
    int logins = 0;
    for (auto& c : callers) {
        all.once += c->tally.once, all.lost += c->tally.lost, all.twice += c->tally.twice;
        all.wrongCount += c->tally.wrongCount;
        all.sent.insert(all.sent.end(), c->tally.sent.begin(), c->tally.sent.end());
        for (const std::string& p : c->tally.problems)
            all.problem(p);
        all.problemCount += c->tally.problemCount - long(c->tally.problems.size());
        logins += c->logins;
    }
    // The log: every text sent read exactly once.
    std::map<std::string, int> read;
    for (const std::string& t : answeredTexts(board.path("kx.log")))
        read[t]++;
    long logLost = 0, logTwice = 0;
    for (const std::string& t : all.sent) {
        int n = read.count(t) ? read[t] : 0;
        logLost += n == 0;
        logTwice += n > 1;
    }
    LogShape shape = logShape(readBytes(board.path("kx.log")));

    std::printf("soak: %zu texts sent in %ld requests with their answers counted and %d logins; "
                "answered once %ld, lost %ld, twice %ld, wrong line count %ld; in the log: "
                "lost %ld, read twice %ld; %zu log lines\n",
                all.sent.size(), all.once + all.lost + all.twice + all.wrongCount, logins, all.once,
                all.lost, all.twice, all.wrongCount, logLost, logTwice, shape.lines);
    const std::string log = board.path("kx.log");
    std::printf("soak: %zu uploads scanned; %zu log lines tell of a fault (\"***\", the closing "
                "requests' hints left out)\n",
                logLinesWith(log, "Virus scan performed"),
                logLinesWith(log, "*** ") - logLinesWith(log, "*** Unknown nodemessage"));
    std::printf("soak: robot's resident memory after the warm-up %ld kB, highest after it %ld kB, "
                "at the end %ld kB\n",
                rssWarm, rssPeak, rssEnd);
    std::string problems;
    for (const std::string& p : all.problems)
        problems += "\n  " + p;
    EXPECT_GT(all.once, callerCount) << "too little happened";
    EXPECT_EQ(all.lost + all.twice + all.wrongCount, 0) << problems;
    EXPECT_EQ(all.problemCount, 0) << problems;
    EXPECT_EQ(logLost + logTwice, 0);
    EXPECT_EQ(shape.malformed, std::vector<std::string>{});
    EXPECT_EQ(shape.tail, "");
    EXPECT_TRUE(board.opener.reports.empty()) << board.opener.reports.front();
    if (memoryChecked) {
        ASSERT_GT(rssWarm, 0);
        EXPECT_LE(rssEnd - rssWarm, memoryGrowthLimitKb)
            << "the robot grew from " << rssWarm << " kB to " << rssEnd << " kB";
    }
}

}  // namespace
