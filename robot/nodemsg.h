// Nodemessage files "bbbsmsg.N": sending and forwarding, each a record appended to
// other nodes' files (or the robot's own). Reading the robot's own file is
// robot/nodemsgread.h.
#pragma once

#include <functional>
#include <string>

#include "bbbs/opener.h"
#include "platform/files.h"

// node 0 is the chat channel (every active node); robotNode shows on the local screen.
// Returns the number of records written: 0 when the node (or every node of the chat)
// is logged off or its file could not be written. Inside an answer (AnswerScope) the
// records are only collected: the count is of the nodes they are for, and
// flushAnswer tells whether they arrived. The local screen and a test's
// send hook count as one. Replies are best effort (a caller who has left has nobody
// to tell), so the count is no [[nodiscard]] result: only a sender that tells the
// SysOp of a failed send looks at it.
int sendNodeMessage(int node, const std::string& text, const std::string& senderName = "");
void forwardAsNode(int node, const std::string& text);
std::string replyPrefix();

// How every nodemessage file is opened: under the data-file rule, fatal flavour,
// and only as the regular file it should be.
FileOpener& mailboxOpener();

// While one is held, sendNodeMessage on this thread opens the target files by name
// in the node directory, opened once for the hold instead of walking the whole path
// for every record (a batch of replies). Holds nest: an inner one shares the outer
// one's directory.
class MailDirHold {
public:
    MailDirHold();
    ~MailDirHold();
    MailDirHold(const MailDirHold&) = delete;
    MailDirHold& operator=(const MailDirHold&) = delete;

private:
    bool outer_ = false;
};

// One answer: while one is open on a thread, sendNodeMessage there collects the
// records for other nodes instead of appending each at once. They go out when the
// outermost scope ends and whenever the work is about to wait for anything (a tune,
// a child program, a key, a locked file): all the records for one node in one
// append, whole and in order, after one check that its caller is still on line (a
// caller who left in between gets none of them). The local screen is not held back.
class AnswerScope {
public:
    AnswerScope();
    ~AnswerScope();
    AnswerScope(const AnswerScope&) = delete;
    AnswerScope& operator=(const AnswerScope&) = delete;

private:
    bool outer_ = false;
};
// Sends what the open answer of this thread holds now. False when some of it was
// not delivered (its node logged off, or its file could not be written); true as
// well when nothing was held.
bool flushAnswer();

// A test seam, not wiring: while a hook is set, every sendNodeMessage call goes to it (target node
// and text) instead of being delivered; an empty function restores delivery.
using SendHook = std::function<void(int node, const std::string& text)>;
void setSendHook(SendHook hook);
