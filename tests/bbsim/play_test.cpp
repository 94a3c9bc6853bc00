// bbsim play run as the real program on a board that bbsim made: callers only on the
// free nodes, every login followed by its logout, the calls counted on the newest day
// of the week, a seed that repeats the run, and clean logouts on a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <regex>
#include <set>
#include <thread>
#include <unistd.h>

#include "bbbs/msgrecord.h"
#include "bbbs/noderecord.h"
#include "bbbs/statfile.h"
#include "bbsim/simboard.h"
#include "common/stats.h"
#include "support/fixture.h"
#include "support/eventually.h"

namespace {

// A board of 4 nodes with the robot on node 4; no robot runs.
struct Board {
    // Must stay above path: members are initialised in the order they are declared, and path is
    // built from dir.
    TempDir dir;
    std::string path;
    // The closing slash in path lets file() join names by plain addition. EXPECT is used because a
    // constructor can't hold an ASSERT, so after a failed init the test body still runs.
    Board() : path(dir / "board/") { EXPECT_EQ(initTestBoard(path).code, 0); }

    std::string file(const std::string& name) const { return path + name; }
    std::vector<MsgRecord> messages(int node) const {
        return msgRecordsIn(file("node/bbbsmsg." + std::to_string(node)));
    }
    // Nodes count from 1, so node n needs at least n whole records in the file. With fewer, the
    // failure is reported here and nodeRecordIn gives an empty record.
    NodeRecord node(int n) const {
        std::string bytes = readBytes(file("node/bbbsnode"));
        EXPECT_GE(bytes.size(), size_t(n) * nodeRecordSize);
        return nodeRecordIn(bytes, n);
    }
    StatRecord week() const {
        StatRecord rec;
        EXPECT_TRUE(decodeRecordFrom(readBytes(file("stat/bbbsstat.dat")), decodeStatRecord, rec));
        return rec;
    }
};

// An upload notice counts in commands as well as in uploads, so uploads is never above commands.
struct Tally {
    int logins = 0, logouts = 0, commands = 0, uploads = 0;
};

const std::string uploadNotice = "\x02UPLOAD ";

// Walks the robot's file as BBBS would see the callers: a login only on a free node
// of `freeNodes`, a command or a logout only from the nick on line there, commands
// only from the set the callers use, and nobody left on line at the end.
Tally checkSessions(const std::vector<MsgRecord>& records, const std::set<int>& freeNodes,
                    std::map<int, std::string> onLine, const StatRecord& week) {
    // A day label is a valid command too; the labels come from the days in the board's own week
    // record.
    std::set<std::string> labels;
    for (const StatDay& d : week.days)
        labels.insert(dayLabel(d.dayNumber));
    // Group 1 is "<" for a login and "=" for a logout, group 2 the full name and group 3 the nick.
    // "\x01=\x01Mira Talvi (Mira)" gives "=", "Mira Talvi" and "Mira".
    const std::regex notice("\x01([<=])\x01([A-Za-z ]+) \\(([A-Za-z]+)\\)");
    Tally t;
    for (size_t i = 0; i < records.size(); i++) {
        const MsgRecord& r = records[i];
        const std::string where = "record " + std::to_string(i) + ": " + r.text;
        EXPECT_TRUE(freeNodes.count(r.senderNode)) << where;
        std::smatch m;
        if (std::regex_match(r.text, m, notice)) {
            EXPECT_EQ(m[3].str(), r.senderName) << where;
            if (m[1] == "<") {
                // count() looks without adding anything. The [] used for logouts and commands
                // creates an empty name for a node with nobody on line, which then differs from
                // the sender's nick and fails.
                EXPECT_EQ(onLine.count(r.senderNode), 0u) << where;
                onLine[r.senderNode] = r.senderName;
                t.logins++;
            } else {
                EXPECT_EQ(onLine[r.senderNode], r.senderName) << where;
                onLine.erase(r.senderNode);
                t.logouts++;
            }
            continue;
        }
        EXPECT_EQ(onLine[r.senderNode], r.senderName) << where;
        t.commands++;
        if (r.text.rfind(uploadNotice, 0) == 0) {
            t.uploads++;
            continue;
        }
        static const std::set<std::string> words = {"stat", "help", "?", "sysstat", "rec"};
        // regex_match must cover the whole text, so a text with a digit or a blank in it passes
        // only as a day label.
        EXPECT_TRUE(words.count(r.text) || labels.count(r.text) ||
                    std::regex_match(r.text, std::regex("[a-z]+")))
            << where;
    }
    EXPECT_TRUE(onLine.empty()) << onLine.size() << " callers never logged out";
    return t;
}

// Leaves `count` records from node 4, the robot's node, in the given node's message file, as
// answers that nobody has read yet.
void plantReplies(const Board& b, int node, int count) {
    MsgRecord r;
    r.senderNode = 4;
    r.senderName = "Kestrix";
    r.text = "an old answer";
    std::string bytes;
    for (int k = 0; k < count; k++)
        bytes += recordBytes(r, encodeMsgRecord);
    writeBytes(b.file("node/bbbsmsg." + std::to_string(node)), bytes);
}

TEST(Play, CallersUseOnlyFreeNodesAndCountTheirCalls) {
    Board b;
    // Mira is left over from a run that was killed; Olga is a real caller.
    ASSERT_EQ(runBbsim({"login", "1", "Mira Talvi", "--nick", "Mira", "--board", b.path}).code, 0);
    ASSERT_EQ(runBbsim({"login", "2", "Olga Test", "--nick", "Olga", "--board", b.path}).code, 0);
    plantReplies(b, 1, 3);
    plantReplies(b, 3, 5);
    // Read after the two logins by hand, so the differences further down come from the play run
    // alone.
    const StatRecord before = b.week();

    ASSERT_EQ(runBbsim({"play", b.path, "--seconds", "3", "--seed", "11", "--beat-ms", "50"}).code,
              0);

    std::vector<MsgRecord> recs = b.messages(4);
    // Guards the erase below, which would run past the end of a shorter list.
    ASSERT_GE(recs.size(), 2u);
    recs.erase(recs.begin(), recs.begin() + 2);  // the two logins above
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].text, "\x01=\x01"
                            "Mira Talvi (Mira)")
        << "the leftover goes first";
    // Node 2 is not in the free set because Olga sits there, nor is node 4, the robot's own. Mira
    // starts as on line at node 1 because her login was among the two records removed.
    Tally t = checkSessions(recs, {1, 3}, {{1, "Mira"}}, before);
    EXPECT_GE(t.logins, 4);
    EXPECT_GE(t.commands, t.logins);
    // Every upload the robot hears of lies in BBBS's upload directory with its line.
    EXPECT_GE(t.uploads, 1);
    const std::string desc = readBytes(b.file("upload/descript.ion"));
    for (const MsgRecord& r : recs) {
        if (r.text.rfind(uploadNotice, 0) != 0)
            continue;
        std::string name = r.text.substr(uploadNotice.size());
        EXPECT_FALSE(readBytes(b.file("upload/" + name)).empty()) << name;
        EXPECT_NE(desc.find(name + " "), std::string::npos) << name;
    }
    // Mira's logout has no login among these records, hence one logout more.
    EXPECT_EQ(t.logouts, t.logins + 1);

    EXPECT_EQ(b.node(1).status, 0);
    EXPECT_EQ(b.node(3).status, 0);
    // Olga's session must come through the run untouched: still on line, still under her nick.
    EXPECT_EQ(b.node(2).status, 1);
    EXPECT_EQ(fieldText(b.node(2).nick), "Olga");
    EXPECT_TRUE(b.messages(1).empty()) << "node 1's answers were read";
    EXPECT_TRUE(b.messages(3).empty()) << "node 3's answers were read";

    const StatRecord after = b.week();
    // Ends one short of the last day, since only the newest day may change.
    for (size_t k = 0; k + 1 < statDayCount; k++)
        EXPECT_EQ(after.days[k], before.days[k]) << k;
    const StatDay& was = before.today();
    const StatDay& now = after.today();
    EXPECT_EQ(now.dayNumber, was.dayNumber);
    // A call is counted at logout, so Mira's leftover session counts too. With 5 logins there are
    // 6 logouts and userCalls grows by 6.
    EXPECT_EQ(now.userCalls, was.userCalls + t.logouts);
    // Each finished call adds three minutes or more, so 6 logouts mean at least 18. Messages grow
    // by one a call at the most.
    EXPECT_GE(now.userMinutes, was.userMinutes + 3 * t.logouts);
    EXPECT_GE(now.userMessages, was.userMessages);
    EXPECT_LE(now.userMessages, was.userMessages + t.logouts);
    EXPECT_EQ(now.netCalls, was.netCalls);
    // The week must be rewritten in place; an appended record would make the file longer than one
    // record.
    EXPECT_EQ(readBytes(b.file("stat/bbbsstat.dat")).size(), statRecordSize);
}

TEST(Play, ASeedRepeatsTheRun) {
    Board a, same, other;
    std::vector<pid_t> pids;
    // Only the first pair spells out its type, and the other two braces are converted to it. The
    // three runs go on side by side, so the test takes about as long as one of them.
    for (auto [board, seed] : {std::pair{&a, "5"}, {&same, "5"}, {&other, "6"}})
        pids.push_back(
            spawnBbsim({"play", board->path, "--seconds", "2", "--seed", seed, "--beat-ms", "40"}));
    for (pid_t pid : pids)
        ASSERT_EQ(waitBbsim(pid, 10000), 0);
    // A run ends by the clock, so two runs with the same seed may differ in how many records they
    // leave; just the first 12 are compared. The min keeps a shorter list from being padded with
    // empty strings, so the size check after this can notice it.
    auto head = [](const Board& b) {
        std::vector<std::string> out;
        for (const MsgRecord& r : b.messages(4))
            out.push_back(std::to_string(r.senderNode) + " " + r.senderName + " " + r.text);
        out.resize(std::min<size_t>(out.size(), 12));
        return out;
    };
    ASSERT_EQ(head(a).size(), 12u);
    EXPECT_EQ(head(a), head(same));
    EXPECT_NE(head(a), head(other));
}

TEST(Play, ASignalLogsEveryCallerOut) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        Board b;
        const StatRecord before = b.week();
        // There is no --seconds here, so it is the signal that has to end the run.
        pid_t pid = spawnBbsim({"play", "--board", b.path, "--beat-ms", "50"});
        // A free node has status 0 and a caller on line gives 1, so the sum over the three caller
        // nodes is the number of callers.
        auto onLine = [&] { return b.node(1).status + b.node(2).status + b.node(3).status; };
        // Waits for two callers so that the signal finds sessions which still need a logout.
        ASSERT_TRUE(eventually([&] { return onLine() >= 2; }, 5000, 20)) << "signal " << sig;
        kill(pid, sig);
        // A process killed by the signal would come back as 128 plus its number, 143 for SIGTERM.
        // Code 0 shows that bbsim handled the signal and left by itself.
        ASSERT_EQ(waitBbsim(pid, 3000), 0) << "signal " << sig;
        EXPECT_EQ(onLine(), 0) << "signal " << sig;
        Tally t = checkSessions(b.messages(4), {1, 2, 3}, {}, before);
        EXPECT_GE(t.logouts, 2) << "signal " << sig;
        EXPECT_EQ(b.week().today().userCalls, before.today().userCalls + t.logouts);
    }
}

TEST(Play, TheFirstLoginWaitsForTheRobot) {
    Board b;
    pid_t pid = spawnBbsim({"play", b.path, "--seconds", "2", "--seed", "1", "--beat-ms", "200"});
    // Up to 5 beats (1 s) for the robot: none of it comes on line in the first 0.4 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(b.messages(4).empty());
    // No robot runs, so the test brings node 4 on line itself: it reads the record, sets the
    // status and writes it back.
    NodeRecord robot = b.node(4);
    ASSERT_EQ(robot.status, 0);
    robot.status = 1;
    std::string bytes(nodeRecordSize, '\0');
    encodeNodeRecord(robot, recordSpan<nodeRecordSize>(bytes));
    int fd = open(b.file("node/bbbsnode").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Node 4 is the fourth record, so it starts at 3 * nodeRecordSize. Writing just that record,
    // into a file opened without truncation, leaves the other nodes' records as they are.
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 3 * nodeRecordSize), ssize_t(nodeRecordSize));
    close(fd);
    auto seen = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually([&] { return !b.messages(4).empty(); }, 2000, 10));
    // About 0.6 s of the 1 s wait is left when the robot appears. A first login in under 0.5 s
    // therefore comes from seeing the robot, not from the wait running out.
    EXPECT_LT(std::chrono::steady_clock::now() - seen, std::chrono::milliseconds(500))
        << "the callers came when the robot did";
    EXPECT_EQ(waitBbsim(pid, 5000), 0);
    EXPECT_GE(checkSessions(b.messages(4), {1, 2, 3}, {}, b.week()).logins, 1);
}

TEST(Play, BadArgumentsAndMissingBoards) {
    Board b;
    TempDir empty;
    // Bad usage gives exit code 2, while a directory that holds no board gives 1.
    EXPECT_EQ(runBbsim({"play", b.path, "--seconds", "soon"}).code, 2);
    EXPECT_EQ(runBbsim({"play", b.path, "--beat-ms", "0"}).code, 2);
    EXPECT_EQ(runBbsim({"play", b.path, "extra"}).code, 2);
    EXPECT_EQ(runBbsim({"play", empty.path()}).code, 1);
    EXPECT_TRUE(b.messages(4).empty());
}

}  // namespace

TEST(PlayUploads, ABoardWithoutArchiverDefinitionsGetsNoUploads) {
    Board b;
    // Seed, length and beat are those of CallersUseOnlyFreeNodesAndCountTheirCalls, which expects
    // at least one upload. This file must be gone before play starts.
    ASSERT_EQ(unlink(b.file("bbbs/external.bbb").c_str()), 0);
    SimRun r = runBbsim({"play", b.path, "--seconds", "3", "--seed", "11", "--beat-ms", "50"});
    ASSERT_EQ(r.code, 0);
    int commands = 0;
    for (const MsgRecord& m : b.messages(4)) {
        EXPECT_NE(m.text.rfind("\x02UPLOAD ", 0), 0u) << m.text;
        // Adds 1 for a text that does not begin with \x01, the mark of login and logout notices.
        // The final check on the sum shows that the callers were active and simply sent no
        // uploads.
        commands += m.text[0] != '\x01';
    }
    EXPECT_GE(commands, 1);
}
