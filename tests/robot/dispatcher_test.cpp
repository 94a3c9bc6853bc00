/*
 * Feeds texts to the dispatcher as if nodes had sent them and checks the answers, the log, the
 * console screen and the state kept for each node. A text goes in through from() or local(), and
 * what the robot sends back gathers in sent, which textsTo() reads for one node. Since sent, the
 * log and the screen keep growing within a test, steps that count answers clear sent first. Plain
 * commands are covered by a table; control messages, the rude flag, chat lines and the skip
 * counter have tests of their own, because there the order of messages matters.
 */
#include "robot/dispatcher.h"

#include "common/infobar.h"
#include "platform/keyboard.h"
#include "robot/layout.h"
#include "robot/reportboard.h"

namespace {

using Lines = std::vector<std::string>;

// --- parsing and macros

struct ParseCase {
    std::string text, word, args;
};

// Blanks and control characters are dropped at both ends and between word and arguments. "yell  c4
// D4 \r\n" gives YELL and "c4 D4": the arguments keep their case and their inner blank. A text of
// nothing but such characters gives two empty strings.
TEST(ParseCommand, SplitsAtTheFirstBlankAndUpperCasesTheWordOnly) {
    const ParseCase cases[] = {
        {"  stat  ", "STAT", ""},
        {"yell  c4 D4 \r\n", "YELL", "c4 D4"},
        {"\x02UPLOAD file.zip", "UPLOAD", "file.zip"},
        {"b 12", "B", "12"},
        {"\x84t", "\x8ET", ""},  // the country case map raises national letters
        {"", "", ""},
        {" \t\x01 ", "", ""},
    };
    for (const ParseCase& c : cases) {
        ParsedCommand p = parseCommand(c.text);
        EXPECT_EQ(p.word, c.word) << c.text;
        EXPECT_EQ(p.args, c.args) << c.text;
    }
}

class Dispatcher : public ReportBoard {};

struct MacroCase {
    int node;
    std::string text;
    std::string expected;
};

TEST_F(Dispatcher, ExpandMacrosFillsEveryMacroForTheSender) {
    // Node 3 is the awkward caller: the nick is itself a macro, and the name has no blank, so all
    // of it counts as the last name and the first name is empty.
    writeNodes({{2, "Ann", "Ann Lee"}, {3, "@nick", "Cher"}});
    // The last two rows show the limit of 255 characters. 250 dots and "Lee" make 253 and fit; 254
    // dots leave room for the "L" alone.
    const MacroCase cases[] = {
        {2, "Hello @nick! I'll serve you on node @ambronode.",
         "Hello Ann! I'll serve you on node 4."},
        {2, "@firstname/@lastname/@node/@nick@nick", "Ann/Lee/2/AnnAnn"},
        {3, "[@firstname][@lastname]", "[][Cher]"},  // no blank in the name
        {3, "@nick", "@nick"},                       // a value is not searched again
        {2, std::string(250, '.') + "@lastname", std::string(250, '.') + "Lee"},
        {2, std::string(254, '.') + "@lastname", std::string(254, '.') + "L"},
    };
    for (const MacroCase& c : cases)
        EXPECT_EQ(expandMacros(c.text, c.node), c.expected) << c.text;
}

// --- the command table

struct DispatchCase {
    const char* name;
    int node;  // 4 is the robot's own node
    std::string text;
    // Command words switched off for this case. A day label such as 05.09 is switched off under
    // the one name DD.MM.
    std::vector<std::string> disabled;
    std::string firstReply;  // how the first text sent to the node begins; empty: none sent
    std::string logLine;     // a line the log must hold; empty: none required
    std::string screen;      // a text the console must show; empty: none required
};

// Follow-up lines have six blanks where others have the time: "10:30 " is six characters, so the
// texts line up.
const std::string unknownLog = "      *** Unknown nodemessage";

// A remote node gets the same hint and the same log line for a disabled, a local-only and an
// unknown word. Switching a word off binds remote nodes only; the robot's own node is still
// answered, and its unknown words go to the screen instead of the log. Rows with similar words
// guard the order of matching: "blog" must not be taken for a bulletin, while "bu" must. A day
// label needs two digits on both sides, so 05.09 is one and 5.9 is not.
const DispatchCase dispatchCases[] = {
    {"remote stat",
     3,
     "stat",
     {},
     "Statistics of last 7 days:",
     "10:30 Statistics sent to node 3",
     ""},
    {"remote stat is logged",
     3,
     " stat ",
     {},
     "Statistics of last 7 days:",
     "10:30 Nodemessage from Ann Lee/3:  stat ",
     ""},
    {"remote disabled", 3, "STAT", {"STAT"}, helpHint, unknownLog, ""},
    {"remote help", 2, "help", {}, "Kestrix/2 v0.20t.", "10:30 Help sen to node 2", ""},
    {"remote ? disabled, help enabled", 3, "?", {"?"}, helpHint, unknownLog, ""},
    {"remote sysstat",
     3,
     "sysstat",
     {},
     "System uptime is ",
     "10:30 System statistics sent to node 3",
     ""},
    {"remote rec", 3, "Rec", {}, "Most messages written during last 7 days at 01.09:", "", ""},
    {"remote day label", 3, "05.09", {}, "Detailed statistics for 05.09:", "", ""},
    {"remote day label with DD.MM disabled", 3, "01.09", {"DD.MM"}, helpHint, unknownLog, ""},
    {"remote 5.9 is no label", 3, "5.9", {}, helpHint, unknownLog, ""},
    {"remote sms", 3, "sms", {}, "You are not allowed to do that!", "", ""},
    {"remote list", 3, "list topics", {}, "Listbase not found.", "      Listbase not found.", ""},
    {"remote who is local-only", 3, "who", {}, helpHint, unknownLog, ""},
    {"remote user is local-only", 3, "user Ann", {}, helpHint, unknownLog, ""},
    {"remote movebar is local-only", 3, "movebar 10", {}, helpHint, unknownLog, ""},
    {"remote quit is local-only", 3, "quit", {}, helpHint, unknownLog, ""},
    {"remote rescan is local-only", 3, "rescan", {}, helpHint, unknownLog, ""},
    {"remote release is local-only", 3, "release a.zip", {}, helpHint, unknownLog, ""},
    {"remote unknown word", 3, "hello robot", {}, helpHint, unknownLog, ""},
    {"remote empty text", 3, "", {}, helpHint, unknownLog, ""},
    {"local stat",
     4,
     "stat",
     {},
     "Statistics of last 7 days:",
     "10:30 Statistics sent to local ",
     ""},
    {"local disabled word still answered",
     4,
     "stat",
     {"STAT"},
     "Statistics of last 7 days:",
     "",
     ""},
    {"local unknown", 4, "xyzzy", {}, "", "", "Unknown command."},
    {"local > alone", 4, ">", {}, "", "", "Unknown command."},
    {"local quit with argument", 4, "quit now", {}, "", "", "Unknown command."},
    {"local who", 4, "who", {}, "", "", "Node  Speed Status"},
    {"local w", 4, "w", {}, "", "", "Node  Speed Status"},
    {"local send", 4, ">1 hello", {}, "", "", "Sorry, that node is not available."},
    {"local forward", 4, ">>1 stat hi", {}, "", "", "Sorry, that node is not available."},
    {"local -node", 4, "-4", {}, "", "", "You can't change error checking status for yourself."},
    {"local +node", 4, "+9", {}, "", "", "Bad node number."},
    {"local blog before bulletins", 4, "blog", {}, "", "", "Log viewed by local"},
    {"local bu is a bulletin", 4, "bu", {}, "", "", "Sorry, bulletin not found."},
    {"local busyhour without a log",
     4,
     "busyhour",
     {},
     "File not found at UTIL://busyhour. Command aborted.",
     "",
     ""},
    {"local bulletin", 4, "bull 12", {}, "", "", "Sorry, bulletin not found."},
    {"local user", 4, "user Ann", {}, "", "", "User not found"},
    {"local release without a name", 4, "release", {}, "", "", "Usage: RELEASE NAME"},
};

TEST_F(Dispatcher, EachCaseOfTheTableGetsItsAnswer) {
    for (const DispatchCase& c : dispatchCases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        // Log and screen start empty for each row, or a text left by an earlier row, such as
        // "Unknown command.", would satisfy a later one.
        writeBytes(dir / "kx.log", "");
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        enableAllBut(c.disabled);
        from(c.node, c.text);
        Lines replies = textsTo(c.node);
        if (c.firstReply.empty()) {
            // front() is evaluated only when the check fails, and then there is a reply to show.
            EXPECT_TRUE(replies.empty()) << replies.front();
        } else {
            // An assertion leaves the whole test, so the rows after a missing reply are not run.
            // Without it front() would be called on an empty list.
            ASSERT_FALSE(replies.empty());
            EXPECT_EQ(replies.front().substr(0, c.firstReply.size()), c.firstReply);
        }
        // texts() covers every node, so equal counts mean that nobody but the sender got anything.
        EXPECT_EQ(replies.size(), texts().size()) << "sent to another node";
        if (!c.logLine.empty()) {
            EXPECT_TRUE(logHas(c.logLine)) << testing::PrintToString(logLines());
        }
        if (!c.screen.empty()) {
            EXPECT_TRUE(screenHas({c.screen}));
        }
        EXPECT_FALSE(quitFlag);
    }
}

TEST_F(Dispatcher, OnlyRemoteMessagesAreLoggedAndRefreshTheRobotsRecord) {
    std::string before = statusFile();
    local("stat");
    // Comparing the whole log, not searching it, proves that no "Nodemessage from" line was
    // written for the local command.
    EXPECT_EQ(logLines(), Lines{"10:30 Statistics sent to local "});
    EXPECT_EQ(statusFile(), before);
    from(3, "stat");
    EXPECT_TRUE(logHas("10:30 Nodemessage from Ann Lee/3: stat"));
    EXPECT_NE(statusFile(), before);  // the robot's own record was rewritten
}

// The console ends the robot on a typed QUIT before anything is dispatched; a QUIT
// that reaches the dispatcher (an event's command) is no command at all.
TEST_F(Dispatcher, QuitIsNoCommandOfTheTable) {
    local("quit");
    EXPECT_FALSE(quitFlag);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(screenHas({"Unknown command."}));
}

TEST_F(Dispatcher, RudeCallerIsIgnoredUntilTheNextLogin) {
    // The word is found inside a sentence and in mixed case. It sets a flag for node 3 alone, and
    // from then on even valid commands get the refusal.
    from(3, "you FuCkInG robot");
    EXPECT_EQ(textsTo(3), Lines{"Fuck?! Is that all you can say? I'm very disappointed on you."});
    EXPECT_TRUE(logHas("      *** What's this?! Ann's language is very ugly!"));
    sent.clear();
    from(3, "stat");
    from(3, "help");
    // The parentheses are needed: the macro would otherwise split its arguments at the comma
    // inside the braces.
    EXPECT_EQ(textsTo(3), (Lines{"I don't talk to you anymore.", "I don't talk to you anymore."}));
    from(2, "rec");  // other nodes are still served
    EXPECT_EQ(textsTo(2).front(), "Most messages written during last 7 days at 01.09:");
    sent.clear();
    // The literal is split because a hex escape takes in every hex digit that follows. "\x01Ann"
    // would read the A as part of the number and lose both the control byte and the letter.
    from(3, "\x01<\x01"
            "Ann Lee (Ann)");
    from(3, "stat");
    Lines got = textsTo(3);
    ASSERT_EQ(got.size(), 1u + 10u);  // the greeting, then STAT
    EXPECT_EQ(got[1], "Statistics of last 7 days:");
}

TEST_F(Dispatcher, NodesAboveTheFlagsAreAnsweredWithStartValues) {
    // The answer to the rude word still comes, but there is no place to keep the flag for so high
    // a node, which is why the later "help" is served as usual.
    from(120, "fuck");
    EXPECT_EQ(textsTo(120).size(), 1u);
    sent.clear();
    from(120, "help");  // the rude flag was not kept for node 120
    ASSERT_FALSE(textsTo(120).empty());
    EXPECT_EQ(textsTo(120).front(), "Kestrix/2 v0.20t.");
    from(200, "\x01<\x01"
              "Zed (Z)");  // a login there touches no flag either
    EXPECT_TRUE(logHas("10:30 Login: Zed (Z)"));
    // For a node without flags the getters return the start values: talk allowed and error
    // checking not off.
    EXPECT_TRUE(nodeTalkAllowed(200));
    EXPECT_FALSE(nodeErrorCheckingOff(200));
}

TEST_F(Dispatcher, ErrorCheckingOffShowsTheMessageAsAChatLine) {
    // With error checking off, a text that is no command is meant for the person at the console.
    // It is shown behind the nick, with neither the hint to the node nor the unknown line in the
    // log.
    setNodeErrorCheckingOff(3, true);
    from(3, "hello sysop");
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(logHas(unknownLog));
    EXPECT_TRUE(screenHas({"*Ann*", "hello sysop"}));
    // The counter goes up by one for each chat line, to 2 here and to 3 after the second. The
    // --More-- pause depends on it.
    EXPECT_EQ(chatLineCounter, 2);
    from(3, "are you there?");  // the next line goes below, the first stays
    EXPECT_TRUE(screenHas({"*Ann*", "hello sysop"}));
    EXPECT_TRUE(screenHas({"*Ann*", "are you there?"}));
    EXPECT_EQ(chatLineCounter, 3);
    from(3, "stat");  // commands are still answered
    EXPECT_EQ(textsTo(3).front(), "Statistics of last 7 days:");
}

// The console window of the 80 x 25 screen is rows 7..25; its last row is where
// the next text lands once the window is full.
TEST_F(Dispatcher, ChatLinesInAFullConsoleStayOneBelowTheOther) {
    setNodeErrorCheckingOff(3, true);
    // The window has 19 rows, so 30 lines fill it and make it scroll.
    for (int i = 0; i < 30; i++)
        ConsolePrint(Target::Console, "filler " + IntToText(i) + "\r\n");
    ASSERT_GT(layoutNow().consoleLine, layoutNow().consoleRows - 2) << "the window is full";
    from(3, "one");
    from(3, "two");
    from(3, "three");
    // "filler 29" stood on row 24 with row 25 free. Each of the three chat lines scrolled the
    // window by one, which brings it to row 21.
    EXPECT_EQ(screenLine(21), "filler 29");  // no empty row between
    EXPECT_EQ(screenLine(22), "*Ann* one");
    EXPECT_EQ(screenLine(23), "*Ann* two");
    EXPECT_EQ(screenLine(24), "*Ann* three");
    EXPECT_EQ(screenLine(25), "");

    // A "--More--" on the last row does not show through the next, shorter line.
    keyboardClear();
    // The key is put in before the message, so that the pause finds one ready.
    keyboardPush(' ');
    // Puts the counter where the next chat line brings up the pause, which saves sending all the
    // lines before it.
    chatLineCounter = 17;
    from(3, "four");
    ASSERT_EQ(screenLine(25), "--More--");
    // "*Ann* x" has seven characters and "--More--" eight, so a row that was not cleared first
    // would still show the last dash.
    from(3, "x");
    EXPECT_EQ(screenLine(23), "*Ann* four");
    EXPECT_EQ(screenLine(24), "*Ann* x");
    EXPECT_EQ(screenLine(25), "");
}

TEST_F(Dispatcher, SkipCounterDropsOnlyTheSecondRobotsNotices) {
    // The rule names node 3 and two notices to drop. Only a login or logout notice from that node
    // uses one up.
    setSkipRule(3, 2);
    from(2, "\x01<\x01"
            "Ann Lee (Ann)");  // another node: handled, the counter stays
    EXPECT_EQ(skipRule().counter, 2);
    from(3, "\x01<\x01"
            "Kestrix (Kestrix)");
    EXPECT_EQ(skipRule().counter, 1);
    from(3, "sms");  // not a notice: answered, and the counter stays
    EXPECT_EQ(skipRule().counter, 1);
    EXPECT_EQ(textsTo(3), Lines{"You are not allowed to do that!"});
    EXPECT_FALSE(logHas("10:30 Login: Kestrix (Kestrix)"));
    EXPECT_TRUE(logHas("10:30 Login: Ann Lee (Ann)"));
}

// The query with "@" sets the counter to 3, but the stopping robot sends only its
// login and logout notices: the count left over must not swallow the next login.
TEST_F(Dispatcher, TheSecondRobotsLogoutEndsTheSkipping) {
    // The login takes the counter from 3 to 2. Plain counting would leave 1 after the logout, and
    // Bob's login on the same node would be lost; the logout sets it to 0 instead.
    setSkipRule(3, 3);
    from(3, "\x01<\x01"
            "Kestrix (Kestrix3)");
    from(3, "\x01=\x01"
            "Kestrix (Kestrix3)");
    EXPECT_EQ(skipRule().counter, 0);
    from(3, "\x01<\x01"
            "Bob Day (Bob)");
    EXPECT_FALSE(logHas("10:30 Login: Kestrix (Kestrix3)"));
    EXPECT_FALSE(logHas("10:30 Logout: Kestrix (Kestrix3)"));
    EXPECT_TRUE(logHas("10:30 Login: Bob Day (Bob)"));
}

// --- control messages

TEST_F(Dispatcher, LoginResetsFlagsGreetsAndLogs) {
    // Both flags are set against their start values, so that the reset at login can be seen.
    setNodeTalk(3, false);
    setNodeErrorCheckingOff(3, true);
    for (int i = 0; i < 2; i++)  // the same notice twice: both count
        from(3, "\x01<\x01"
                "Ann Lee (Ann)");
    EXPECT_EQ(textsTo(3), (Lines{"Hello Ann! I'll serve you on node 4.",
                                 "Hello Ann! I'll serve you on node 4."}));
    EXPECT_EQ(logLines(), (Lines{"10:30 Login: Ann Lee (Ann)", "10:30 Login: Ann Lee (Ann)"}));
    EXPECT_TRUE(nodeTalkAllowed(3));
    EXPECT_FALSE(nodeErrorCheckingOff(3));
}

TEST_F(Dispatcher, LoginInAnsiModeGreetsWithThePrefixAndNoWelcomeMeansSilence) {
    useAnsi(true);
    from(3, "\x01<\x01"
            "Ann Lee (Ann)");
    EXPECT_EQ(textsTo(3), Lines{ansiPrefix + "Hello Ann! I'll serve you on node 4."});
    useAnsi(false);
    // An empty welcome text means that nothing is sent, not even an empty message.
    cfg.welcomeText.clear();
    sent.clear();
    from(3, "\x01<\x01"
            "Ann Lee (Ann)");
    EXPECT_TRUE(sent.empty());
}

TEST_F(Dispatcher, NoticesWithoutParenthesesLogEmptyNames) {
    from(3, "\x01<\x01"
            "Ann Lee");
    from(3, "\x01=\x01"
            "Ann Lee");
    // Name and nick are both taken from the form "name (nick)". Without parentheses both stay
    // empty, hence the two blanks before "()".
    EXPECT_EQ(logLines(), (Lines{"10:30 Login:  ()", "10:30 Logout:  ()"}));
}

TEST_F(Dispatcher, LogoutLogsAndReadsTheStatisticsAgain) {
    StatRecord fresh = sampleWeek();
    // Only the file holds the 77 so far. The last of the seven days is today, so today() shows 77
    // once the logout has read the file again.
    fresh.days[6].userCalls = 77;
    writeBytes(dir / "bbbsstat.dat", recordBytes(fresh, encodeStatRecord));
    from(3, "\x01=\x01"
            "Ann Lee (Ann)");
    // No login was seen, so the last callers have no entry to close.
    EXPECT_EQ(logLines(), (Lines{"10:30 Logout: Ann Lee (Ann)",
                                 "10:30 No last-callers entry is open for node 3."}));
    EXPECT_EQ(currentStats()->today().userCalls, 77);
    EXPECT_TRUE(sent.empty());
}

TEST_F(Dispatcher, CallerTextsCannotForgeLogLines) {
    from(3, "\x01<\x01"
            "Ann\r\n240309 10:30 Forged (A\x1b[2J)");
    from(3, "hi\r\n240309 10:31 Kestrix/2: normal termination.");
    Lines log = logLines();
    ASSERT_EQ(log.size(), 3u);
    // A control character is written as ^ and the character 64 places higher: 13 becomes ^M, 10
    // becomes ^J and 27 becomes ^[. A line end in a caller's text therefore cannot begin a new log
    // line, and three entries stay three lines.
    EXPECT_EQ(log[0], "10:30 Login: Ann^M^J240309 10:30 Forged (A^[[2J)");
    EXPECT_EQ(log[1], "10:30 Nodemessage from Ann Lee/3: hi^M^J240309 10:31 Kestrix/2: normal "
                      "termination.");
    EXPECT_EQ(log[2], unknownLog);
}

TEST_F(Dispatcher, StopRequestSetsTheQuitFlagAndAnswersNothing) {
    // Unlike the word QUIT, this control message does set the flag. It is not logged as a
    // nodemessage either.
    from(3, "\x01\x9A\x02");
    EXPECT_TRUE(quitFlag);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(logLines().empty());
}

TEST_F(Dispatcher, ClickTogglesTheConsoleLink) {
    from(3, "\x02"
            "CLICK");
    EXPECT_EQ(consoleLinkNode, 3);
    // While a link is open, a click from any node closes it, here from node 5 although node 3 had
    // opened it. Only the click after that links node 5; 0 stands for no link.
    from(5, "\x02"
            "CLICK");
    EXPECT_EQ(consoleLinkNode, 0);
    from(5, "\x02"
            "CLICK");
    EXPECT_EQ(consoleLinkNode, 5);
    EXPECT_TRUE(sent.empty());
}

TEST_F(Dispatcher, PresmsGetsCostAndOriginWithoutPrefix) {
    // ANSI mode is on so that a wrongly added prefix would show in the comparison.
    useAnsi(true);
    cfg.smsCost = 3;
    cfg.smsOrigin = "Kestrix BBS";
    from(3, "\x02PRESMS");
    EXPECT_EQ(textsTo(3), Lines{"_AMBROSMS.init//3 Kestrix BBS"});
    sent.clear();
    from(3, "\x02SOMETHING else");  // other requests are dropped
    EXPECT_TRUE(sent.empty());
    // Covers both requests: neither the answered nor the dropped one leaves a line in the log.
    EXPECT_TRUE(logLines().empty());
}

}  // namespace
