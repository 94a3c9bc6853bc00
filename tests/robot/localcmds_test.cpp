#include "robot/bulletins.h"
#include "robot/layout.h"
#include "robot/localcmds.h"
#include "robot/localsend.h"
#include "robot/logviewer.h"
#include "robot/shell.h"
#include "robot/wholist.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include "platform/keyboard.h"
#include "platform/tone.h"
#include "robot/dispatcher.h"
#include "robot/reportboard.h"
#include "robot/runoutput.h"
#include "support/tonelock.h"

namespace {

using Lines = std::vector<std::string>;

// The console window of the 80 x 25 board screen: rows 7 to 25.
constexpr int consoleTop = 7;

class LocalCmds : public ReportBoard {
protected:
    Lines listed;  // lines handed to the listing sink
    // The largest single piece handed over, which shows how much text a viewer passes on at once.
    size_t longestPiece = 0;
    std::vector<size_t> piecesOf;  // pieces per listed line
    // The line under way: pieces gather here until one arrives with its line end.
    std::string partial;
    size_t pieces = 0;

    void SetUp() override {
        ReportBoard::SetUp();
        keyboardClear();
        cfg.hideLocalUsers = false;
    }

    // The sink, the fault hook and the key queue outlive the fixture. The sink and some hooks hold
    // a pointer to it, so they have to be removed before it is gone.
    void TearDown() override {
        setListingSink({});
        filesSetFaultHook({});
        keyboardClear();
        ReportBoard::TearDown();
    }

    void captureListing() {
        setListingSink({[this](std::string_view piece, bool lineEnds) {
            partial += piece;
            pieces++;
            longestPiece = std::max(longestPiece, piece.size());
            if (lineEnds) {
                listed.push_back(partial);
                piecesOf.push_back(pieces);
                partial.clear();
                pieces = 0;
            }
        }});
    }

    // Going through unsigned char keeps bytes above 127 from turning into negative key codes.
    static void type(const std::string& keys) {
        for (unsigned char c : keys)
            keyboardPush(c);
    }

    // The console window's rows, trailing blanks removed.
    static Lines consoleRowsShown() {
        Lines out;
        for (int row = consoleTop; row <= screenRows(); row++)
            out.push_back(screenLine(row));
        return out;
    }

    static bool shown(const std::string& text) { return screenHas({text}); }

    std::string logPath() const { return dir / "kx.log"; }
};

// The lines of a file as a reader sees them: cut at LF, one CR before it dropped,
// no line after a final LF.
Lines fileLines(const std::string& bytes) {
    Lines out;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        size_t end = lf == std::string::npos ? bytes.size() : lf;
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
        // This steps over the LF. Without a final LF it lands beyond the end, which also stops the
        // loop.
        start = end + 1;
    }
    return out;
}

// A status text as the who list's column holds it.
std::string padTo(const std::string& s) { return s + std::string(21 - s.size(), ' '); }

Lines reversed(Lines l) {
    std::reverse(l.begin(), l.end());
    return l;
}

// Only printable ASCII comes out, never CR or LF, so a random text cannot split into two lines.
std::string randomText(std::mt19937& rng, size_t n) {
    std::uniform_int_distribution<int> ch(32, 126);
    std::string s(n, ' ');
    for (char& c : s)
        c = static_cast<char>(ch(rng));
    return s;
}

// --- SEND

struct SendCase {
    const char* name;
    std::vector<Caller> callers;
    std::string argument;
    int node;            // where the message goes; -1: nowhere
    std::string text;    // what it says
    std::string answer;  // the console's line
};

const std::string sentLine = "Message sent.";
const std::string chatLine = "Message sent to #chat.";
const std::string sorryLine = "Sorry, that node is not available.";

const SendCase sendCases[] = {
    {"by number", {}, "3 hello there", 3, "hello there", sentLine},
    {"by nick, any case", {}, "ANN hi", 3, "hi", sentLine},
    {"to the chat", {}, "0 hi all", 0, "hi all", chatLine},
    {"00 is the chat too", {}, "00 hi", 0, "hi", chatLine},
    {"logged-off node", {}, "1 hi", -1, "", sorryLine},
    {"above the node count", {}, "6 hi", -1, "", sorryLine},
    {"huge number", {}, "99999999999999 hi", -1, "", sorryLine},
    {"unknown nick is no chat", {}, "NOBODY hi", -1, "", sorryLine},
    {"the last node with the nick wins",
     {{2, "Ann", "Ann Two"}, {3, "Ann", "Ann Lee"}},
     "ann hi",
     3,
     "hi",
     sentLine},
    {"the last match is logged off",
     {{3, "Ann", "Ann Lee"}, {5, "Ann", "Old Ann", 0}},
     "ann hi",
     -1,
     "",
     sorryLine},
};

class LocalSend : public LocalCmds {};

TEST_F(LocalSend, EachTargetGetsItsMessageOrTheSorryLine) {
    for (const SendCase& c : sendCases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        if (!c.callers.empty())
            writeNodes(c.callers);
        sendCommand(c.argument);
        if (c.node < 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].node, c.node);
            EXPECT_EQ(sent[0].text, c.text);
        }
        EXPECT_EQ(screenLine(consoleTop), c.answer);
        writeNodes({{2, "Bob", "Bob"}, {3, "Ann", "Ann Lee"}});
    }
}

// The prefix is for a single caller's screen; a chat line goes out exactly as typed.
TEST_F(LocalSend, AnsiModeAddsTheReplyPrefixToNodesButNotToTheChat) {
    useAnsi(true);
    sendCommand("3 hi");
    sendCommand("0 all");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].text, ansiPrefix + "hi");
    EXPECT_EQ(sent[1].text, "all");
}

TEST_F(LocalSend, AMissingMessageIsAskedForAndAnEmptyAnswerSendsNothing) {
    type("typed text\r");
    sendCommand("3 ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "typed text");
    EXPECT_TRUE(shown(sentLine));

    sent.clear();
    screenInit(80, 25);
    consoleSetLayout(startLayout(80, 25));
    type("\r");
    sendCommand("0 ");
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(shown(chatLine));
}

struct DeliveryCase {
    const char* name;
    bool full;     // node 3's file takes no record
    bool logsOff;  // node 3's caller logs off after the check, before the send
    std::string answer;
    size_t records;  // in node 3's file afterwards
};

TEST_F(LocalSend, TheAnswerSaysWhetherTheMessageWasWritten) {
    const DeliveryCase cases[] = {
        {"written", false, false, sentLine, 1},
        {"the file takes no record", true, false, sorryLine, 0},
        {"the caller logs off meanwhile", false, true, sorryLine, 0},
    };
    setSendHook({});
    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        std::string file = msgFile(3);
        std::remove(file.c_str());
        if (c.full) {
            ASSERT_EQ(symlink("/dev/full", file.c_str()), 0);
        }
        int statusOpens = 0;
        filesSetFaultHook([&](const std::string& path, bool) {
            if (c.logsOff && path == dir / "bbbsnode" && ++statusOpens == 2)
                writeNodes({{2, "Bob", "Bob"}, {3, "Ann", "Ann Lee", 0}});
            return FileError::None;
        });
        sendCommand("3 hello");
        filesSetFaultHook({});
        EXPECT_EQ(screenLine(consoleTop), c.answer);
        if (!c.full) {  // the device reads as endless zeros
            EXPECT_EQ(messagesOf(3).size(), c.records);
        }
        writeNodes({{2, "Bob", "Bob"}, {3, "Ann", "Ann Lee"}});
    }
}

TEST_F(LocalSend, AnUnavailableNodeIsRefusedBeforeAnyQuestion) {
    // These keys would answer the message question. They have to be still in the queue afterwards.
    type("x\r");
    sendCommand("1 ");
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(keyboardPeek()) << "the message was asked for";
}

// --- FORWARD

class LocalForward : public LocalCmds {};

TEST_F(LocalForward, SendsTheMessageLogsAndPlantsTheCommandForTheNode) {
    // The first word is the target, the second the command, and the rest the message without its
    // leading blanks.
    forwardCommand("ann stat  Here you are");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].node, 3);
    EXPECT_EQ(sent[0].text, "Here you are");
    EXPECT_EQ(logLines(),
              Lines{"10:30 Forwarding \"stat\" to node 3 with message \"Here you are\"..."});
    // The command goes into the robot's own message file, that of node 4, under Ann's nick.
    auto planted = messagesOf(4);
    ASSERT_EQ(planted.size(), 1u);
    EXPECT_EQ(planted[0].text, "stat");
    EXPECT_EQ(planted[0].senderName, "Ann");
    EXPECT_EQ(planted[0].senderNode, 4);
}

// Unlike with SEND, an empty message does not cancel: the command is still planted, only the note
// is left out, and the log line loses its message part.
TEST_F(LocalForward, AnEmptyMessageAnswerForwardsWithoutMessage) {
    type("\r");
    forwardCommand("2 me");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(logLines(), Lines{"10:30 Forwarding \"me\" to node 2..."});
    ASSERT_EQ(messagesOf(4).size(), 1u);
    EXPECT_EQ(messagesOf(4)[0].text, "me");
}

TEST_F(LocalForward, AMissingCommandIsAskedForAndAnEmptyAnswerGivesUp) {
    // Two questions follow each other, first for the command and then for the message, and each
    // takes one line of the keys.
    type("sysstat\rnote\r");
    forwardCommand("3");
    ASSERT_EQ(messagesOf(4).size(), 1u);
    EXPECT_EQ(messagesOf(4)[0].text, "sysstat");
    EXPECT_EQ(sent.size(), 1u);

    // The first half left a planted command, a log line and a sent note. All three are cleared so
    // that the second half can show that nothing happens.
    writeBytes(msgFile(4), "");
    writeBytes(logPath(), "");
    sent.clear();
    type("\r");
    forwardCommand("3");
    EXPECT_TRUE(messagesOf(4).empty());
    EXPECT_TRUE(logLines().empty());
    // The single Enter was used up by the command question, and giving up there means that no
    // message is asked for.
    EXPECT_FALSE(keyboardPeek());
}

TEST_F(LocalForward, OnlyActiveNodesOtherThanTheRobotsOwnAreTaken) {
    writeNodes({{3, "Ann", "Ann Lee"}, {4, "Kestrix", "Kestrix Robot"}});
    for (const char* arg : {"1 stat hi", "4 stat hi", "KESTRIX stat hi", "9 stat hi", "zed stat"}) {
        SCOPED_TRACE(arg);
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        forwardCommand(arg);
        EXPECT_EQ(screenLine(consoleTop), sorryLine);
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(messagesOf(4).empty());
    EXPECT_TRUE(logLines().empty());
}

// --- OFF / ON

struct CheckingCase {
    bool off;
    std::string argument;
    Lines console;   // the console's lines from the first row
    bool flagAfter;  // node 3's flag afterwards
};

TEST_F(LocalCmds, ErrorCheckingRefusesEveryBadInputWithItsText) {
    const CheckingCase cases[] = {
        {true, "", {"Invalid number."}, false},
        {true, "x3", {"Invalid number."}, false},
        {true, "-3", {"Invalid number."}, false},
        {true, "3 4", {"Invalid number."}, false},
        {true, "6", {"Bad node number."}, false},
        {true, "99999999999", {"Bad node number."}, false},
        {true, "4", {"You can't change error checking status for yourself."}, false},
        {false,
         "1",
         {"Sorry, this node is not available.", "Error checking will be ON by default."},
         false},
    };
    for (const CheckingCase& c : cases) {
        SCOPED_TRACE(c.argument);
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        setErrorChecking(c.off, c.argument);
        Lines rows = consoleRowsShown();
        EXPECT_EQ(Lines(rows.begin(), rows.begin() + c.console.size()), c.console);
        EXPECT_EQ(rows[c.console.size()], "");
        EXPECT_EQ(nodeErrorCheckingOff(3), c.flagAfter);
    }
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(logLines().empty());
}

TEST_F(LocalCmds, ErrorCheckingSetsTheFlagLogsTheNumberAsTypedAndTellsTheNode) {
    setErrorChecking(true, "3");
    EXPECT_TRUE(nodeErrorCheckingOff(3));
    // The leading zero does not change the node, but the log repeats the argument as it was typed.
    setErrorChecking(false, "03");
    EXPECT_FALSE(nodeErrorCheckingOff(3));
    EXPECT_EQ(logLines(), (Lines{"10:30 Error checking for node 3 set to OFF.",
                                 "10:30 Error checking for node 03 set to ON."}));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].node, 3);
    EXPECT_EQ(sent[0].text, "Error checking is set OFF by SysOp.");
    EXPECT_EQ(sent[1].text, "Error checking is set ON by SysOp.");
}

// --- SPY

TEST_F(LocalCmds, SpySendsTheClickToAnActiveNodeOnly) {
    spyCommand("ann");
    spyCommand("2");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].node, 3);
    EXPECT_EQ(sent[0].text, "\x02"
                            "CLICK");
    EXPECT_EQ(sent[1].node, 2);
    EXPECT_EQ(screenLine(consoleTop), "Spymode set.");

    sent.clear();
    screenInit(80, 25);
    consoleSetLayout(startLayout(80, 25));
    spyCommand("1");
    spyCommand("4");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(screenLine(consoleTop), sorryLine);
    EXPECT_EQ(screenLine(consoleTop + 1), sorryLine);
}

TEST_F(LocalCmds, SpyAsksForAMissingTargetAndGivesUpOnAnEmptyAnswer) {
    type("bob\r");
    spyCommand("");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].node, 2);

    sent.clear();
    screenInit(80, 25);
    consoleSetLayout(startLayout(80, 25));
    type("\r");
    spyCommand("");
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(shown(sorryLine));
}

// --- DELL, CLS, AVA

TEST_F(LocalCmds, DellEmptiesTheLogAndStartsItWithItsOwnLine) {
    writeBytes(logPath(), "240308 old line\r\n240309 another\r\n");
    deleteLog();
    EXPECT_EQ(readBytes(logPath()), "240309 10:30 Log deleted.\r\n");
}

TEST_F(LocalCmds, DellThatCannotCreateTheLogSaysSoAndKeepsIt) {
    writeBytes(logPath(), "240308 old line\r\n");
    filesSetFaultHook([this](const std::string& path, bool create) {
        return create && path == logPath() ? FileError::Denied : FileError::None;
    });
    deleteLog();
    EXPECT_EQ(logLines(),
              (Lines{"old line", "10:30 *** FileOpen error #13 at UTIL.LOCAL://deletelog ***"}));
}

TEST_F(LocalCmds, ClsClearsOnlyTheConsoleWindowAndRestartsItsLines) {
    logLineF(" `7in the log");
    for (int k = 0; k < 5; k++)
        ConsolePrint(Target::Console, "`fsome text\r\n");
    ASSERT_EQ(layoutNow().consoleLine, 6);
    clearConsole();
    EXPECT_EQ(layoutNow().consoleLine, 1);
    for (const std::string& row : consoleRowsShown())
        EXPECT_EQ(row, "");
    EXPECT_EQ(screenLine(2), "10:30 in the log");
    ConsolePrint(Target::Console, "`fnext\r\n");
    EXPECT_EQ(screenLine(consoleTop), "next");
}

TEST_F(LocalCmds, AvaFlipsTheFlagAndLogsEachState) {
    ASSERT_FALSE(sysopAvailable);
    toggleAvailable();
    EXPECT_TRUE(sysopAvailable);
    toggleAvailable();
    EXPECT_FALSE(sysopAvailable);
    EXPECT_EQ(logLines(), (Lines{"10:30 SysOp available", "10:30 SysOp not available"}));
}

// --- LOG and BLOG

struct ListingFile {
    const char* name;
    std::string bytes;
};

// Collects log contents that are hard to cut into lines. The fixed seed gives the same files on
// each run, so a failure can be repeated.
std::vector<ListingFile> listingFiles() {
    std::mt19937 rng(7);
    std::vector<ListingFile> files;
    files.push_back({"empty", ""});
    files.push_back({"short", "240309 one\r\n240309 two\r\n\r\n240309 four\r\n"});
    files.push_back({"first line empty, bare LFs", "\nsecond\nthird\r\n"});

    std::string random;
    std::uniform_int_distribution<size_t> len(0, 300);
    // Each seventh line ends in a bare LF, so both line ends occur at many different positions.
    for (int k = 0; k < 3000; k++)
        random += randomText(rng, len(rng)) + (k % 7 == 0 ? "\n" : "\r\n");
    files.push_back({"random lines, far more than a block", random});

    // Lengths around the refill point and the block size, and a CR LF that a
    // block edge splits.
    std::string edges = std::string(7999, 'a') + "\r\n";
    // The 7999 letters before this put the CR in the last byte of the first 8000-byte block and
    // its LF in the first byte of the second.
    for (size_t n : {99, 100, 101, 7898, 7899, 7900, 7997, 7998, 7999, 8000, 8001, 0, 1, 150})
        edges += randomText(rng, n) + "\r\n";
    files.push_back({"lines about a block long", edges});

    std::string longLine = "before\r\n" + randomText(rng, 20000) + "\r\nafter\r\n";
    files.push_back({"a line longer than two blocks", longLine});
    files.push_back({"the first line longer than a block", randomText(rng, 9000) + "\r\nnext\r\n"});
    return files;
}

class LocalListing : public LocalCmds {
protected:
    // Lists the file; the file's lines afterwards (with the listing's own log
    // line) are what must come out.
    Lines listFile(const std::string& bytes, bool backwards, Lines& expected, bool paging = false) {
        // The viewer reads the very log it writes to.
        writeBytes(logPath(), bytes);
        listed.clear(), piecesOf.clear();
        longestPiece = 0;
        if (backwards)
            viewLogBackwards(paging);
        else
            viewLog(paging);
        // Read after the viewer has run, because it logs its own line before it lists. Even the
        // empty file therefore gives one line.
        expected = fileLines(readBytes(logPath()));
        return listed;
    }
};

TEST_F(LocalListing, LogListsEveryLineFirstToLastAndBlogLastToFirst) {
    captureListing();
    for (const ListingFile& f : listingFiles()) {
        SCOPED_TRACE(f.name);
        Lines expected;
        // The macro holds expected by reference and compares after the call, so it sees the lines
        // that the call has just filled in.
        EXPECT_EQ(listFile(f.bytes, false, expected), expected);
        EXPECT_EQ(expected.back(), "240309 10:30 Log viewed by local");
        // The arguments may be evaluated in either order. That does no harm here, because the
        // forward run has already left the same lines in expected.
        EXPECT_EQ(listFile(f.bytes, true, expected), reversed(expected));
        EXPECT_LE(longestPiece, 8000u);
        // Only a line that comes close to the block size may arrive in pieces. A shorter one has
        // to come whole, even where a block edge runs through it.
        for (size_t k = 0; k < listed.size(); k++)
            if (listed[k].size() < 7990) {
                EXPECT_EQ(piecesOf[k], 1u) << "line cut: " << listed[k].substr(0, 40);
            }
    }
}

TEST_F(LocalListing, LogPrintsEachLineInLightGreyOnTheConsole) {
    writeBytes(logPath(), "240309 first line\r\n240309 second\r\n");
    viewLogBackwards();
    EXPECT_EQ(consoleRowsShown()[0], "240309 10:30 Log viewed by local");
    EXPECT_EQ(consoleRowsShown()[1], "240309 second");
    EXPECT_EQ(consoleRowsShown()[2], "240309 first line");
    EXPECT_EQ(consoleRowsShown()[3], "");
    // The second console row is checked because it holds a line from the file and not the
    // listing's own.
    EXPECT_EQ(screenCell(1, consoleTop + 1).attr, 0x07);
}

struct PagingCase {
    std::string keys;
    size_t lines;  // listed before the listing ends
};

TEST_F(LocalListing, MorePauseKeysStopOrRunOn) {
    captureListing();
    std::string bytes;
    for (int k = 1; k <= 40; k++)
        bytes += "240309 line " + IntToText(k) + "\r\n";
    // 41 lines with the listing's own; a page is consoleRows - 2 = 18 lines.
    const PagingCase cases[] = {{"N", 18}, {"q", 18}, {"C", 41}, {"c", 41}, {" Q", 36}, {"  ", 41}};
    for (bool backwards : {false, true}) {
        for (const PagingCase& c : cases) {
            SCOPED_TRACE(c.keys + (backwards ? " backwards" : " forwards"));
            screenInit(80, 25);
            consoleSetLayout(startLayout(80, 25));
            keyboardClear();
            type(c.keys + "q");  // left over unless a pause too many took it
            Lines expected;
            Lines got = listFile(bytes, backwards, expected, true);
            if (backwards)
                expected = reversed(expected);
            EXPECT_EQ(got, Lines(expected.begin(), expected.begin() + c.lines));
            EXPECT_EQ(keyboardGet(0), 'q') << "a pause too few or too many";
            EXPECT_FALSE(keyboardPeek());
            EXPECT_TRUE(shown("--More--"));
        }
    }
}

// Logs that hold what the grid acts on: CR and BS inside a line, bells, colour
// codes and lone backticks, CP437 letters and controls, lines about the width of a
// grid of `width` columns and past it, lines of blanks, and runs of empty or blank
// lines at both ends (the first and the last rows that a listing leaves on the
// grid).
std::vector<ListingFile> gridLogs(int width) {
    std::mt19937 rng(11);
    const char* const bits[] = {"\r",   "\b",   "\a",   "`", "`4",   "`f", "``",  "\t", "\x1b",
                                "\x82", "\xC4", "\xFF", "",  "\x7F", " ",  "abc", "Q"};
    std::vector<std::string> pieces(std::begin(bits), std::end(bits));
    pieces[12] = std::string(1, '\0');  // a NUL byte, which a C string cannot hold
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), count(0, 40);
    std::uniform_int_distribution<int> kind(0, 9), spaces(0, 2 * width);
    const int around[] = {width - 2,     width - 1, width,        width + 1,
                          2 * width - 1, 2 * width, 2 * width + 1};
    std::uniform_int_distribution<size_t> near(0, std::size(around) - 1);
    auto ends = [](int n) {
        std::string s;
        for (int k = 0; k < n; k++)
            s += k % 3 == 1 ? "   \r\n" : "\r\n";
        return s;
    };
    std::vector<ListingFile> files;
    for (int blanks : {0, 5, 17, 18, 19, 40}) {
        std::string log = ends(blanks);
        for (int k = 0; k < 600; k++) {
            std::string line;
            switch (kind(rng)) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
                line = "240309 10:" + IntToText(k % 60) + " plain " + IntToText(k) + "  ";
                break;
            case 5:
            case 6:
            case 7:
                for (size_t n = count(rng); n > 0; n--)
                    line += pieces[pick(rng)];
                break;
            case 8: line = std::string(static_cast<size_t>(around[near(rng)]), 'W') + "`4x"; break;
            default: line = std::string(static_cast<size_t>(spaces(rng)), ' ');
            }
            log += line + (k % 5 == 0 ? "\n" : "\r\n");
        }
        log += ends(blanks);
        files.push_back({"grid log", log});
    }
    files.push_back(
        {"a line longer than a block", "x\r\n" + std::string(20000, 'L') + "\r\ny\r\n"});
    return files;
}

// The whole grid, the cursor and the layout: what a listing leaves behind. Past a
// full window the console line only says that the window is full.
struct GridState {
    std::vector<std::string> texts, attrs;
    int col = 0, row = 0;
    ScreenLayout layout;
    bool operator==(const GridState&) const = default;
};

GridState gridState() {
    GridState g;
    for (int r = 1; r <= screenRows(); r++) {
        g.texts.push_back(screenRowText(r));
        g.attrs.push_back(screenRowAttrs(r));
    }
    screenCursorAbs(g.col, g.row);
    g.layout = layoutNow();
    g.layout.consoleLine = std::min(g.layout.consoleLine, g.layout.consoleRows - 1);
    return g;
}

void PrintTo(const GridState& g, std::ostream* os) {
    for (size_t r = 0; r < g.texts.size(); r++)
        *os << "\n" << r + 1 << ": " << g.texts[r];
    *os << "\ncursor " << g.col << "," << g.row << ", console line " << g.layout.consoleLine;
}

// Takes the grid's changes every little while, as the terminal thread does for its
// frames, until it is destroyed.
class Taker {
public:
    Taker()
        : thread_([this] {
              ScreenSnapshot snap;
              while (!stop_) {
                  screenTakeChanges(snap);
                  std::this_thread::sleep_for(std::chrono::microseconds(50));
              }
          }) {}
    ~Taker() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A listing twice from a fresh 80 x 25 screen: [0] with every line drawn (a
// scrolled hook keeps each row that scrolls away, so none may be skipped), [1] as
// the console draws it; the screen each leaves and the grid's changes it made.
struct BothWays {
    GridState after[2];
    uint64_t changes[2];
};

BothWays listBothWays(const std::string& logPath, const std::string& bytes, bool backwards,
                      bool paging, const std::string& keys) {
    BothWays r;
    for (int skipping = 0; skipping < 2; skipping++) {
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        screenSetCallbacks(skipping ? ScreenCallbacks{}
                                    : ScreenCallbacks{.scrolled = [](int, const auto&) {}});
        keyboardClear();
        for (unsigned char c : keys)
            keyboardPush(c);
        writeBytes(logPath, bytes);
        const uint64_t before = screenChanges();
        backwards ? viewLogBackwards(paging) : viewLog(paging);
        r.changes[skipping] = screenChanges() - before;
        r.after[skipping] = gridState();
        screenSetCallbacks({});
    }
    return r;
}

// A listing that runs on without paging leaves the console exactly as drawing every
// line would (with no frame taken meanwhile, and with frames taken all the time),
// while the lines that a later screenful pushes out before a frame never reach the
// grid.
TEST_F(LocalListing, ARunOnListingLeavesTheScreenEveryLineWouldAndSkipsTheRest) {
    std::vector<ListingFile> files = listingFiles();
    for (ListingFile& f : gridLogs(80))
        files.push_back(std::move(f));
    std::string many;
    for (int k = 0; k < 5000; k++)
        many += "240309 10:30 line " + IntToText(k) + "\r\n";
    files.push_back({"5000 short lines", many});
    for (const ListingFile& f : files) {
        for (bool backwards : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (backwards ? " backwards" : " forwards"));
            BothWays r = listBothWays(logPath(), f.bytes, backwards, false, "");
            EXPECT_EQ(r.after[1], r.after[0]);
            if (std::string(f.name) == "5000 short lines") {
                EXPECT_GT(r.changes[0], 5000u * 20);
                EXPECT_LT(r.changes[1], 25u * 80 * 3) << "lines that scrolled away were drawn";
            }
            screenInit(80, 25);
            consoleSetLayout(startLayout(80, 25));
            writeBytes(logPath(), f.bytes);
            {
                Taker terminal;
                backwards ? viewLogBackwards(false) : viewLog(false);
            }
            EXPECT_EQ(gridState(), r.after[0]) << "with frames taken meanwhile";
        }
    }
}

// After "C" at the first --More--, the rest of the listing runs on; the screen it
// ends on is the one every line drawn would give.
TEST_F(LocalListing, ContinuingAtMoreEndsOnTheScreenOfEveryLineDrawn) {
    std::string bytes;
    for (int k = 1; k <= 400; k++)
        bytes +=
            "240309 line " + IntToText(k) + std::string(static_cast<size_t>(k % 97), '-') + "\r\n";
    BothWays r = listBothWays(logPath(), bytes, true, true, "c");
    EXPECT_FALSE(keyboardPeek());
    EXPECT_EQ(r.after[1], r.after[0]);
    EXPECT_EQ(screenLine(24), "240309 line 1-");
    // The first page and the last screenful, not the 360 lines between.
    EXPECT_LT(r.changes[1] * 4, r.changes[0]);
}

// Sets the character type locale for one test and puts the one before back.
struct CtypeLocale {
    explicit CtypeLocale(const char* name) : before(std::setlocale(LC_CTYPE, nullptr)) {
        ok = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CtypeLocale() { std::setlocale(LC_CTYPE, before.c_str()); }
    std::string before;
    bool ok = false;
};

// Under --run, LOG and BLOG go straight to the output without the grid, and what
// comes out is byte for byte what the grid's rows gave, in UTF-8 and in a locale
// of another encoding, with colours and without.
TEST_F(LocalListing, UnderRunTheLogGoesStraightOutAsTheGridsRowsWould) {
    std::vector<ListingFile> files = listingFiles();
    for (ListingFile& f : gridLogs(300))
        files.push_back(std::move(f));
    // What the console window holds when the listing starts: nothing (the listing
    // goes straight out), or what makes it go through the grid after all.
    enum Start { Empty, TextBefore, Background };
    for (const char* locale : {"C.UTF-8", "C"}) {
        CtypeLocale chosen(locale);
        ASSERT_TRUE(chosen.ok) << locale;
        for (const ListingFile& f : files) {
            for (int how = 0; how < 12; how++) {
                const bool backwards = how & 1, colour = how & 2;
                const Start start = static_cast<Start>(how / 4);
                if (start != Empty && std::string(f.name) != "grid log")
                    continue;
                SCOPED_TRACE(std::string(f.name) + (backwards ? " backwards" : " forwards") +
                             (colour ? " in colour " : " ") + locale + " start " +
                             IntToText(start));
                std::string out[2];
                uint64_t changes[2];
                for (int straight = 0; straight < 2; straight++) {
                    screenInit(300, 25);
                    consoleSetLayout(batchLayout(300, 25));
                    selectConsoleWindow();
                    screenGotoXY(1, 1);
                    writeBytes(logPath(), f.bytes);
                    char* buf = nullptr;
                    size_t len = 0;
                    FILE* stream = open_memstream(&buf, &len);
                    ASSERT_NE(stream, nullptr);
                    runOutputStart(stream, colour, straight == 1);
                    if (start == TextBefore)
                        ConsolePrint(Target::Console, "`ebefore\r\n\r\n");
                    if (start == Background)
                        screenSetAttr(0x17);
                    const uint64_t before = screenChanges();
                    backwards ? viewLogBackwards(false) : viewLog(false);
                    changes[straight] = screenChanges() - before;
                    ConsolePrint(Target::Console, "after\r\n");
                    runOutputFlushConsole();
                    runOutputStop();
                    std::fclose(stream);
                    out[straight].assign(buf, len);
                    std::free(buf);
                }
                EXPECT_EQ(out[1], out[0]);
                EXPECT_GT(changes[0], f.bytes.size() / 2);
                // The log window's line and the cursor put back, not the listing.
                if (start == Empty) {
                    EXPECT_LT(changes[1], 200u);
                }
            }
        }
    }
}

TEST_F(LocalListing, AFailedOpenIsLoggedWithItsNumberAndRoutine) {
    writeBytes(logPath(), "240309 kept\r\n");
    filesSetFaultHook([this](const std::string& path, bool) {
        return path == logPath() ? FileError::NotFound : FileError::None;
    });
    captureListing();
    viewLog();
    viewLogBackwards();
    EXPECT_TRUE(listed.empty());
    // The two directions report different routine names, readlog and readblog, so the log tells
    // which listing failed.
    EXPECT_EQ(logLines(), (Lines{"kept", "10:30 *** FileOpen error #2 at UTIL.LOCAL://readlog ***",
                                 "10:30 *** FileOpen error #2 at UTIL.LOCAL://readblog ***"}));
}

// --- WHO

NodeRecord nodeWith(int status, int32_t speed, uint16_t login, const std::string& nick,
                    const std::string& name, int32_t lastUpdate, int activity = 0) {
    // The login time is packed with the hour in the high byte and the minute in the low one:
    // 0x0A1E is 10:30 and 0x173B is 23:59. 0xFFFF stands for no time and leaves the column blank.
    NodeRecord r = defaultNodeRecord(0x0A1E, lastUpdate);
    r.status = static_cast<uint8_t>(status);
    r.activity = static_cast<uint8_t>(activity);
    r.speed = speed;
    r.loginTime = login;
    setFieldText(r.nick, nick);
    setFieldText(r.callerName, name);
    return r;
}

class LocalWho : public LocalCmds {};

TEST_F(LocalWho, ListsEveryWholeRecordThenThePseudoNodes) {
    const int32_t now = UnixNow();
    bbbs.bbbsNodeCount = 6;
    bbbs.bbbsRoboCopNode = true;
    bbbs.bbbsHippoNode = true;
    cfg.hideLocalUsers = true;
    std::string file =
        recordBytes(defaultNodeRecord(0x0A1E, now), encodeNodeRecord) +
        recordBytes(nodeWith(1, 33600, 0x0A1E, "Bob", "Bob", now - 3900), encodeNodeRecord) +
        recordBytes(nodeWith(3, 33600, 0x0A1E, "Ann", "Ann Lee", now - 5000), encodeNodeRecord) +
        recordBytes(nodeWith(1, 0, 0xFFFF, "Kestrix", "Kestrix Robot", now - 200),
                    encodeNodeRecord) +
        recordBytes(nodeWith(0, 1, 0x0105, "Fido", "", now - 9999, 1), encodeNodeRecord) +
        recordBytes(nodeWith(12, 2400, 0x173B, "Zed", "Zed Zulu", now), encodeNodeRecord);
    file += recordBytes(nodeWith(1, 9600, 0x0A1E, "Half", "Half Done", now), encodeNodeRecord)
                .substr(0, 30);
    writeBytes(dir / "bbbsnode", file);

    whoList();
    const Lines expected = {
        "Node  Speed Status               When  Nick       Caller",
        "----  ----- ------               ----  ----       ------",
        "   1  local Logged Off           10:30",
        "   2  33600 Idle (01:05)         10:30 Bob         Bob",
        "   3  33600 Writing a message    10:30 Ann         Ann Lee",
        "   4  local Idle (00:03)               Kestrix     Kestrix Robot",
        "   5    net Mail session         01:05 Fido",
        "   6   2400 Unknown status 12    23:59 Zed         Zed Zulu",
        "   7   inf. Active                     BRoboCop",
        "   8     49 Active                     Hippo",
        "",
    };
    Lines rows = consoleRowsShown();
    EXPECT_EQ(Lines(rows.begin(), rows.begin() + expected.size()), expected);
    EXPECT_EQ(readBytes(dir / "bbbsnode"), file) << "the who list writes nothing";

    const int statusCol = 13, nodeCol = 4, whenCol = 34;
    EXPECT_EQ(screenCell(nodeCol, consoleTop).attr & 0x0F, colGreen);
    EXPECT_EQ(screenCell(statusCol, consoleTop + 2).attr & 0x0F, colCyan);  // logged off
    EXPECT_EQ(screenCell(statusCol, consoleTop + 3).attr & 0x0F, colWhite);
    EXPECT_EQ(screenCell(whenCol, consoleTop + 3).attr & 0x0F, colLightGrey);
    EXPECT_EQ(screenCell(statusCol, consoleTop + 6).attr & 0x0F, colWhite);  // mail session
    EXPECT_EQ(screenCell(statusCol, consoleTop + 9).attr & 0x0F, colWhite);  // Hippo
}

struct IdleCase {
    int status;
    int activity;
    int32_t secondsAgo;
    std::string shown;
};

TEST_F(LocalWho, IdleTimesReplaceOnlyActive) {
    const IdleCase cases[] = {
        {1, 0, 120, "Active"},        {1, 0, 121, "Idle (00:02)"},
        {1, 0, 3900, "Idle (01:05)"}, {1, 0, 10 * 3600 + 59 * 60 + 59, "Idle (10:59)"},
        {1, 0, -500, "Active"},       {2, 0, 3900, "Not Available"},
        {1, 2, 3900, "Groupchat"},    {11, 0, 3900, "Shelled to OS"},
    };
    const int32_t now = UnixNow();
    std::string file;
    for (const IdleCase& c : cases)
        file +=
            recordBytes(nodeWith(c.status, 2400, 0x0A1E, "N", "", now - c.secondsAgo, c.activity),
                        encodeNodeRecord);
    writeBytes(dir / "bbbsnode", file);
    whoList();
    for (size_t k = 0; k < std::size(cases); k++) {
        std::string row = screenRowText(consoleTop + 2 + static_cast<int>(k));
        EXPECT_EQ(row.substr(12, 21), padTo(cases[k].shown)) << k;
    }
}

TEST_F(LocalWho, AMissingNodeFileIsMadeFirst) {
    std::remove((dir / "bbbsnode").c_str());
    bbbs.bbbsNodeCount = 2;
    cfg.robotNode = 2;
    whoList();
    EXPECT_EQ(statusFile().size(), 2u * 58);
    EXPECT_EQ(screenLine(consoleTop + 2), "   1  local Logged Off           10:30");
    EXPECT_EQ(screenLine(consoleTop + 3),
              "   2  19200 Active               09:16 Kestrix     Kestrix Robot");
    EXPECT_EQ(screenLine(consoleTop + 4), "");
}

// --- bulletins

struct LookupCase {
    std::vector<std::string> present;  // extensions written; "" is the bare name
    std::string shows;
};

class LocalBulletin : public LocalCmds {
protected:
    void writeBulletin(const std::string& name, const std::string& text) {
        writeBytes(dir / name, text);
    }
};

TEST_F(LocalBulletin, ExtensionsAreTriedInTheirOrder) {
    const LookupCase cases[] = {
        {{".xg", ".gr", "", ".xr", ".r"}, ".xg"},
        {{".gr", "", ".xr", ".r"}, ".gr"},
        {{"", ".xr", ".r"}, ""},
        {{".", ".xr"}, "."},
        {{".xr", ".r"}, ".xr"},
        {{".r"}, ".r"},
        {{".txt", ".XG"}, "none"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.shows);
        TempDir texts;
        bbbs.bbbsTextDir = texts.path();
        for (const std::string& ext : c.present)
            writeBytes(texts / ("bull7" + ext), "from bull7" + ext + "\r\n");
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        dispatchMessage(std::string(1, static_cast<char>(cfg.robotNode)) + "bu 7");
        EXPECT_EQ(screenLine(consoleTop),
                  c.shows == "none" ? "Sorry, bulletin not found." : "from bull7" + c.shows);
    }
}

TEST_F(LocalBulletin, AnsiColoursCarryFromLineToLine) {
    writeBulletin("bull1.gr", "\x1b[1;31mRed\x1b[0m grey\r\n\x1b[32mgreen\r\nstill green\r\n");
    showBulletin(dir / "bull1");
    EXPECT_EQ(consoleRowsShown()[0], "Red grey");
    EXPECT_EQ(consoleRowsShown()[1], "green");
    EXPECT_EQ(consoleRowsShown()[2], "still green");
    EXPECT_EQ(consoleRowsShown()[3], "");
    // ANSI numbers red as 1 but the screen attribute has it as 4. Bold adds 8, which makes 0x0C.
    EXPECT_EQ(screenCell(1, consoleTop).attr, 0x0C);
    EXPECT_EQ(screenCell(5, consoleTop).attr, 0x07);
    // The third line has no colour code of its own and is green only because the state is kept
    // from the line before.
    EXPECT_EQ(screenCell(1, consoleTop + 2).attr, 0x02);
}

// A bell waits for the tone lock, which a yell holds for its whole tune: the screen
// must stay free meanwhile, and the bell still sounds.
TEST_F(LocalBulletin, BellSoundsOutsideTheScreenLock) {
    toneUseRecorder("", true);
    writeBulletin("bull4.gr", "ding\a\r\nnext\r\n");
    HeldToneLock yell;
    // The viewer needs its own thread because it will block at the bell until the tone lock is
    // released.
    std::thread viewer([this] { showBulletin(dir / "bull4"); });
    bool screenFree = screenFreeWhile([] { return screenLine(consoleTop) == "ding"; });
    // The lock has to go before the join, or both threads would wait for each other.
    yell.release();
    viewer.join();
    EXPECT_TRUE(screenFree) << "the screen stayed locked while the bell waited";
    EXPECT_EQ(toneRecorded(), (std::vector<Tone>{{2000, 75}}));
    EXPECT_EQ(consoleRowsShown()[1], "next");
    toneUseRecorder("", false);
}

TEST_F(LocalBulletin, TextEndsAtTheDosEndOfFileMark) {
    writeBulletin("bull2.xg", "shown\r\n\x1aSAUCE00 record\r\n");
    // Here the mark stands inside a line, and the text in front of it must still be shown.
    writeBulletin("bull3.xg", "last line\x1a");
    showBulletin(dir / "bull2");
    showBulletin(dir / "bull3");
    EXPECT_EQ(consoleRowsShown()[0], "shown");
    EXPECT_EQ(consoleRowsShown()[1], "last line");
    EXPECT_EQ(consoleRowsShown()[2], "");
}

TEST_F(LocalBulletin, ALineAcrossABlockEdgeShowsWholeAndThePagerStops) {
    // 57 lines of 62 bytes fill 3534 bytes of the first block of 4096; line 58 is
    // escape sequences up to byte 4093, then one that the block edge splits, then
    // its text.
    std::string text;
    Lines lines;
    for (int k = 1; k <= 120; k++) {
        std::string line =
            "line " + IntToText(1000 + k) + " " + std::string(50, char('a' + k % 26));
        if (k == 58) {
            line = "green across the edge";
            std::string codes;
            for (int n = 0; n < 185; n++)
                codes += "\x1b[m";
            text += codes + "\x1b[0m" + "\x1b[1;32m" + line + "\r\n";
            ASSERT_EQ(text.find("\x1b[1;32m"), 4093u);
        } else {
            text += line + "\r\n";
        }
        lines.push_back(line);
    }
    writeBulletin("bull9.r", text);
    type("   nq");  // on through three pages, stop at the fourth: 72 lines shown
    showBulletin(dir / "bull9");
    EXPECT_EQ(keyboardGet(0), 'q');
    Lines rows = consoleRowsShown();
    // The last row holds "--More--"; above it the 18 lines of the last page.
    EXPECT_EQ(rows[18], "--More--");
    EXPECT_EQ(Lines(rows.begin(), rows.begin() + 18),
              Lines(lines.begin() + 54, lines.begin() + 72));
    const int row58 = consoleTop + 3;
    EXPECT_EQ(screenCell(1, row58).attr, 0x0A);
    EXPECT_EQ(screenCell(1, row58 + 1).attr, 0x0A) << "the colour carries on";
}

// A bulletin saved as UTF-8 shows as its CP437 twin, also where a character lies
// across the edge of a read block; "?" stands for what CP437 lacks.
TEST_F(LocalBulletin, AUtf8BulletinShowsAsItsCp437Twin) {
    const std::string head8 = "\x1b[1;33m\xE2\x95\x90 Tiedote \xE2\x80\x93 hyv\xC3\xA4\r\n";
    std::string filler;
    for (int k = 0; k < 500; k++)
        filler += "filler\r\n";
    // In the UTF-8 form the "\xC3" of the first "ä" is the block's last byte.
    const std::string ys(4095 - head8.size() - filler.size(), 'y');
    const std::string utf8 =
        head8 + filler + ys + "\xC3\xA4\xE2\x94\x80\xC3\xB6\r\nloppu \xE2\x82\xAC\r\n";
    const std::string cp437 =
        "\x1b[1;33m\xCD Tiedote ? hyv\x84\r\n" + filler + ys + "\x84\xC4\x94\r\nloppu ?\r\n";
    ASSERT_EQ(utf8.substr(4095, 2), "\xC3\xA4");
    Lines shown[2];
    for (int i = 0; i < 2; i++) {
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        writeBulletin("bull6.gr", i == 0 ? utf8 : cp437);
        type("c");
        showBulletin(dir / "bull6");
        shown[i] = consoleRowsShown();
    }
    EXPECT_EQ(shown[0], shown[1]);
    const Lines& rows = shown[0];
    auto at = std::find(rows.begin(), rows.end(), "loppu ?");
    ASSERT_NE(at, rows.end());
    ASSERT_NE(at, rows.begin());
    EXPECT_EQ(at[-1].substr(at[-1].size() - 3), "\x84\xC4\x94");
}

// A CP437 bulletin whose first block happens to be UTF-8 stays CP437: a byte of a
// later block is no UTF-8.
TEST_F(LocalBulletin, ACp437BulletinThatIsUtf8OnlyInItsFirstBlockStaysCp437) {
    std::string text = "\xC4\xB3 box\r\n";
    while (text.size() < 5000)
        text += "filler\r\n";
    writeBulletin("bull6.gr", text + "\x8E end\r\n");
    type("c");
    showBulletin(dir / "bull6");
    EXPECT_EQ(consoleRowsShown()[17], "\x8E end");
    screenInit(80, 25);
    consoleSetLayout(startLayout(80, 25));
    writeBulletin("bull6.gr", "\xC4\xB3 box\r\n\x8E\r\n");
    showBulletin(dir / "bull6");
    EXPECT_EQ(consoleRowsShown()[0], "\xC4\xB3 box");
}

// The texts stay below 80 characters, the longest having 76, so no line wraps and the row numbers
// hold.
TEST_F(LocalBulletin, PagingOffWithCShowsTheEnd) {
    std::string text;
    for (int k = 1; k <= 300; k++)
        text += "row " + IntToText(k) + std::string(k % 70, '.') + "\n";
    writeBulletin("bull8.xr", text + "no line feed");
    // C at the first pause ends the paging, so the Q behind it must remain unread.
    type("cq");
    showBulletin(dir / "bull8");
    EXPECT_EQ(keyboardGet(0), 'q');
    Lines rows = consoleRowsShown();
    EXPECT_EQ(rows[16], "row 300" + std::string(300 % 70, '.'));
    // The last line counts although no line feed ends it, and it is finished like the others: the
    // cursor row below it stays empty.
    EXPECT_EQ(rows[17], "no line feed");
}

// A bulletin that exists but cannot be read is logged as an open error, and the robot carries on
// running.
TEST_F(LocalBulletin, AnOpenErrorIsReportedAndGivesUp) {
    writeBulletin("bull5.gr", "secret\r\n");
    filesSetFaultHook([this](const std::string& path, bool) {
        return path == dir / "bull5.gr" ? FileError::IoError : FileError::None;
    });
    showBulletin(dir / "bull5");
    EXPECT_EQ(logLines(), Lines{"10:30 Can't open \"" + dir / "bull5.gr" + "\" for \"rt\"."});
    EXPECT_FALSE(shown("secret"));
    EXPECT_FALSE(quitFlag);
}

// --- routing from the console

struct RouteCase {
    std::string line;
    std::string screen;  // a text the console shows; empty: none checked
    int sentTo;          // -1: nothing sent
};

TEST_F(LocalCmds, TheDispatcherHandsEachWordToItsCommand) {
    writeBytes(dir / "bull12.gr", "bulletin twelve\r\n");
    const RouteCase cases[] = {
        {">3 hello", sentLine, 3},
        {">ann hello", sentLine, 3},
        {">>3 stat hi", "", 3},
        {"-3", "", 3},
        {"+3", "", 3},
        {"spy 3", "Spymode set.", 3},
        {"who", "Node  Speed Status", -1},
        {"w", "Node  Speed Status", -1},
        {"b 12", "bulletin twelve", -1},
        {"bull 12", "bulletin twelve", -1},
        {"blog", "Log viewed by local", -1},
        {"log", "Log viewed by local", -1},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.line);
        sent.clear();
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        local(c.line);
        if (!c.screen.empty()) {
            EXPECT_TRUE(screenHas({c.screen}));
        }
        EXPECT_EQ(sent.empty() ? -1 : sent[0].node, c.sentTo);
    }
}

}  // namespace
