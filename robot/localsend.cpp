#include "robot/localsend.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/ansi.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "bbbs/controlmsg.h"
#include "robot/localconsole.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/state.h"

// Invariant: a command that meets bad input says so and changes nothing.

namespace {

constexpr int noSuchNode = -1;

void say(const char* text) { ConsolePrint(Target::Console, text); }
void notAvailable() { say("`fSorry, that node is not available.\r\n"); }

// Digits only: no blank and no sign in a node number.
constexpr DecimalRules nodeNumberRules{.leadingBlanks = false, .sign = false};

bool isDecimal(const std::string& s) { return ScanDecimal(s, nodeNumberRules).ok; }

// The value of a decimal text; INT_MAX for one too long for any node.
int decimalValue(const std::string& s) { return ScanDecimal(s, nodeNumberRules).value; }

// The word that starts at pos after any blanks; pos moves past it.
std::string nextWord(const std::string& s, size_t& pos) {
    while (pos < s.size() && s[pos] == ' ')
        pos++;
    size_t start = pos;
    while (pos < s.size() && s[pos] != ' ')
        pos++;
    return s.substr(start, pos - start);
}

std::string restAfterBlanks(const std::string& s, size_t pos) {
    while (pos < s.size() && s[pos] == ' ')
        pos++;
    return s.substr(pos);
}

// A node number as typed, or the last node whose nick matches without regard to
// case; noSuchNode when nothing matches.
int resolveTarget(const std::string& typed) {
    std::string target = UpperCase(typed);
    if (isDecimal(target))
        return decimalValue(target);
    int found = noSuchNode;
    if (target.empty())
        return found;
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++)
        if (UpperCase(nodeNick(k)) == target)
            found = k;
    return found;
}

// Asks for a text the command line left out; empty when the SysOp gives none.
std::string askFor(const std::string& given, const char* prompt) {
    return given.empty() ? readConsoleLine(prompt) : given;
}

}  // namespace

void sendCommand(const std::string& argument) {
    size_t blank = argument.find(' ');
    std::string message = blank == std::string::npos ? std::string() : argument.substr(blank + 1);
    int node = resolveTarget(argument.substr(0, blank));
    if (node == 0) {
        message = askFor(message, "`7Message: ");
        if (message.empty())
            return;
        sendNodeMessage(0, message);
        say("`fMessage sent to #chat.\r\n");
        return;
    }
    if (node < 1 || node > bbbs.bbbsNodeCount || nodeCallerName(node) == "none") {
        notAvailable();
        return;
    }
    message = askFor(message, "`7Message: ");
    if (message.empty())
        return;
    // The caller may have logged off while the message was asked for, or the
    // record could not be written: then nothing was sent. The message goes out at
    // once, so that the SysOp learns which.
    if (sendNodeMessage(node, replyPrefix() + message) == 0 || !flushAnswer()) {
        notAvailable();
        return;
    }
    say("`fMessage sent.\r\n");
}

void forwardCommand(const std::string& argument) {
    size_t pos = 0;
    int node = resolveTarget(nextWord(argument, pos));
    if (!isActiveNode(node)) {
        notAvailable();
        return;
    }
    std::string command = nextWord(argument, pos);
    std::string message = restAfterBlanks(argument, pos);
    command = askFor(command, "`7Forward command: ");
    if (command.empty())
        return;
    message = askFor(message, "`7Message: ");
    // An active node is never the robot's own, so nothing is planted for itself.
    std::string what = " `7Forwarding \"`b" + command + "`7\" to node `b" + IntToText(node);
    if (!message.empty()) {
        sendNodeMessage(node, message);
        logLineF(what + "`7 with message \"`b" + message + "`7\"...");
    } else {
        logLineF(what + "`7...");
    }
    // The message reaches the caller before anything the forwarded command answers;
    // whether it arrived changes nothing for the forward.
    (void)flushAnswer();
    forwardAsNode(node, command);
}

void setErrorChecking(bool off, const std::string& argument) {
    if (!isDecimal(argument)) {
        say("`fInvalid number.\r\n");
        return;
    }
    int node = decimalValue(argument);
    if (node > bbbs.bbbsNodeCount) {
        say("`fBad node number.\r\n");
        return;
    }
    if (node == cfg.robotNode) {
        say("`fYou can't change error checking status for yourself.\r\n");
        return;
    }
    if (nodeCallerName(node) == "none") {
        say("`fSorry, this node is not available.\r\n");
        say("`fError checking will be ON by default.\r\n");
        return;
    }
    setNodeErrorCheckingOff(node, off);
    logLineF(" `7Error checking for node " + argument + (off ? " set to OFF." : " set to ON."));
    sendNodeMessage(node, off ? "Error checking is set OFF by SysOp."
                              : "Error checking is set ON by SysOp.");
}

void spyCommand(const std::string& argument) {
    std::string target = askFor(argument, "`7Target: ");
    if (target.empty())
        return;
    int node = resolveTarget(target);
    if (!isActiveNode(node)) {
        notAvailable();
        return;
    }
    sendNodeMessage(node, clickToggle);
    say("`fSpymode set.\r\n");
}
