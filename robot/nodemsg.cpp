#include "robot/nodemsg.h"

#include <map>
#include <mutex>
#include <vector>

#include "bbbs/controlmsg.h"
#include "bbbs/mailbox.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/texts.h"
#include "platform/tone.h"
#include "robot/nodestatus.h"
#include "robot/state.h"

// The nodemessage reader.
//
// Invariants:
//  1. The records are taken out of the robot's file under its lock (the mailbox
//     keeps every record whole and each one taken once, and recovers partial
//     records). Nothing is dispatched while the lock is held: the dispatcher
//     appends to nodemessage files, the robot's own among them (an answer to the
//     robot's own node, FORWARD from the main thread), and would wait for ever on
//     a lock that its own thread holds. The records are taken out, the lock is let
//     go, and then the records are dispatched in file order.
//  2. An instance reply ends the taking: the records before it are taken and
//     dispatched, the reply and everything after it stay in the file unread. The
//     robot stops then, and the next start empties the file.
//  3. Records are dispatched only once they are out of the file. When the file
//     cannot be emptied it is put back as it was (one log line while the fault
//     lasts) and its records wait for a later look; were they answered now, every
//     look would answer them again. When it cannot even be put back, the records
//     taken are answered once and the reader stops, as after an instance reply.

namespace {

constexpr size_t maxMessageText = 254;

// The nodemessage files are opened under the data-file rule, fatal flavour.
FileOpener& mailboxOpener() {
    static DataFileOpener opener(Flavour::Fatal);
    return opener;
}

// The one way from the reader to the dispatcher, installed at start-up; until then
// the records taken go nowhere.
std::mutex sinkMtx;
MessageSink sink;
SendHook sendHook;

void deliver(const std::string& message) {
    MessageSink s;
    {
        std::lock_guard<std::mutex> lk(sinkMtx);
        s = sink;
    }
    if (s)
        s(message);
}

// An answer to the robot's own node: BBBS's colour codes become ANSI colours and
// the text goes to the console window.
void showOnLocalScreen(const std::string& text) {
    std::string shown = bbbsColoursToAnsi(text);
    std::string prefix = cfg.useAnsi ? std::string() : "*" + cfg.robotNick + "* ";
    ConsolePrintAnsi("\x1b[0m\x1b[1m" + prefix + "\x1b[33m" + shown + "\x1b[0m");
    ConsolePrint(Target::Console, "\r\n");
    MorePause(chatLineCounter);
    chatLineCounter++;
}

std::string senderNameFor(int node, const std::string& text, const std::string& given) {
    std::string s = given.empty() ? cfg.robotNick : given;
    if (text.starts_with(instancePrefix))
        return s;
    if (node == 0)
        return "#chat:" + s;
    if (cfg.useAnsi)
        return std::string();
    return s;
}

// One message taken from the robot's own file, with its sender found.
struct Taken {
    int node;
    std::string text;
};

// The one-robot rule, on the robot that is asked: answer, and let the dispatcher
// drop what the stopping robot still sends (its login and logout notices).
void answerInstanceQuery(int node, const std::string& text) {
    sendNodeMessage(node, instanceReply);
    logLineF(" `7Another copy of Kestrix started!");
    logLineF(" Closing Kestrix from node " + IntToText(node));
    skipNode = node;
    skipCounter = text.size() == instanceQuery.size() ? 2 : 3;
}

// The one-robot rule, on the robot that started second.
void stopAsSecondRobot(int node) {
    logLineF(" Kestrix already running on node " + IntToText(node));
    alarmSound();
    receivingStopped = true;
    requestQuit();
}

} // namespace


void setMessageSink(MessageSink s) {
    std::lock_guard<std::mutex> lk(sinkMtx);
    sink = std::move(s);
}

void setSendHook(SendHook hook) {
    std::lock_guard<std::mutex> lk(sinkMtx);
    sendHook = std::move(hook);
}

int sendNodeMessage(int node, const std::string& text, const std::string& senderName) {
    SendHook hook;
    {
        std::lock_guard<std::mutex> lk(sinkMtx);
        hook = sendHook;
    }
    if (hook) {
        hook(node, text);
        return 1;
    }
    if (node == cfg.robotNode) {
        showOnLocalScreen(text);
        return 1;
    }
    MsgRecord rec;
    rec.senderNode = cfg.robotNode;
    rec.text = text;
    rec.senderName = senderNameFor(node, text, senderName);
    int written = 0;
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++) {
        if (node == 0 ? k == cfg.robotNode : k != node)
            continue;
        if (nodeCallerName(k) == "none")
            continue;
        if (appendMessage(boardPaths().mailbox(k), rec, mailboxOpener()))
            written++;
    }
    return written;
}

void forwardAsNode(int node, const std::string& text) {
    if (node == cfg.robotNode)
        return;
    MsgRecord rec;
    rec.senderNode = cfg.robotNode;
    rec.text = text;
    rec.senderName = nodeNick(node);
    (void)appendMessage(boardPaths().mailbox(cfg.robotNode), rec, mailboxOpener());
}

void readNodeMessages() {
    if (receivingStopped)
        return;
    std::vector<Taken> messages;
    int replyFrom = 0;
    TakeResult result = takeMessages(boardPaths().mailbox(cfg.robotNode), [&](const MsgRecord& r) {
        std::string t = r.text.substr(0, maxMessageText);
        if (t.starts_with(logoutMark)) {
            // The caller may have left the node list already: the record says
            // which node it was.
            messages.push_back({r.senderNode & 0xFF, t});
            return true;
        }
        int k = nodeWithNick(r.senderName);
        // Unknown senders are dropped; the internal form cannot name a node
        // above 255.
        if (k == 0 || k > 255)
            return true;
        if (t == instanceReply) {
            replyFrom = k;
            return false;
        }
        messages.push_back({k, t});
        return true;
    }, mailboxOpener());
    // Records still in the file are answered at the look that takes them out.
    if (result == TakeResult::NotOpened || result == TakeResult::Kept)
        return;
    // A file that is neither emptied nor put back would answer its front again,
    // garbled: the records taken are answered once, and reading ends.
    if (result == TakeResult::Damaged)
        receivingStopped = true;
    for (const Taken& m : messages) {
        if (m.text.starts_with(instanceQuery))
            answerInstanceQuery(m.node, m.text);
        else
            deliver(std::string(1, static_cast<char>(m.node)) + m.text);
    }
    if (replyFrom != 0)
        stopAsSecondRobot(replyFrom);
}

std::string replyPrefix() {
    if (!cfg.useAnsi)
        return std::string();
    return ReplaceAll(textGet(2), "%s", cfg.robotNick);
}
