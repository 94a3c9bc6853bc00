#include "robot/dispatcher.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "bbbs/controlmsg.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/infobar.h"
#include "platform/asciitext.h"
#include "platform/screen.h"
#include "robot/commandset.h"
#include "robot/fatalstop.h"
#include "robot/infocmds.h"
#include "robot/lastcallers.h"
#include "robot/layout.h"
#include "robot/bulletins.h"
#include "robot/localcmds.h"
#include "robot/localsend.h"
#include "robot/logviewer.h"
#include "robot/shell.h"
#include "robot/wholist.h"
#include "robot/moon.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/quarantine.h"
#include "robot/runstatus.h"
#include "robot/reports.h"
#include "robot/state.h"

// Order of handling, which the command words rely on:
//  1. the skip counter drops a stopping second robot's notices before anything looks
//     at them, and nothing else: its logout notice, its last, ends the skipping, so
//     that no count left over swallows the next caller's login on that node;
//  2. control messages (0x01 notices, 0x02 requests) never reach the command table;
//  3. a rude node hears nothing but its refusal until BBBS reports its next login;
//  4. a remote word must be enabled (or be a day label) and is never matched
//     against a local-only entry, so a caller gets the help hint for both.
// The per-node flags cover nodes 1..100 only; other nodes read their start values.
namespace {

// Control messages (controlmsg.h) are matched on the whole text or on its start.
constexpr char requestMark = '\x02';
constexpr char noticeMark = '\x01';

constexpr size_t shortStringMax = 255;
constexpr size_t lastNameMax = 30;
constexpr const char* disabledWord = "disabled";  // matches no command

struct Request {
    int node;
    std::string word;
    std::string args;
    int dayIndex;  // the first day whose label is the word, or -1
    bool enabled;  // the configuration lets the sender use the word
};

bool isLocal(const Request& r) { return r.node == cfg.robotNode; }

void reply(int node, const std::string& text) { sendNodeMessage(node, replyPrefix() + text); }

// --- matchers for the entries that are not a plain word

bool isDayLabel(const Request& r) { return r.dayIndex >= 0; }

// A day label counts as the DD.MM command; a disabled one gets the hint at once.
void runDay(const Request& r) {
    if (r.enabled)
        reportDay(r.dayIndex, r.node);
    else
        sendHelpHint(r.node);
}
bool isForward(const Request& r) { return r.word.starts_with(">>") && r.word.size() > 2; }
bool isSend(const Request& r) { return r.word.starts_with(">") && r.word != ">" && r.word != ">>"; }
bool isMinus(const Request& r) { return r.word.starts_with("-"); }
bool isPlus(const Request& r) { return r.word.starts_with("+"); }
bool isWho(const Request& r) { return r.word == "WHO" || r.word == "WH" || r.word == "W"; }
bool isHelp(const Request& r) { return r.word == "HELP" || r.word == "?"; }
bool isLcReset(const Request& r) { return r.word == "LC" && UpperCase(r.args) == "RESET"; }
// Any leading part of BULLETINS, the empty word included.
bool isBulletins(const Request& r) { return std::string_view("BULLETINS").starts_with(r.word); }

// --- actions

void smsRefused(const Request& r) { reply(r.node, "You are not allowed to do that!"); }

void runForward(const Request& r) { forwardCommand(r.word.substr(2) + " " + r.args); }
void runSend(const Request& r) { sendCommand(r.word.substr(1) + " " + r.args); }

Answer runRelease(const Request& r) {
    if (!r.args.empty())
        return quarantineRelease(r.args);
    ConsolePrint(
        Target::Console,
        "`7Usage: RELEASE NAME, a file of the virus directory (RESCAN lists those found clean).\r\n");
    return Answer::Done;
}

// An entry's action: most only answer; those that can fail to (a report whose
// file is missing) say so with their Answer.
class CommandAction {
public:
    template <class F> constexpr CommandAction(F f) {  // NOLINT: every table line is a lambda
        if constexpr (std::is_void_v<std::invoke_result_t<F, const Request&>>)
            plain_ = f;
        else
            answering_ = f;
    }
    Answer operator()(const Request& r) const {
        if (answering_)
            return answering_(r);
        plain_(r);
        return Answer::Done;
    }

private:
    void (*plain_)(const Request&) = nullptr;
    Answer (*answering_)(const Request&) = nullptr;
};

struct CommandEntry {
    const char* word;                 // the command word, or nullptr: `matches` decides
    bool (*matches)(const Request&);  // used when word is nullptr
    bool localOnly;
    CommandAction run;
};

// The command table, in matching order: the first entry that matches runs.
const CommandEntry commandTable[] = {
    {nullptr, isHelp, false, [](const Request& r) { reportHelp(r.node); }},
    {"STAT", nullptr, false, [](const Request& r) { reportStat(r.node); }},
    {"SYSSTAT", nullptr, false, [](const Request& r) { reportSysstat(r.node); }},
    {"REC", nullptr, false, [](const Request& r) { reportRec(r.node); }},
    {nullptr, isDayLabel, false, runDay},
    {"LIST", nullptr, false, [](const Request& r) { return reportList(r.args, r.node); }},
    {"USTAT", nullptr, false, [](const Request& r) { reportUstat(r.node); }},
    {"ME", nullptr, false, [](const Request& r) { reportMe(r.node); }},
    {"FULLMOON", nullptr, false, [](const Request& r) { reportFullmoon(r.node); }},
    {"Y2K", nullptr, false, [](const Request& r) { reportY2k(r.node); }},
    {"YELL", nullptr, false, [](const Request& r) { yell(r.args, r.node); }},
    {"AGE", nullptr, false, [](const Request& r) { reportAge(r.node); }},
    {"HORO", nullptr, false, [](const Request& r) { reportHoro(r.node); }},
    {"BUSYHOUR", nullptr, false, [](const Request& r) { return reportBusyHour(r.args, r.node); }},
    {"MSTAT", nullptr, false, [](const Request& r) { return reportMstat(r.node); }},
    {"SMS", nullptr, false, smsRefused},
    // local-only from here on
    {nullptr, isForward, true, runForward},
    {nullptr, isSend, true, runSend},
    {"OFF", nullptr, true, [](const Request& r) { setErrorChecking(true, r.args); }},
    {nullptr, isMinus, true, [](const Request& r) { setErrorChecking(true, r.word.substr(1)); }},
    {"ON", nullptr, true, [](const Request& r) { setErrorChecking(false, r.args); }},
    {nullptr, isPlus, true, [](const Request& r) { setErrorChecking(false, r.word.substr(1)); }},
    {"SPY", nullptr, true, [](const Request& r) { spyCommand(r.args); }},
    {"DELL", nullptr, true, [](const Request&) { deleteLog(); }},
    {"CLS", nullptr, true, [](const Request&) { clearConsole(); }},
    {"LOG", nullptr, true, [](const Request&) { viewLog(); }},
    {"BLOG", nullptr, true, [](const Request&) { viewLogBackwards(); }},
    {"AVA", nullptr, true, [](const Request&) { toggleAvailable(); }},
    {"MOVEBAR", nullptr, true, [](const Request& r) { MoveInfobar(r.args); }},
    {nullptr, isWho, true, [](const Request&) { whoList(); }},
    {"USER", nullptr, true, [](const Request& r) { return showUserProfile(r.args, r.node); }},
    {"SHELL", nullptr, true, [](const Request&) { startShell(); }},
    {nullptr, isLcReset, true, [](const Request&) { ResetLastCallers(); }},
    {"LC", nullptr, true, [](const Request& r) { lastCallersShow(r.node); }},
    {"RESCAN", nullptr, true, [](const Request&) { return quarantineRescan(); }},
    {"RELEASE", nullptr, true, runRelease},
    {nullptr, isBulletins, true,
     [](const Request& r) { showBulletin(bbbs.bbbsTextDir + "bull" + r.args); }},
};

bool entryMatches(const CommandEntry& e, const Request& r) {
    return e.word ? r.word == e.word : e.matches(r);
}

// Runs the first entry that matches and gives its answer; false when none does.
bool runCommand(const Request& r, Answer& answer) {
    for (const CommandEntry& e : commandTable) {
        if (e.localOnly && !isLocal(r))
            continue;
        if (entryMatches(e, r)) {
            answer = e.run(r);
            return true;
        }
    }
    return false;
}

void logNotice(const char* what, const std::string& m) {
    const NoticeName n = noticeNameOf(m);
    logLineF(std::string(" ") + what + ": " + logSafe(n.name) + " (" + logSafe(n.nick) + ")");
}

void handleLogout(int node, const std::string& m) {
    logNotice("Logout", m);
    if (cfg.nodeLeds)
        updateNodeLeds();
    LcLogout(node);
    if (!DrawInfobar())
        fatalStopUnlessStopping();
}

void handleLogin(int node, const std::string& m) {
    if (!cfg.welcomeText.empty())
        setRobotNodeStatus(1);
    logNotice("Login", m);
    LcLogin(node);
    setNodeErrorCheckingOff(node, false);
    setNodeTalk(node, true);
    if (!cfg.welcomeText.empty())
        reply(node, expandMacros(cfg.welcomeText, node));
    if (isFullMoonAge(moonAge()))
        reply(node, "You're lucky, it's full moon tonight!");
    if (cfg.nodeLeds)
        updateNodeLeds();
}

// Deletes the console text row where the next console line goes, so that a
// "--More--" left there does not show through a shorter chat line.
void deleteConsoleLineAtCursor() {
    ScreenLock lk(screenMutex());
    SavedScreen saved;
    const ScreenLayout& l = screenLayout();
    if (l.consoleLine > l.consoleRows - 2) {
        // A full window: the next text lands on the window's last row (and
        // scrolls up from there), the rows above it hold the lines before.
        selectConsoleWindow();
        screenGotoXY(1, l.consoleRows - 1);
        screenClearEol();
    } else {
        int top = l.logBottom + 2;
        int bottom = std::max(top, l.logBottom + l.consoleRows - 1);
        screenWindow(1, top, l.width, bottom);
        screenGotoXY(1, std::clamp(l.consoleLine, 1, bottom - top + 1));
        screenDeleteLine();
    }
}

// A message from a node with error checking off: shown to the SysOp as chat.
void showChatLine(int node, const std::string& m) {
    // The first line of a chat starts on a row of its own, right under the output;
    // the console's input has made way for it already.
    if (chatLineCounter == 1)
        consoleEndRow();
    else
        deleteConsoleLineAtCursor();
    ConsolePrintAnsi("\x1b[0m\x1b[1m*" + nodeNick(node) + "* \x1b[33m" + m + "\x1b[0m");
    ConsolePrint(Target::Console, "\r\n");
    MorePause(++chatLineCounter);
}

void handleUnrecognised(int node, const std::string& m) {
    if (nodeErrorCheckingOff(node)) {
        showChatLine(node, m);
        return;
    }
    if (UpperCase(m).find("FUCK") != std::string::npos) {
        ConsolePrint(Target::Log, "`a      *** What's this?! " + logSafe(nodeNick(node)) +
                                      "'s language is very ugly!\r\n");
        reply(node, "Fuck?! Is that all you can say? I'm very disappointed on you.");
        setNodeTalk(node, false);
        return;
    }
    sendHelpHint(node);
}

// Requests from BBBS or another program (text beginning with 0x02).
void handleRequest(const ParsedCommand& p, int node) {
    if (p.word == "UPLOAD") {
        uploadScan(p.args, node);
    } else if (p.word == "PRESMS") {
        sendNodeMessage(node, "_AMBROSMS.init//" + IntToText(static_cast<uint16_t>(cfg.smsCost)) +
                                  " " + cfg.smsOrigin);
    }
}

// Drops a login or logout notice while the skip counter runs for its sender.
bool skipped(int node, const std::string& m) {
    const bool login = m.starts_with(loginPrefix);
    const bool logout = m.starts_with(logoutPrefix);
    return (login || logout) && takeSkip(node, logout);
}

}  // namespace

ParsedCommand parseCommand(const std::string& text) {
    std::string t(trimControls(text));
    size_t blank = t.find(' ');
    if (blank == std::string::npos)
        return {UpperCase(t), std::string()};
    return {UpperCase(t.substr(0, blank)), std::string(trimControls(t.substr(blank + 1)))};
}

std::string expandMacros(const std::string& text, int node) {
    std::string name = nodeCallerName(node);
    size_t blank = name.find(' ');
    std::string first = blank == std::string::npos ? std::string() : name.substr(0, blank);
    std::string last = blank == std::string::npos ? name : name.substr(blank + 1, lastNameMax);
    std::string s = text;
    s = ReplaceAll(s, "@nick", nodeNick(node));
    s = ReplaceAll(s, "@firstname", first);
    s = ReplaceAll(s, "@lastname", last);
    s = ReplaceAll(s, "@ambronode", IntToText(cfg.robotNode));
    s = ReplaceAll(s, "@node", IntToText(node));
    if (s.size() > shortStringMax)
        s.resize(shortStringMax);
    return s;
}

Answer dispatchMessage(const std::string& message) {
    if (message.empty())
        return Answer::Done;
    // Every line the command says to a node goes out with the others in one append
    // to its file, at the end or before the command waits for anything.
    AnswerScope answering;
    int node = static_cast<unsigned char>(message[0]);
    std::string m = message.substr(1);
    if (skipped(node, m))
        return Answer::Done;
    ParsedCommand p = parseCommand(m);
    if (m == stopRequest)
        requestQuit();
    if (m == clickToggle) {
        int expected = 0;
        if (!consoleLinkNode.compare_exchange_strong(expected, node))
            consoleLinkNode = 0;
    }
    if (!m.empty() && m[0] == requestMark) {
        handleRequest(p, node);
        return Answer::Done;
    }
    if (!m.empty() && m[0] == noticeMark) {
        if (m.starts_with(logoutPrefix))
            handleLogout(node, m);
        else if (m.starts_with(loginPrefix))
            handleLogin(node, m);
        return Answer::Done;
    }
    if (!nodeTalkAllowed(node)) {
        reply(node, "I don't talk to you anymore.");
        return Answer::Done;
    }
    bool local = node == cfg.robotNode;
    if (!local) {
        setRobotNodeStatus(1);
        logLineF(" `7Nodemessage from `b" + logSafe(nodeCallerName(node)) + "`7/`b" +
                 IntToText(node) + "`7: `b" + logSafe(m));
        runStatusNoteRequest();
    }
    Request r{node, p.word, p.args, dayLabelIndex(p.word), local};
    if (!local)
        r.enabled = commandEnabled(r.dayIndex >= 0 ? "DD.MM" : r.word);
    if (!r.enabled && r.dayIndex < 0)
        r.word = disabledWord;
    Answer answer = Answer::Done;
    if (runCommand(r, answer))
        return answer;
    if (local)
        ConsolePrint(Target::Console, "`fUnknown command.\r\n");
    else
        handleUnrecognised(node, m);
    return Answer::Done;
}

bool localCommandKnown(const std::string& text) {
    ParsedCommand p = parseCommand(text);
    Request r{cfg.robotNode, p.word, p.args, dayLabelIndex(p.word), true};
    for (const CommandEntry& e : commandTable)
        if (entryMatches(e, r))
            return true;
    return false;
}
