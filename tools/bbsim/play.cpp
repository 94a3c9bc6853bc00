// bbsim play: a handful of simulated callers who log in on the free nodes, ask the
// robot a few things (and now and then upload a file), read their answers and log
// out again, so that a demo board
// lives while the robot runs beside it.
//
// Invariants:
//  1. A caller logs in only on a node that is not the robot's and shows nobody on
//     line at that moment, and logs out only from the node it logged in on; at the
//     end (the time is up, or SIGTERM, SIGINT, SIGHUP) every caller still on line
//     logs out before the program ends.
//  2. Every logout first adds the call to the newest day of bbbsstat.dat (written
//     through a temporary file), then sends the logout notice, so that the robot,
//     which reads the file again after a logout, shows the call on its infobar.
//  3. Steps are scheduled on a clock of beats and run in the order of their times,
//     drawing from one generator: a seed gives the same sequence of logins,
//     commands and logouts however late the process wakes up.
//  4. The first login waits until the robot shows on line (at most a few beats),
//     since the robot empties its file as it starts.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "bbbs/controlmsg.h"
#include "bbbs/mailbox.h"
#include "bbbs/noderecord.h"
#include "bbbs/statfile.h"
#include "bbbs/user.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/stats.h"
#include "platform/asciitext.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/replace.h"
#include "tools/bbsim/bbsim.h"

namespace {

struct Person {
    const char* name;
    const char* nick;
};

// The callers of the demo board.
const Person roster[] = {
    {"Mira Talvi", "Mira"},     {"Olli Haapanen", "Olli"}, {"Sade Korpela", "Sade"},
    {"Tomas Lind", "Tomppa"},   {"Ilse Varga", "Ilse"},    {"Pekka Routa", "Routa"},
    {"June Okafor", "JuneBug"}, {"Aino Rask", "Aino"},
};

const char* const unknownWords[] = {"hello", "weather", "joke", "coffee", "ping"};
const int32_t speeds[] = {14400, 28800, 33600, 57600};

// Each range is in beats.
struct Pace {
    int firstLoginMax = 3;  // the first login of caller i: 0..3 + i
    int firstCommandMin = 1, firstCommandMax = 3;
    int commandGapMin = 2, commandGapMax = 4;
    int commandsMin = 1, commandsMax = 3;
    int logoutMin = 4, logoutMax = 6;  // after the last command: time for the answer
    int offlineMin = 4, offlineMax = 10;
    int retryMin = 2, retryMax = 5;  // no free node
    int robotWait = 5;               // at most, for the robot to come on line
};
const Pace pace;

// One simulated caller: off line (node 0) or on line on a node.
struct Caller {
    const Person* who;
    int node = 0;
    int64_t due = 0;  // the beat-clock time of its next step, in ms
    int commandsLeft = 0;
    int32_t loginUnix = 0;
    MailboxTake replies{};  // the reading of its node's file, kept from look to look
};

std::atomic<bool> stopRequested{false};
std::mt19937 rng;

void onSignal(int) { stopRequested = true; }

// How often the callers look at their files and the schedule.
int tickMsFor(int beatMs) { return std::clamp(beatMs / 4, 5, 100); }

int draw(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

std::string clockText() {
    LocalTime t = clockNow();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return buf;
}

// A reply as one line of plain text: ANSI sequences and BBBS's colour codes dropped.
std::string plainText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\x1b') {
            size_t m = text.find('m', i);
            i = m == std::string::npos ? text.size() : m;
        } else if (text[i] == '\x03') {
            i += 2;
        } else if (static_cast<unsigned char>(text[i]) >= 32) {
            out += text[i];
        }
    }
    return out;
}

// One line of what the callers do; the texts are code page 437, as on the board.
void say(const std::string& text) {
    std::printf("%s %s\n", clockText().c_str(), cp437ToUtf8(text).c_str());
    std::fflush(stdout);
}

std::string statPath() { return boardPaths().statFile(); }

// A node's record, or a default one when the file holds none for it.
NodeRecord nodeRecordOf(int node) {
    NodeRecord r = defaultNodeRecord(static_cast<uint16_t>(ClockWord()), UnixNow());
    (void)readNode(node, r);  // none: the default stays
    return r;
}

std::string nameText(const Person& p) { return std::string(p.name) + " (" + p.nick + ")"; }

// Nodes other than the robot's that show nobody on line and hold none of our callers.
std::vector<int> freeNodes(const std::vector<Caller>& callers) {
    std::vector<NodeRecord> all = readNodeFile();
    std::vector<int> out;
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++) {
        if (k == cfg.robotNode)
            continue;
        bool taken =
            static_cast<size_t>(k) <= all.size() && all[static_cast<size_t>(k) - 1].status != 0;
        for (const Caller& c : callers)
            taken = taken || c.node == k;
        if (!taken)
            out.push_back(k);
    }
    return out;
}

bool nickOnLine(const std::string& nick) {
    std::vector<NodeRecord> all = readNodeFile();
    for (size_t i = 0; i < all.size(); i++)
        if (all[i].status != 0 && fieldText(all[i].nick) == nick)
            return true;
    return nick == cfg.robotNick;
}

// Moves the week on when the newest day is older than today, as BBBS does at its
// first call of a day: the oldest days drop out, the new ones start at zero.
void rollToToday(StatRecord& rec) {
    const int64_t now = UnixNow64();
    std::vector<int32_t> missing;  // newest first
    for (int k = 0; k < static_cast<int>(statDayCount); k++) {
        LocalTime t = UnixToLocal(now - int64_t{k} * 86400);
        int32_t n = dayNumberOf(t.year, t.month, t.day);
        if (n <= rec.days[statDayCount - 1].dayNumber)
            break;
        missing.push_back(n);
    }
    for (int32_t n : std::vector<int32_t>(missing.rbegin(), missing.rend())) {
        std::rotate(rec.days.begin(), rec.days.begin() + 1, rec.days.end());
        rec.days[statDayCount - 1] = StatDay{};
        rec.days[statDayCount - 1].dayNumber = n;
    }
}

// Adds one call to the newest day; the bytes after the record are kept.
bool addCallToStats(int minutes, int messages) {
    std::string bytes;
    StatRecord rec;
    if (!readWholeFile(statPath(), bytes) || !decodeRecordFrom(bytes, decodeStatRecord, rec))
        return false;
    rollToToday(rec);
    StatDay& today = rec.days[statDayCount - 1];
    today.userCalls += 1;
    today.userMinutes += minutes;
    today.userMessages += messages;
    return writeFileAtomic(statPath(),
                           recordBytes(rec, encodeStatRecord) + bytes.substr(statRecordSize));
}

// A day label of the week in bbbsstat.dat, or "stat" when the file can't be read.
std::string someDayLabel() {
    std::string bytes;
    StatRecord rec;
    if (!readWholeFile(statPath(), bytes) || !decodeRecordFrom(bytes, decodeStatRecord, rec))
        return "stat";
    return dayLabel(
        rec.days[static_cast<size_t>(draw(0, static_cast<int>(statDayCount) - 1))].dayNumber);
}

std::string someCommand() {
    int roll = draw(0, 99);
    if (roll < 22)
        return "stat";
    if (roll < 36)
        return roll < 32 ? "help" : "?";
    if (roll < 52)
        return "sysstat";
    if (roll < 72)
        return someDayLabel();
    if (roll < 88)
        return "rec";
    return unknownWords[draw(0, static_cast<int>(std::size(unknownWords)) - 1)];
}

// What a caller uploads now and then: a text, a zip with its file_id.diz, an lha
// archive, and once in a run (its third upload) a zip holding the antivirus test file.
struct Upload {
    std::string name, bytes, description;
};
int uploadCount = 0;
constexpr int testFileUpload = 3;
// A board made before bbsim wrote archiver definitions has none, and the robot
// stops when it cannot read them: its callers upload nothing.
bool uploadsOn = false;

Upload someUpload(const Caller& c) {
    std::string base = lowerAscii(c.who->nick) + IntToText(++uploadCount);
    std::string diz = std::string("A demo upload by ") + c.who->name + "\r\n with two lines\r\n";
    std::string text = "Notes of " + std::string(c.who->name) + ".\r\n";
    int roll = draw(0, 9);
    if (uploadCount == testFileUpload) {
        return {base + ".zip", storedZip({{"EICAR.COM", eicarTestText()}, {"readme.txt", text}}),
                "Totally harmless, promise"};
    }
    if (roll < 4)
        return {base + ".zip", storedZip({{"FILE_ID.DIZ", diz}, {"notes.txt", text}}), "A zip"};
    if (roll < 6)
        return {base + ".lzh", storedLzh({{"FILE_ID.DIZ", diz}, {"notes.txt", text}}),
                "An lha archive"};
    return {base + ".txt", text, "Some notes"};
}

void upload(const Caller& c) {
    Upload u = someUpload(c);
    if (uploadFile(c.node, c.who->nick, u.name, u.bytes, u.description))
        say(std::string(c.who->nick) + " (node " + IntToText(c.node) + ") uploads " + u.name);
}

void login(Caller& c, int node) {
    NodeRecord r = nodeRecordOf(node);
    r.activity = 0;
    r.status = 1;
    r.speed = speeds[draw(0, static_cast<int>(std::size(speeds)) - 1)];
    r.loginTime = static_cast<uint16_t>(ClockWord());
    setFieldText(r.nick, c.who->nick);
    setFieldText(r.callerName, c.who->name);
    r.byte23 = 1;
    r.lastUpdate = UnixNow();
    if (!writeNode(node, r))
        return;
    c.node = node;
    c.loginUnix = UnixNow();
    c.commandsLeft = draw(pace.commandsMin, pace.commandsMax);
    UserRecord user;
    if (!userLogsIn(c.who->name, user))
        std::fprintf(stderr, "bbsim: can't update \"%s\"\n", boardPaths().userFile().c_str());
    (void)sendToRobot(node, c.who->nick, loginPrefix + nameText(*c.who));  // says why itself
    say(nameText(*c.who) + " logged in on node " + IntToText(node) + ".");
}

// Empties the caller's nodemessage file: the replies are read as a caller reads them.
void readReplies(Caller& c) {
    if (c.replies.path != mailboxPath(c.node))
        c.replies = mailboxTakeFor(mailboxPath(c.node));
    std::string records;
    if (!takeAllMessages(c.replies, records, boardOpener()) || records.empty())
        return;
    int count = static_cast<int>(records.size() / msgRecordSize);
    MsgRecord first = decodeMsgRecord(recordSpan<msgRecordSize>(records));
    say(std::string(c.who->nick) + " read " + IntToText(count) +
        (count == 1 ? " line: " : " lines: ") + plainText(first.text).substr(0, 50));
}

void logout(Caller& c) {
    readReplies(c);
    int minutes = std::max(1, (UnixNow() - c.loginUnix) / 60) + draw(2, 25);
    CallActivity call;
    call.left = draw(0, 3) == 0 ? 1 : 0;
    call.read = draw(0, 40);
    call.down = draw(0, 2);
    call.kbDown = call.down * draw(50, 900);
    if (!addCallToStats(minutes, call.left))
        std::fprintf(stderr, "bbsim: can't update \"%s\"\n", statPath().c_str());
    if (!userLogsOut(c.who->name, call))
        std::fprintf(stderr, "bbsim: can't update \"%s\"\n", boardPaths().userFile().c_str());
    NodeRecord r = nodeRecordOf(c.node);
    r.status = 0;
    r.lastUpdate = UnixNow();
    // As at the login, a write fault after the open is not reported (left as it was).
    (void)writeNode(c.node, r);
    (void)sendToRobot(c.node, c.who->nick, logoutPrefix + nameText(*c.who));  // says why itself
    say(nameText(*c.who) + " logged out from node " + IntToText(c.node) + ".");
    c.node = 0;
}

// The caller's next step: log in, send a command or log out; returns the beats until
// the step after it.
int step(Caller& c, std::vector<Caller>& all) {
    if (c.node == 0) {
        std::vector<int> nodes = freeNodes(all);
        if (nodes.empty() || nickOnLine(c.who->nick))
            return draw(pace.retryMin, pace.retryMax);
        login(c, nodes[static_cast<size_t>(draw(0, static_cast<int>(nodes.size()) - 1))]);
        return draw(pace.firstCommandMin, pace.firstCommandMax);
    }
    if (c.commandsLeft > 0) {
        if (draw(0, 5) == 0 && uploadsOn) {
            upload(c);
        } else {
            std::string command = someCommand();
            (void)sendToRobot(c.node, c.who->nick, command);  // says why itself
            say(std::string(c.who->nick) + " (node " + IntToText(c.node) + "): " + command);
        }
        return --c.commandsLeft > 0 ? draw(pace.commandGapMin, pace.commandGapMax)
                                    : draw(pace.logoutMin, pace.logoutMax);
    }
    logout(c);
    return draw(pace.offlineMin, pace.offlineMax);
}

// Callers of an earlier run that was killed without its logouts.
void logOutLeftovers() {
    std::vector<NodeRecord> all = readNodeFile();
    for (size_t i = 0; i < all.size(); i++) {
        int node = static_cast<int>(i) + 1;
        if (node == cfg.robotNode || all[i].status == 0)
            continue;
        for (const Person& p : roster)
            if (fieldText(all[i].nick) == p.nick && fieldText(all[i].callerName) == p.name) {
                Caller c{&p, node, 0, 0, UnixNow()};
                logout(c);
            }
    }
}

// The robot empties its nodemessage file when it starts and marks its node active
// after that; logins sent before would be lost. Waits for the robot's node to show
// it on line, but not for ever: play also runs on a board without a robot.
void awaitRobot(int beatMs) {
    const int tickMs = tickMsFor(beatMs);
    for (int waited = 0; waited < pace.robotWait * beatMs && !stopRequested; waited += tickMs) {
        std::vector<NodeRecord> all = readNodeFile();
        if (static_cast<size_t>(cfg.robotNode) <= all.size() &&
            all[static_cast<size_t>(cfg.robotNode) - 1].status != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(tickMs));
    }
}

void catchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
    // A closed output pipe must not end the run before the logouts.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int cmdPlay(const Args& args) {
    const char* use = "usage: bbsim play [DIR] [--seconds N] [--seed N] [--beat-ms MS]\n";
    Args pos = positional(args);
    int seconds = 0, seed = static_cast<int>(std::random_device{}() & 0x7FFFFFFF), beatMs = 1000;
    if (pos.size() > 1 || !numberOption(args, "--seconds", 1, 1000000, seconds) ||
        !numberOption(args, "--seed", 0, 0x7FFFFFFF, seed) ||
        !numberOption(args, "--beat-ms", 10, 60000, beatMs)) {
        std::fputs(use, stderr);
        return 2;
    }
    consoleSetEcho(stderr);
    std::string dir = pos.empty() ? boardDir(args) : boardDir({"--board", pos[0]});
    std::string error;
    if (!loadBoard(dir, error)) {
        std::fprintf(stderr, "bbsim: %s\n", error.c_str());
        return 1;
    }
    rng.seed(static_cast<unsigned>(seed));
    uploadsOn = fileExists(boardPaths().archivers());
    if (!uploadsOn)
        std::fprintf(stderr,
                     "bbsim: note: the board has no %s, so nobody uploads; bbsim init makes one.\n",
                     boardPaths().archivers().c_str());
    catchStopSignals();
    std::printf("%s Callers play on %s (seed %d).\n", clockText().c_str(), dir.c_str(), seed);
    logOutLeftovers();
    awaitRobot(beatMs);

    std::vector<Caller> callers;
    for (const Person& p : roster)
        callers.push_back({&p});
    for (size_t i = 0; i < callers.size(); i++)
        callers[i].due = int64_t(draw(0, pace.firstLoginMax + static_cast<int>(i))) * beatMs;

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    const int tickMs = tickMsFor(beatMs);
    while (!stopRequested && (seconds == 0 || elapsedMs() < int64_t(seconds) * 1000)) {
        // The earliest due step first; equal times in roster order.
        auto next =
            std::min_element(callers.begin(), callers.end(),
                             [](const Caller& a, const Caller& b) { return a.due < b.due; });
        if (next->due <= elapsedMs()) {
            next->due += int64_t(step(*next, callers)) * beatMs;
            continue;
        }
        for (Caller& c : callers)
            if (c.node != 0)
                readReplies(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(tickMs));
    }
    for (Caller& c : callers)
        if (c.node != 0)
            logout(c);
    say("Callers gone.");
    return 0;
}
