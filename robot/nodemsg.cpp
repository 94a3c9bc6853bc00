#include "robot/nodemsg.h"

#include <mutex>
#include <utility>
#include <vector>

#include "bbbs/controlmsg.h"
#include "bbbs/mailbox.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/texts.h"
#include "platform/beforewait.h"
#include "robot/nodestatus.h"
#include "robot/services.h"
#include "robot/state.h"

// Sending nodemessages: a record appended to each target's file under its lock,
// never to a file that is not a regular one.

namespace {

// Tests: where every send goes instead while it is set (setSendHook); set and
// read from any thread under sendHookMtx.
std::mutex sendHookMtx;
SendHook sendHook;

// While a batch is answered, its replies open the nodemessage files by name in the
// node directory held open for the batch: one walk of the path for the batch, not
// one for every record. Only the polling thread holds it; sends from other threads
// go by the whole path. Nested holds share the outer one's directory.
thread_local DirHandle heldMailDir;

// Whole encoded records (n bytes), in one write, to one node's file.
bool appendTo(int node, const uint8_t* bytes, size_t n) {
    if (heldMailDir)
        return appendMessagesIn(heldMailDir, BbbsPaths::mailboxName(node).c_str(), bytes, n,
                                mailboxOpener());
    return appendMessages(boardPaths().mailbox(node),
                          std::string(reinterpret_cast<const char*>(bytes), n), mailboxOpener());
}

// The answer collected on this thread: the records for each node in the order they
// were made, the nodes in the order of their first record.
struct HeldAnswer {
    bool open = false;
    std::vector<std::pair<int, std::string>> byNode;

    void add(int node, const uint8_t* bytes) {
        auto it = byNode.begin();
        while (it != byNode.end() && it->first != node)
            ++it;
        if (it == byNode.end())
            it = byNode.insert(it, {node, std::string()});
        it->second.append(reinterpret_cast<const char*>(bytes), msgRecordSize);
    }
};
thread_local HeldAnswer heldAnswer;

// Every record held for one node goes in one append, after one check that its
// caller is still there.
bool sendHeld() {
    std::vector<std::pair<int, std::string>> held;
    held.swap(heldAnswer.byNode);
    bool all = true;
    for (const auto& [node, records] : held) {
        if (nodeCallerName(node) == "none") {
            all = false;
            continue;
        }
        all =
            appendTo(node, reinterpret_cast<const uint8_t*>(records.data()), records.size()) && all;
    }
    return all;
}

void sendHeldBeforeWait() { (void)sendHeld(); }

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

}  // namespace

// The nodemessage files are opened under the data-file rule, fatal flavour, and
// only as the regular files they should be: BBBS's node directory is written by
// others, and a link there must not take the robot's writes elsewhere. One opener
// for the process, made at its first use and never changed, used by every thread.
FileOpener& mailboxOpener() {
    static DataFileOpener opener(Flavour::Fatal, FileRule::RegularOnly);
    return opener;
}

MailDirHold::MailDirHold() {
    if (heldMailDir)
        return;
    outer_ = true;
    // A directory that cannot be opened leaves the sends to the whole path, whose
    // open reports it.
    (void)dirOpen(boardPaths().nodeDir, heldMailDir);
}

MailDirHold::~MailDirHold() {
    if (outer_)
        heldMailDir = DirHandle();
}

AnswerScope::AnswerScope() {
    if (heldAnswer.open)
        return;
    outer_ = true;
    heldAnswer.open = true;
    setBeforeWait(sendHeldBeforeWait);
}

AnswerScope::~AnswerScope() {
    if (!outer_)
        return;
    setBeforeWait(nullptr);
    // Whatever ends the answer (its end, a stop, an exception on its way out), what
    // it said is sent; a failure was reported by the opener, and nobody is left to
    // be told.
    try {
        (void)sendHeld();
    } catch (...) {
        heldAnswer.byNode.clear();
    }
    heldAnswer.open = false;
}

bool flushAnswer() { return sendHeld(); }

void setSendHook(SendHook hook) {
    std::lock_guard<std::mutex> lk(sendHookMtx);
    sendHook = std::move(hook);
}

int sendNodeMessage(int node, const std::string& text, const std::string& senderName) {
    SendHook hook;
    {
        std::lock_guard<std::mutex> lk(sendHookMtx);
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
    uint8_t bytes[msgRecordSize];
    encodeMsgRecord(rec, bytes);
    int written = 0;
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++) {
        if (node == 0 ? k == cfg.robotNode : k != node)
            continue;
        if (heldAnswer.open) {
            // Whether the caller is there is asked once for the whole answer, when it
            // goes out; the chat's nodes that nobody is on get nothing then.
            heldAnswer.add(k, bytes);
            written++;
            continue;
        }
        if (nodeCallerName(k) == "none")
            continue;
        if (appendTo(k, bytes, msgRecordSize))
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
    // The opener reports a failed append; a forward has nobody else to tell.
    (void)appendMessage(boardPaths().mailbox(cfg.robotNode), rec, mailboxOpener());
}

std::string replyPrefix() {
    if (!cfg.useAnsi)
        return std::string();
    return ReplaceAll(textGet(2), "%s", cfg.robotNick);
}
