#include "robot/nodemsg.h"

#include <map>
#include <mutex>
#include <vector>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/texts.h"
#include "platform/tone.h"
#include "robot/controlmsg.h"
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
//     moved to the front of the emptied file and read at a later look. One whose
//     writer never finishes it (whole records arrive behind it, or it stays as it
//     is for a few looks) is dropped with a log line, so that it cannot shift every
//     later record. An append that fails cuts its part off again under the lock.
//  4. An instance reply ends the taking: the records before it are taken and
//     dispatched, the reply and everything after it stay in the file unread. The
//     robot stops then, and the next start empties the file.
//  5. Records are dispatched only once they are out of the file. When the file
//     cannot be emptied it is put back as it was (one log line while the fault
//     lasts) and its records wait for a later look; were they answered now, every
//     look would answer them again. When it cannot even be put back, the records
//     taken are answered once and the reader stops, as after an instance reply.

namespace {

constexpr size_t maxMessageText = 254;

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

// Waits for the file's lock. Where the file system offers no locks the file is used
// without one, as BBBS itself uses it, rather than never answered.
bool lockOrCarryOn(FileHandle& h) { return h.lockWrite(true); }

// Reads the file from its start until nothing more arrives; false on a read error.
bool readWhole(FileHandle& h, std::string& data) { return h.seek(0) && h.readToEnd(data); }

// What the reader keeps in mind about one file from a look to the next.
struct LookMemory {
    std::string fragment;      // the partial record the last look left at the front
    int unchangedLooks = 0;    // later looks that found it as it was
    bool emptyFailed = false;  // the file could not be emptied (said once)
};

// A partial record that has not grown for this many looks has lost its writer.
constexpr int staleFragmentLooks = 3;

std::mutex memoryMtx;
std::map<std::string, LookMemory> memories;  // by path

LookMemory recall(const std::string& path) {
    std::lock_guard<std::mutex> lk(memoryMtx);
    auto it = memories.find(path);
    return it == memories.end() ? LookMemory{} : it->second;
}

void remember(const std::string& path, const LookMemory& m) {
    std::lock_guard<std::mutex> lk(memoryMtx);
    if (m.fragment.empty() && !m.emptyFailed)
        memories.erase(path);
    else
        memories[path] = m;
}

// The length of a partial record at the front of `data` that its writer will never
// finish, or 0: the fragment that an earlier look left there, found again byte for
// byte, either with whole records behind it (what writers that lock append; had its
// own writer gone on, the bytes behind it would not be whole records) or not grown
// for staleFragmentLooks looks.
size_t brokenFragment(LookMemory& m, const std::string& data) {
    const std::string& f = m.fragment;
    if (f.empty())
        return 0;
    if (data.size() < f.size() || data.compare(0, f.size(), f) != 0) {
        m.fragment.clear();
        m.unchangedLooks = 0;
        return 0;
    }
    size_t behind = data.size() - f.size();
    if (behind == 0)
        return ++m.unchangedLooks >= staleFragmentLooks ? f.size() : 0;
    return behind % msgRecordSize == 0 ? f.size() : 0;
}

// After a look that emptied the file: the partial record left at its front, when
// that is all that is left.
void noteFragment(LookMemory& m, const std::string& rest, bool allTaken) {
    if (!allTaken || rest.empty()) {
        m.fragment.clear();
        m.unchangedLooks = 0;
    } else if (rest != m.fragment) {
        m.fragment = rest;
        m.unchangedLooks = 0;
    }
}

enum class Emptied { Yes, Unchanged, Damaged };

// Makes `kept` the whole file: written over the file's front, then the file cut to
// its length. `kept` is shorter than `data` (the file as read), so a failure has
// changed the front only; it is put back, and the file is as it was (Unchanged).
// Damaged when that fails as well.
Emptied keepOnly(FileHandle& h, const std::string& data, const std::string& kept) {
    if (kept.empty())
        return h.truncate(0) ? Emptied::Yes : Emptied::Unchanged;
    if (h.seek(0) && h.writeAll(kept.data(), kept.size()) &&
        h.truncate(static_cast<int64_t>(kept.size())))
        return Emptied::Yes;
    if (h.seek(0) && h.writeAll(data.data(), kept.size()))
        return Emptied::Unchanged;
    return Emptied::Damaged;
}

enum class TakeResult {
    Done,       // the records taken are out of the file
    NotOpened,
    Kept,       // the file could not be emptied and is as it was: the records taken
                // must not be used, the next look takes them again
    Damaged,    // neither emptied nor put back: the file's front may hold parts of
                // the kept bytes over the records taken, and is not to be read again
};

// Logs a file that could not be emptied (once while the fault lasts, not at every
// look) and tells what the look comes to.
TakeResult emptyingFailed(const std::string& path, LookMemory& m, Emptied e) {
    if (e == Emptied::Damaged) {
        logLineF(" `4*** `fCan't empty or repair \"" + path +
                 "\": no more nodemessages are read `4***");
        remember(path, LookMemory{});
        return TakeResult::Damaged;
    }
    if (!m.emptyFailed)
        logLineF(" `4*** `fCan't empty \"" + path +
                 "\": its nodemessages wait for the next look `4***");
    m.emptyFailed = true;
    remember(path, m);
    return TakeResult::Kept;
}

// Under the file's lock: hands each whole record to `take` in file order until it
// returns false, and removes the records taken; the rest of the file (from the
// refused record on, or a partial record) is kept at the file's front. A partial
// record at the front that its writer will never finish is dropped.
TakeResult takeRecords(const std::string& path,
                       const std::function<bool(const MsgRecord&)>& take) {
    FileHandle h = OpenDataFile(path, "wb", Flavour::Fatal, true);
    if (!h)
        return TakeResult::NotOpened;
    lockOrCarryOn(h);
    std::string data;
    // Nothing is taken from a file that cannot be read to its end, and it is left as
    // it is: cutting it after the part read would lose the records behind the fault.
    if (!readWhole(h, data))
        return TakeResult::Kept;
    LookMemory m = recall(path);
    const size_t front = brokenFragment(m, data);
    const size_t whole = (data.size() - front) / msgRecordSize;
    size_t taken = 0;
    while (taken < whole &&
           take(decodeMsgRecord(reinterpret_cast<const uint8_t*>(data.data()) + front +
                                taken * msgRecordSize)))
        taken++;
    std::string rest = data.substr(front + taken * msgRecordSize);
    if (front > 0 || taken > 0) {
        Emptied e = keepOnly(h, data, rest);
        if (e != Emptied::Yes)
            return emptyingFailed(path, m, e);
        m.emptyFailed = false;
    }
    if (front > 0)
        logLineF(" `4*** `fDropped a broken nodemessage record `4***");
    noteFragment(m, rest, taken == whole);
    remember(path, m);
    return TakeResult::Done;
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


std::string nodemsgPath(int node) { return bbbs.bbbsNodeDir + "bbbsmsg." + IntToText(node); }

bool appendNodeMessage(const std::string& path, const MsgRecord& record) {
    FileHandle h = OpenDataFile(path, "wb", Flavour::Fatal, true);
    if (!h)
        return false;
    const bool locked = lockOrCarryOn(h);
    std::string bytes = encodeMsgRecord(record);
    int64_t end = h.size();
    if (end < 0 || !h.seek(end))
        return false;
    if (h.writeAll(bytes.data(), bytes.size()))
        return true;
    // A part written would shift every later record: cut it off while the lock
    // still keeps other writers out (without a lock it might cut theirs).
    if (locked)
        h.truncate(end);
    return false;
}

bool takeNodeMessages(const std::string& path, std::string& records) {
    records.clear();
    TakeResult result = takeRecords(path, [&](const MsgRecord& r) {
        records += encodeMsgRecord(r);
        return true;
    });
    if (result == TakeResult::Done)
        return true;
    records.clear();
    return false;
}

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
        if (appendNodeMessage(nodemsgPath(k), rec))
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
    appendNodeMessage(nodemsgPath(cfg.robotNode), rec);
}

void readNodeMessages() {
    if (receivingStopped)
        return;
    std::vector<Taken> messages;
    int replyFrom = 0;
    TakeResult result = takeRecords(nodemsgPath(cfg.robotNode), [&](const MsgRecord& r) {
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
    });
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
