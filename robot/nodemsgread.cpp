#include "robot/nodemsgread.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include "bbbs/controlmsg.h"
#include "bbbs/mailbox.h"
#include "bbbs/msgtake.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/logfile.h"
#include "platform/tone.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/services.h"
#include "robot/state.h"

// The nodemessage reader.
//
// Invariants:
//  1. BBBS's nodes append without any lock, so the robot's file is never cut while
//     a writer may still write to it: each look takes it away by renaming it (the
//     taking, bbbs/msgtake.h) and reads it at once, so that a request is answered
//     without waiting. The late read, once the grace interval has passed, hands out
//     what writers that had opened the file before the take added to it, and the
//     file is kept until the next look for writers slower than that.
//  2. Nothing is looked up while the file is held: the senders are found after the
//     taking, in one read of bbbsnode for the whole batch. Nothing is dispatched
//     while a lock is held either: the dispatcher appends to nodemessage files, the
//     robot's own among them (an answer to the robot's own node, FORWARD from the
//     main thread).
//  3. Records that a look drops (no node on line shows their sender, or bytes that
//     never became a whole record) are logged in one line per look, with the file
//     and the count.
//  4. An instance reply ends the reading: the records before it are dispatched, the
//     reply and everything after it go back into the robot's file unread. The robot
//     stops then, and the next start empties the file.
//  5. A file another program holds locked is waited for with "WAIT!", as every data
//     file is. A file that cannot be read, or (taken in place) cut, keeps its records for a
//     later look (one log line while the fault lasts); they are dispatched only
//     once they are out of it, so none is answered twice.

namespace {

constexpr size_t maxMessageText = 254;

// The one way from the reader to the dispatcher (RobotServices::messages).
void deliver(const std::string& message) {
    const MessageSink s = robotMessages();
    if (s)
        s(message);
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
    setSkipRule(node, text.size() == instanceQuery.size() ? 2 : 3);
}

// The one-robot rule, on the robot that started second.
void stopAsSecondRobot(int node) {
    logLineF(" Kestrix already running on node " + IntToText(node));
    alarmSound();
    receivingStopped = true;
    requestQuit();
}

std::string ownMailbox() { return boardPaths().mailbox(cfg.robotNode); }

// The taking of the robot's own file, kept from look to look; made again when the
// file's path changes (start-up, tests that move the board). Looked at by the
// polling thread; the main thread discards it at start-up and shutdown. Under
// ownTakeMtx, never held while a message is dispatched.
std::mutex ownTakeMtx;
MsgTake ownTakeState;

MsgTake& ownTake() {
    const std::string path = ownMailbox();
    if (ownTakeState.path != path)
        ownTakeState = msgTakeFor(path, msgRecordSize, msgRecordLooksWhole);
    return ownTakeState;
}

// A fault of a look is said once while it lasts: set by the polling thread (and the
// main thread's put-back at shutdown), atomics alone.
std::atomic<bool> lookFaultSaid{false};
std::atomic<bool> inPlaceSaid{false};
std::atomic<bool> putBackFaultSaid{false};

// The put-back's appends open as every nodemessage file is opened, but a write the
// disk refuses stops nothing: the records wait in memory, and the put-back says so.
class PutBackOpener : public FileOpener {
public:
    FileHandle openShared(const std::string& path) override {
        return mailboxOpener().openShared(path);
    }
    FileHandle openForRead(const std::string& path, const OpenMessages& msgs) override {
        return mailboxOpener().openForRead(path, msgs);
    }
    Lock lockForWrite(const std::string& path, FileHandle& h) override {
        return mailboxOpener().lockForWrite(path, h);
    }
    void report(const std::string& text) override { mailboxOpener().report(text); }
};

// Records that are not to be read now go back into the robot's file; those that
// cannot (a full disk) wait in memory for the next look, said once while it lasts.
void putBack(MsgTake& t, const std::string& records) {
    PutBackOpener opener;
    if (msgTakePutBack(t, records, opener)) {
        putBackFaultSaid = false;
        return;
    }
    if (putBackFaultSaid.exchange(true))
        return;
    const size_t n = msgTakeUnsent(t) / msgRecordSize;
    logLineF(" `4*** `fCan't put " + IntToText(static_cast<int>(n)) + " nodemessage record" +
             (n == 1 ? "" : "s") + " back into \"" + t.path +
             "\": they wait in memory for the next look `4***");
}

// A file far beyond any board's traffic is said once, when it is taken.
void noteHugeFile(const MsgBatch& b) {
    if (b.takenBytes <= msgTakeHugeBytes)
        return;
    logLineF(" `4*** `f\"" + ownMailbox() + "\" held " +
             IntToText(static_cast<int>(b.takenBytes / (1024 * 1024))) +
             " MB, far more than any board's nodemessages: it is read a piece at a time `4***");
}

void noteLookFaults(const MsgBatch& b) {
    for (const std::string& path : b.refused)
        reportRefusedFile(path);
    // Said by the refusal, once while it lasts; the look is no fault of reading.
    if (b.error == FileError::NotRegular)
        return;
    if (b.error != FileError::None || b.kept) {
        if (!lookFaultSaid.exchange(true))
            logLineF(" `4*** `fCan't " + std::string(b.kept ? "empty" : "read") + " \"" +
                     ownMailbox() + "\": its nodemessages wait for the next look `4***");
        return;
    }
    lookFaultSaid = false;
    if (b.inPlace && !inPlaceSaid.exchange(true))
        logLineF(" `4*** `fCan't rename \"" + ownMailbox() +
                 "\": it is read in place, which writers that take no lock can race `4***");
}

// A look's records sorted out: the messages to dispatch with their senders, the
// count of those dropped, and where an instance reply stopped the reading.
struct Sorted {
    std::vector<Taken> messages;
    int dropped = 0;
    int replyFrom = 0;   // the node of an instance reply, 0 when none came
    std::string unread;  // the reply and the records after it
};

Sorted sortBatch(const MsgBatch& batch) {
    Sorted out;
    out.dropped = batch.brokenRecords;
    const std::string& bytes = batch.records;
    const size_t count = bytes.size() / msgRecordSize;
    std::optional<SenderTable> senders;
    for (size_t i = 0; i < count; i++) {
        MsgRecord r = decodeMsgRecord(recordSpan<msgRecordSize>(bytes, i * msgRecordSize));
        std::string t = r.text.substr(0, maxMessageText);
        if (t.starts_with(logoutMark)) {
            // The caller may have left the node list already: the record says
            // which node it was.
            out.messages.push_back({r.senderNode & 0xFF, t});
            continue;
        }
        if (!senders)
            senders = readSenderTable();
        int k = senderNode(*senders, r.senderName);
        // The internal form cannot name a node above 255.
        if (k == 0 || k > 255) {
            out.dropped++;
            continue;
        }
        if (t == instanceReply) {
            out.replyFrom = k;
            out.unread = bytes.substr(i * msgRecordSize);
            break;
        }
        out.messages.push_back({k, t});
    }
    return out;
}

// The senders of a batch's records found, each message handed on in file order.
void answerBatch(const MsgBatch& batch) {
    // The senders are found, and every reply of the batch checks its target's
    // record, through one descriptor of bbbsnode; the replies open their files in
    // the node directory held for the batch.
    // The batch's log lines look at the log's name (for a rotation) at the first line
    // and then once every 100 ms, not before every line.
    std::optional<NodeFileHold> nodeFile;
    std::optional<MailDirHold> mailDir;
    std::optional<LogBatch> logLines;
    if (!batch.records.empty()) {
        nodeFile.emplace();
        mailDir.emplace();
        logLines.emplace(100);
    }
    Sorted sorted = sortBatch(batch);
    if (sorted.dropped > 0)
        logLineF(" `4*** `fDropped " + IntToText(sorted.dropped) + " nodemessage record" +
                 (sorted.dropped == 1 ? "" : "s") + " of \"" + ownMailbox() +
                 "\": no node on line sent them, or they are no whole record `4***");
    if (sorted.replyFrom != 0) {
        std::lock_guard<std::mutex> lk(ownTakeMtx);
        putBack(ownTake(), sorted.unread);
    }
    for (const Taken& m : sorted.messages) {
        if (m.text.starts_with(instanceQuery))
            answerInstanceQuery(m.node, m.text);
        else
            deliver(std::string(1, static_cast<char>(m.node)) + m.text);
    }
    if (sorted.replyFrom != 0)
        stopAsSecondRobot(sorted.replyFrom);
}

}  // namespace

bool ownTakePending() {
    std::lock_guard<std::mutex> lk(ownTakeMtx);
    return msgTakePending(ownTake());
}

void discardOwnTake(bool keepLate) {
    std::lock_guard<std::mutex> lk(ownTakeMtx);
    MsgTake& t = ownTake();
    if (!keepLate)
        msgTakeDiscard(t);
    else
        putBack(t, std::string());
}

void readNodeMessages() {
    if (receivingStopped)
        return;
    MsgBatch batch;
    // A look that found the file locked may already have handed out the late records
    // of the last look's file, which is gone then: the looks after it add to them.
    auto look = [&] {
        std::lock_guard<std::mutex> lk(ownTakeMtx);
        MsgBatch next = msgTakeLook(ownTake(), nodemsgGraceMs);
        next.records.insert(0, batch.records);
        next.brokenRecords += batch.brokenRecords;
        batch = std::move(next);
        return batch.error != FileError::Locked;
    };
    // Another program holding the file is no fault: it is waited for as every data
    // file is, and the look goes on once the lock is gone. A stop does not wait; the
    // records stay in the file for the next start, those handed out put back.
    if (!look())
        // A stop that cuts the wait short leaves the error Locked, handled below.
        (void)waitWhileLocked(ownMailbox(), [&] { return look() || quitFlag.load(); });
    if (batch.error == FileError::Locked) {
        std::lock_guard<std::mutex> lk(ownTakeMtx);
        if (!batch.records.empty())
            putBack(ownTake(), batch.records);
        return;
    }
    noteLookFaults(batch);
    noteHugeFile(batch);
    // A look that failed may still have handed out the late records of the last
    // look's file, which is gone by then: they are read like any others.
    if (batch.error != FileError::None && batch.records.empty())
        return;
    answerBatch(batch);
}

void readLateNodeMessages() {
    if (receivingStopped)
        return;
    MsgBatch batch;
    {
        std::lock_guard<std::mutex> lk(ownTakeMtx);
        batch = msgTakeLateRead(ownTake());
    }
    // Another program holding the taken file keeps its records there: the next look
    // waits for it as every look does.
    if (batch.error == FileError::Locked)
        return;
    noteLookFaults(batch);
    if (!batch.records.empty())
        answerBatch(batch);
}
