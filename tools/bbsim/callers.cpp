// bbsim's callers: logging in and out on a node, sending the robot nodemessages and
// reading a node's nodemessages, as BBBS and its callers would.
#include <cstdio>
#include <vector>

#include "bbbs/controlmsg.h"
#include "bbbs/mailbox.h"
#include "bbbs/nodefile.h"
#include "bbbs/user.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "tools/bbsim/bbsim.h"

namespace {

// Returns 1, the exit status of a failed command, so that a command can print its message and
// leave in one statement. Helpers that return a bool or a node number drop the value.
int fail(const std::string& text) {
    std::fprintf(stderr, "bbsim: %s\n", text.c_str());
    return 1;
}

int usage(const char* text) {
    std::fprintf(stderr, "usage: bbsim %s\n", text);
    return 2;
}

// Comes before nodeArgument and callerNode in the commands, since those compare against the loaded
// board's bbbs and cfg. On false the message has been printed already.
bool openBoard(const Args& args) {
    // File errors of the shared code are printed to the log; let them show here.
    consoleSetEcho(stderr);
    std::string error;
    if (loadBoard(boardDir(args), error))
        return true;
    fail(error);
    return false;
}

// A node number within the board, or 0 (and a message) when the text is none.
int nodeArgument(const std::string& text) {
    int n = TextToInt(text);
    if (n < 1 || n > bbbs.bbbsNodeCount) {
        fail("\"" + text + "\" is not a node of this board (1.." + IntToText(bbbs.bbbsNodeCount) +
             ")");
        return 0;
    }
    return n;
}

// A caller's node: any node but the robot's.
int callerNode(const std::string& text) {
    int n = nodeArgument(text);
    if (n != 0 && n == cfg.robotNode) {
        fail("node " + text + " is the robot's node");
        return 0;
    }
    return n;
}

// Opens the board and reads a caller's node from its argument; 0 (said why) when
// either fails.
int openBoardNode(const Args& args, const std::string& nodeText) {
    return openBoard(args) ? callerNode(nodeText) : 0;
}

}  // namespace

std::string statusPath() { return boardPaths().nodeFile(); }

std::string mailboxPath(int node) { return boardPaths().mailbox(node); }

FileOpener& boardOpener() {
    static DataFileOpener opener(Flavour::Fatal);
    return opener;
}

std::vector<NodeRecord> readNodeFile() {
    std::string bytes;
    if (!readWholeFile(statusPath(), bytes))
        return {};
    return decodeNodeRecords(bytes);
}

// Node n sits at index n - 1. When there is no such record r is left untouched; cmdLogin counts on
// that to keep the defaults it put there.
bool readNode(int node, NodeRecord& r) {
    std::vector<NodeRecord> all = readNodeFile();
    // The test for node < 1 catches 0, which the size test would let through and which would then
    // index far past the end.
    if (node < 1 || static_cast<size_t>(node) > all.size())
        return false;
    r = all[static_cast<size_t>(node) - 1];
    return true;
}

bool writeNode(int node, const NodeRecord& r) {
    FileHandle h = OpenDataFile(statusPath(), "wb", Flavour::Fatal, true);
    if (!h)
        return false;
    // A node past the end of the file needs the records before it first. For node 5 the fill is
    // given the number of whole records present and the index 4; only when it succeeds is the
    // node's own record written, at index 4.
    const NodeRecord fill = defaultNodeRecord(static_cast<uint16_t>(ClockWord()), UnixNow());
    return fillMissingNodeRecords(h, wholeNodeRecords(h), node - 1, fill) &&
           writeNodeRecordAt(h, node - 1, r);
}

bool sendToRobot(int fromNode, const std::string& senderName, const std::string& text, int toNode) {
    MsgRecord rec;
    rec.senderNode = fromNode;
    rec.text = text;
    rec.senderName = senderName;
    // Node 0 is no real node, so it stands for the robot's mailbox. fromNode only goes into the
    // record and has no part in choosing the file.
    int target = toNode != 0 ? toNode : cfg.robotNode;
    if (appendMessage(mailboxPath(target), rec, boardOpener()))
        return true;
    fail("can't write \"" + mailboxPath(target) + "\"");
    return false;
}

namespace {

// The nick a node's messages carry; warns when nobody is on line there, since the
// robot drops messages from such a node.
bool senderNick(int node, std::string& nick) {
    NodeRecord r;
    if (!readNode(node, r)) {
        fail("node " + IntToText(node) + " has no record in " + statusPath());
        return false;
    }
    nick = fieldText(r.nick);
    if (r.status == 0)
        std::fprintf(stderr, "bbsim: note: nobody is logged in on node %d; the robot drops this.\n",
                     node);
    return true;
}

// The counters of the caller's user record, as the login prints them.
std::string countersText(const UserRecord& u) {
    if (u.timesOn == 0)
        return "a new user";
    return IntToText(u.timesOn) + " calls, " + IntToText(u.msgLeft) + " messages left, " +
           IntToText(u.filesUp) + " files up, " + IntToText(u.filesDown) + " down";
}

// A count option such as --left 3: true when it is absent (n stays) or a count.
bool countOption(const Args& args, const char* name, int& n) {
    if (!hasOption(args, name))
        return true;
    int32_t v = TextToInt(optionValue(args, name));
    if (v == notANumber || v < 0)
        return false;
    n = v;
    return true;
}

std::string nameText(const NodeRecord& r) {
    return fieldText(r.callerName) + " (" + fieldText(r.nick) + ")";
}

// A nodemessage as the caller's terminal shows it: BBBS's colour codes as ANSI
// colours, CP437 as UTF-8, escape sequences kept.
std::string shownText(const std::string& text) {
    // Colour codes are converted before the character set, so the escape sequences this makes go
    // through cp437ToUtf8 too; its second argument keeps them.
    std::string t = bbbsColoursToAnsi(text);
    std::string out = cp437ToUtf8(t, true);
    // A text with any escape sequence ends with a reset, or its last colour would run on into the
    // following lines.
    if (t.find('\x1b') != std::string::npos)
        out += "\x1b[0m";
    return out;
}

// Bytes as printable ASCII, everything else (and the backslash) as \xHH.
std::string escaped(const std::string& bytes) {
    std::string out;
    char buf[8];
    for (unsigned char c : bytes) {
        // Tabs and line breaks are escaped too, so a message of read --raw stays one line with
        // three tab-separated fields. Escaping the backslash as \x5c keeps a typed "\x0a" apart
        // from a real byte 0x0A.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

bool parseHex(const std::string& hex, std::string& out) {
    // Separators go first, so "0d:0a", "0d 0a" and "0d0a" give the same two bytes. An odd number
    // of digits is refused before out is touched; no digits at all give an empty text and succeed.
    std::string digits;
    for (char c : hex)
        if (c != ' ' && c != ':')
            digits += c;
    if (digits.size() % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < digits.size(); i += 2) {
        int v = HexToInt(digits.substr(i, 2));
        if (v < 0 || v > 255 || v == notANumber)
            return false;
        out += static_cast<char>(v);
    }
    return true;
}

std::string joined(const Args& words, size_t from) {
    std::string out;
    for (size_t i = from; i < words.size(); i++)
        out += (i > from ? " " : "") + words[i];
    return out;
}

// The hour is in the high byte and the minute in the low one: 0x0E1E is 14 and 30, shown as 14:30.
// The remainders hold each part to two digits, so the text fits buf.
std::string clockText(uint16_t word) {
    if (word == 0xFFFF)
        return "--:--";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d:%02d", (word >> 8) % 100, (word & 0xFF) % 100);
    return buf;
}

// Pads UTF-8 text to a width counted in characters.
std::string padded(const std::string& cp437, size_t width) {
    std::string out = cp437ToUtf8(cp437);
    // CP437 has one byte per character, so its size is the width to count; the UTF-8 text can be
    // longer in bytes, which printf's own padding would count. Wider text is not cut.
    return cp437.size() < width ? out + std::string(width - cp437.size(), ' ') : out;
}

}  // namespace

int cmdLogin(const Args& args) {
    const char* use = "login NODE \"NAME\" --nick NICK [--speed BPS]";
    Args pos = positional(args);
    std::string nick = utf8ToCp437(optionValue(args, "--nick"));
    if (pos.size() != 2 || nick.empty())
        return usage(use);
    int node = openBoardNode(args, pos[0]);
    if (node == 0)
        return 1;
    int32_t speed = 33600;
    if (hasOption(args, "--speed")) {
        speed = TextToInt(optionValue(args, "--speed"));
        if (speed == notANumber || speed < 0)
            return usage(use);
    }
    NodeRecord r = defaultNodeRecord(static_cast<uint16_t>(ClockWord()), UnixNow());
    (void)readNode(node, r);  // a node the file holds no record for starts from the default
    r.activity = 0;
    r.status = 1;
    r.speed = speed;
    r.loginTime = static_cast<uint16_t>(ClockWord());
    setFieldText(r.nick, nick);
    setFieldText(r.callerName, utf8ToCp437(pos[1]));
    r.byte23 = 1;
    r.lastUpdate = UnixNow();
    if (!writeNode(node, r))
        return fail("can't write " + statusPath());
    UserRecord user;
    if (!userLogsIn(fieldText(r.callerName), user))
        return fail("can't update " + boardPaths().userFile());
    if (!sendToRobot(node, fieldText(r.nick), loginPrefix + nameText(r)))
        return 1;
    std::printf("%s logged in on node %d (%s).\n", cp437ToUtf8(nameText(r)).c_str(), node,
                countersText(user).c_str());
    return 0;
}

int cmdLogout(const Args& args) {
    const char* use = "logout NODE [--left N] [--read N] [--up N] [--down N]";
    Args pos = positional(args);
    CallActivity call;
    if (pos.size() != 1 || !countOption(args, "--left", call.left) ||
        !countOption(args, "--read", call.read) || !countOption(args, "--up", call.up) ||
        !countOption(args, "--down", call.down))
        return usage(use);
    int node = openBoardNode(args, pos[0]);
    if (node == 0)
        return 1;
    NodeRecord r;
    if (!readNode(node, r))
        return fail("node " + pos[0] + " has no record in " + statusPath());
    r.status = 0;
    r.lastUpdate = UnixNow();
    if (!writeNode(node, r))
        return fail("can't write " + statusPath());
    // BBBS counts the call in the caller's record before it tells the robot.
    call.kbUp = call.up * 180;
    call.kbDown = call.down * 240;
    if (!userLogsOut(fieldText(r.callerName), call))
        return fail("can't update " + boardPaths().userFile());
    // BBBS names the node in the record: the caller is gone from the node list.
    if (!sendToRobot(node, fieldText(r.nick), logoutPrefix + nameText(r)))
        return 1;
    std::printf("%s logged out from node %d.\n", cp437ToUtf8(nameText(r)).c_str(), node);
    return 0;
}

bool openCallerNode(const Args& args, const std::string& nodeText, int& node, std::string& nick) {
    node = openBoardNode(args, nodeText);
    return node != 0 && senderNick(node, nick);
}

int cmdSay(const Args& args) {
    Args pos = positional(args);
    if (pos.size() < 2)
        return usage("say NODE TEXT...");
    int node = 0;
    std::string nick;
    if (!openCallerNode(args, pos[0], node, nick))
        return 1;
    return sendToRobot(node, nick, utf8ToCp437(joined(pos, 1))) ? 0 : 1;
}

int cmdRead(const Args& args) {
    Args pos = positional(args);
    if (pos.size() != 1)
        return usage("read NODE [--raw]");
    if (!openBoard(args))
        return 1;
    int node = nodeArgument(pos[0]);
    if (node == 0)
        return 1;
    std::string records;
    MailboxTake box = mailboxTakeFor(mailboxPath(node));
    if (!takeAllMessages(box, records, boardOpener()))
        return fail("can't read \"" + mailboxPath(node) + "\"");
    const bool raw = hasOption(args, "--raw");
    for (const MsgRecord& r : decodeMsgRecords(records)) {
        if (raw)
            std::printf("%d\t%s\t%s\n", r.senderNode, escaped(r.senderName).c_str(),
                        escaped(r.text).c_str());
        else if (r.senderName.empty())
            std::printf("%s\n", shownText(r.text).c_str());
        else
            std::printf("%s: %s\n", cp437ToUtf8(r.senderName).c_str(), shownText(r.text).c_str());
    }
    return 0;
}

int cmdWho(const Args& args) {
    if (!positional(args).empty())
        return usage("who");
    if (!openBoard(args))
        return 1;
    std::vector<NodeRecord> all = readNodeFile();
    if (all.empty())
        return fail("no node records in " + statusPath());
    const int32_t now = UnixNow();
    std::printf("Node Status               Speed  Login Nick        Name\n");
    for (size_t i = 0; i < all.size(); i++) {
        const NodeRecord& r = all[i];
        std::string status = nodeStatusText(r);
        // Only a node with someone on line can be idle, after more than 120 seconds without an
        // update: 120 is not yet idle, 121 is.
        if (r.status != 0 && now - r.lastUpdate > 120)
            status += " (idle)";
        std::printf("%-4zu %-20s %-6s %-5s %s %s%s\n", i + 1, status.c_str(),
                    nodeSpeedTextOf(r.speed).c_str(), clockText(r.loginTime).c_str(),
                    padded(fieldText(r.nick), 11).c_str(),
                    cp437ToUtf8(fieldText(r.callerName)).c_str(),
                    static_cast<int>(i + 1) == cfg.robotNode ? "  [robot]" : "");
    }
    return 0;
}

// The control texts that have a command of their own, sent "from" a node.
int sendControl(const Args& args, const char* use, const std::string& text) {
    if (!positional(args).empty() || !hasOption(args, "--from"))
        return usage(use);
    int node = 0;
    std::string nick;
    if (!openCallerNode(args, optionValue(args, "--from"), node, nick))
        return 1;
    return sendToRobot(node, nick, text) ? 0 : 1;
}

int cmdStop(const Args& args) { return sendControl(args, "stop --from NODE", stopRequest); }

int cmdClick(const Args& args) { return sendControl(args, "click --from NODE", clickToggle); }

int cmdRaw(const Args& args) {
    const char* use = "raw NODE --hex HEX... [--name SENDER] [--to NODE]";
    Args pos = positional(args);
    std::string text;
    // The hex digits may come as one word or as several.
    if (pos.empty() || !hasOption(args, "--hex") ||
        !parseHex(optionValue(args, "--hex") + joined(pos, 1), text))
        return usage(use);
    if (!openBoard(args))
        return 1;
    // nodeArgument is not used, so the sender can be any number from 0 to 255, even the robot's
    // node or one the board lacks, and no login is checked.
    int from = TextToInt(pos[0]);
    if (from < 0 || from > 255)
        return usage(use);
    // Stays 0 without --to, which sendToRobot takes as the robot's node. A given node must exist,
    // and as 0 is nodeArgument's failure it cannot be mistaken for that default.
    int to = 0;
    if (hasOption(args, "--to") && (to = nodeArgument(optionValue(args, "--to"))) == 0)
        return 1;
    std::string name;
    // Without --name the nick in the sender's record is used; a sender that has no record leaves
    // the name empty.
    if (hasOption(args, "--name")) {
        name = utf8ToCp437(optionValue(args, "--name"));
    } else {
        NodeRecord r;
        if (readNode(from, r))
            name = fieldText(r.nick);
    }
    return sendToRobot(from, name, text, to) ? 0 : 1;
}
