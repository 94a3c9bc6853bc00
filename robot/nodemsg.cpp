#include "robot/nodemsg.h"

#include <mutex>
#include <vector>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/texts.h"
#include "platform/tone.h"
#include "robot/dispatcher.h"
#include "robot/nodestatus.h"
#include "robot/state.h"

// The nodemessage reader.
//
// Invariants:
//  1. Every append (the robot's and bbsim's) and the reader's read-and-empty hold an
//     advisory write lock on the file, so a record lies either wholly before the
//     emptying (and is read) or wholly after it (and stays for the next look): no
//     record is lost, none is answered twice.
//  2. Nothing is dispatched while the lock is held. The dispatcher appends to
//     nodemessage files, the robot's own among them (an answer to the robot's own
//     node, FORWARD from the main thread), and would wait for ever on a lock that
//     its own thread holds. The records are taken out under the lock, the lock is
//     let go, and then the records are dispatched in file order.
//  3. A trailing partial record (a writer that does not lock, still writing) is
//     moved to the front of the emptied file and read at a later look.
//  4. An instance reply ends the taking: the records before it are taken and
//     dispatched, the reply and everything after it stay in the file unread. The
//     robot stops then, and the next start empties the file.

std::atomic<int> chatLineCounter{1};

namespace {

const std::string instanceQuery = "\x02KX?\x02";
const std::string instanceReply = "\x02KX!\x02";
const std::string logoutPrefix = "\x01=";
constexpr size_t maxMessageText = 254;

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
    else
        dispatchMessage(message);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// An answer to the robot's own node: BBBS's colour codes become ANSI colours and
// the text goes to the console window.
void showOnLocalScreen(const std::string& text) {
    std::string shown = replaceAll(text, "\x03" "cu", "\x1b[0;1m");
    shown = replaceAll(shown, "\x03" "cs", "\x1b[1;33m");
    std::string prefix = cfg.useAnsi ? std::string() : "*" + cfg.robotNick + "* ";
    ConsolePrintAnsi("\x1b[0m\x1b[1m" + prefix + "\x1b[33m" + shown + "\x1b[0m");
    ConsolePrint(Target::Console, "\r\n");
    MorePause(chatLineCounter);
    chatLineCounter++;
}

std::string senderNameFor(int node, const std::string& text, const std::string& given) {
    std::string s = given.empty() ? cfg.robotNick : given;
    if (startsWith(text, "\x02KX"))
        return s;
    if (node == 0)
        return "#chat:" + s;
    if (cfg.useAnsi)
        return std::string();
    return s;
}

// Waits for the file's lock. Where the file system offers no locks the file is used
// without one, as BBBS itself uses it, rather than never answered.
void lockOrCarryOn(FileHandle& h) { h.lockWrite(true); }

// Reads the file from its start to its end, again until nothing new arrives.
std::string readWhole(FileHandle& h) {
    std::string data;
    if (!h.seek(0))
        return data;
    for (;;) {
        std::string more = h.readRest();
        if (more.empty())
            return data;
        data += more;
    }
}

// Under the file's lock: hands each whole record to `take` in file order until it
// returns false, and removes the records taken; the rest of the file (from the
// refused record on, or a partial record) is kept at the file's front.
bool takeRecords(const std::string& path, const std::function<bool(const MsgRecord&)>& take) {
    FileHandle h = OpenDataFile(path, "wb", Flavour::Fatal, true);
    if (!h)
        return false;
    lockOrCarryOn(h);
    std::string data = readWhole(h);
    size_t whole = data.size() / msgRecordSize;
    size_t taken = 0;
    while (taken < whole &&
           take(decodeMsgRecord(reinterpret_cast<const uint8_t*>(data.data()) +
                                taken * msgRecordSize)))
        taken++;
    if (taken == 0)
        return true;
    std::string rest = data.substr(taken * msgRecordSize);
    // The kept bytes are written before the file is cut, so that a failure between
    // the two leaves them in the file.
    if (!rest.empty() && !(h.seek(0) && h.writeAll(rest.data(), rest.size())))
        return true;
    h.truncate(static_cast<int64_t>(rest.size()));
    return true;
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

void resetChatLineCounter() { chatLineCounter = 1; }

std::string nodemsgPath(int node) { return bbbs.bbbsNodeDir + "bbbsmsg." + IntToText(node); }

bool appendNodeMessage(const std::string& path, const MsgRecord& record) {
    FileHandle h = OpenDataFile(path, "wb", Flavour::Fatal, true);
    if (!h)
        return false;
    lockOrCarryOn(h);
    std::string bytes = encodeMsgRecord(record);
    return h.seekEnd() && h.writeAll(bytes.data(), bytes.size());
}

bool takeNodeMessages(const std::string& path, std::string& records) {
    records.clear();
    return takeRecords(path, [&](const MsgRecord& r) {
        records += encodeMsgRecord(r);
        return true;
    });
}

void setMessageSink(MessageSink s) {
    std::lock_guard<std::mutex> lk(sinkMtx);
    sink = std::move(s);
}

void setSendHook(SendHook hook) {
    std::lock_guard<std::mutex> lk(sinkMtx);
    sendHook = std::move(hook);
}

void sendNodeMessage(int node, const std::string& text, const std::string& senderName) {
    SendHook hook;
    {
        std::lock_guard<std::mutex> lk(sinkMtx);
        hook = sendHook;
    }
    if (hook) {
        hook(node, text);
        return;
    }
    if (node == cfg.robotNode) {
        showOnLocalScreen(text);
        return;
    }
    MsgRecord rec;
    rec.senderNode = cfg.robotNode;
    rec.text = text;
    rec.senderName = senderNameFor(node, text, senderName);
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++) {
        if (node == 0 ? k == cfg.robotNode : k != node)
            continue;
        if (nodeCallerName(k) == "none")
            continue;
        appendNodeMessage(nodemsgPath(k), rec);
    }
}

void forwardAsNode(int node, const std::string& text) {
    if (node == cfg.robotNode)
        return;
    MsgRecord rec;
    rec.senderNode = cfg.robotNode;
    rec.text = text;
    rec.senderName = nodeNick(node);
    appendNodeMessage(nodemsgPath(cfg.robotNode), rec);
}

void readNodeMessages() {
    if (receivingStopped)
        return;
    std::vector<Taken> messages;
    int replyFrom = 0;
    takeRecords(nodemsgPath(cfg.robotNode), [&](const MsgRecord& r) {
        std::string t = r.text.substr(0, maxMessageText);
        if (startsWith(t, logoutPrefix)) {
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
    });
    for (const Taken& m : messages) {
        if (startsWith(m.text, instanceQuery))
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
    return replaceAll(textGet(2), "%s", cfg.robotNick);
}
