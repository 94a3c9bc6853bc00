// Nodemessage files "bbbsmsg.N": sending, forwarding and reading the robot's own.
#pragma once

#include <atomic>
#include <functional>
#include <string>

// node 0 is the chat channel (every active node); robotNode shows on the local screen.
// Returns the number of records written: 0 when the node (or every node of the chat)
// is logged off or its file could not be written. The local screen and a test's
// send hook count as one.
int sendNodeMessage(int node, const std::string& text, const std::string& senderName = "");
void forwardAsNode(int node, const std::string& text);
void readNodeMessages();
std::string replyPrefix();

// Where the reader hands every message it takes (in the internal form, chr(sender)
// + text): the program installs the dispatcher at start-up, tests their own.
using MessageSink = std::function<void(const std::string& message)>;
void setMessageSink(MessageSink sink);

// Tests: while a hook is set, every sendNodeMessage call goes to it (target node and
// text) instead of being delivered; an empty function restores delivery.
using SendHook = std::function<void(int node, const std::string& text)>;
void setSendHook(SendHook hook);
