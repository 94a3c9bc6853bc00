#include "robot/nodestatus.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "bbbs/nodefile.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "platform/leds.h"
#include "robot/state.h"

// Every operation opens bbbsnode, works and closes it again: BBBS reads and writes
// the file at any time and nobody locks it. The robot writes only its own record and
// default records for nodes that have none; only whole records are ever read, so a
// record BBBS is still writing at the end of the file reads as missing.

namespace {

// Serialises the robot's own writers (clock, polling and main thread), so that two
// of them never both append the default records of a short file.
std::mutex writeMtx;
// The robot's record could not be written the last time it was tried (under
// writeMtx): the log tells once when that starts and once when it ends, not at
// every refresh.
bool ownWriteFailing = false;

std::string statusPath() { return boardPaths().nodeFile(); }

// This thread's descriptor of bbbsnode while a NodeFileHold lives, else invalid.
thread_local FileHandle heldFile;
// The second and the status of the robot's record as any thread last wrote it (or
// found it as it would have written it), under writeMtx; forgotten when a batch
// ends. A batch refreshes the record for every nodemessage, and within one second
// the refresh would write what is there.
struct Refreshed {
    bool valid = false;
    uint32_t second = 0;
    int status = 0;
};
Refreshed lastRefresh;

// The held descriptor, or else the file opened by `open` into `opened`.
template <typename Open> FileHandle& heldOr(FileHandle& opened, Open open) {
    if (heldFile)
        return heldFile;
    opened = open();
    return opened;
}

bool lookup(int node, NodeRecord& r) {
    if (node < 1)
        return false;
    FileHandle opened;
    FileHandle& h = heldOr(opened, openNodeFileForLookup);
    return h && readNodeRecordAt(h, node - 1, r);
}

void reportReadError(int err) {
    logLineF(" `4*** `fRead error #" + IntToText(err) + " at FUTIL://setwho[nvr] `4***");
    ConsolePrint(Target::Log,
                 "`7      This error never comes(!!!), please just ignore it.\r\n\r\n");
}

// The robot's record from what the file held (or a default record).
NodeRecord ownRecord(NodeRecord r, int status) {
    r.status = static_cast<uint8_t>(status);
    r.speed = cfg.robotSpeed;
    if (cfg.robotMode)
        r.loginTime = 0xFFFF;
    else
        r.loginTime = quitFlag ? static_cast<uint16_t>(ClockWord()) : startLoginTime.load();
    setFieldText(r.nick, cfg.robotNick);
    setFieldText(r.callerName, cfg.robotRealName);
    r.byte23 = 1;
    r.lastUpdate = UnixNow();
    return r;
}

std::string callerNameOf(const NodeRecord& r) {
    return r.status != 0 ? fieldText(r.callerName) : "none";
}

}  // namespace

// A missing file is made (with default records and the robot's own) before a
// lookup opens it, so that readers see default records for nodes BBBS never wrote.
FileHandle openNodeFileForLookup() {
    std::string path = statusPath();
    if (!fileExists(path))
        setRobotNodeStatus(1);
    return OpenDataFile(path, "wb", Flavour::Fatal, false, {}, FileRule::RegularOnly);
}

NodeFileHold::NodeFileHold() {
    if (heldFile)
        return;
    outer_ = true;
    heldFile = openNodeFileForLookup();
}

NodeFileHold::~NodeFileHold() {
    if (!outer_)
        return;
    heldFile.close();
    std::lock_guard<std::mutex> lk(writeMtx);
    lastRefresh = Refreshed();
}

namespace {

// Writes the robot's record (and the default records of a short file); false when
// the file could not be opened or written.
bool writeOwnRecord(int status) {
    // Every nodemessage of a batch refreshes the robot's record: through the
    // batch's descriptor when one is held.
    FileHandle opened;
    FileHandle& h = heldOr(opened, [] {
        return OpenDataFile(statusPath(), "wb", Flavour::Fatal, true, {}, FileRule::RegularOnly);
    });
    if (!h)
        return false;
    const int64_t held = wholeNodeRecords(h);
    const NodeRecord fill = defaultNodeRecord(static_cast<uint16_t>(ClockWord()), UnixNow());
    if (!fillMissingNodeRecords(h, held, bbbs.bbbsNodeCount, fill, cfg.robotNode))
        return false;
    const int own = cfg.robotNode;
    if (own < 1 || own > bbbs.bbbsNodeCount)
        return true;
    NodeRecord r = fill;
    bool read = false;
    if (own <= held) {
        errno = 0;
        read = readNodeRecordAt(h, own - 1, r);
        if (!read) {
            reportReadError(errno);
            r = fill;
        }
    }
    const NodeRecord mine = ownRecord(r, status);
    // A record that holds already what it would be given (refreshed in the same
    // second, as every nodemessage of a busy look refreshes it) is left as it is.
    if (read && recordBytes(mine, encodeNodeRecord) == recordBytes(r, encodeNodeRecord))
        return true;
    // Written at its own place, not at the end: a partial record BBBS left at the
    // end is overwritten instead of shifting every record after it.
    return writeNodeRecordAt(h, own - 1, mine);
}

}  // namespace

void setRobotNodeStatus(int status) {
    std::lock_guard<std::mutex> lk(writeMtx);
    // In a batch, the record refreshed in this second with this status is left as
    // it is: the many nodemessages of a busy look refresh it once a second.
    const uint32_t second = static_cast<uint32_t>(UnixNow());
    if (heldFile && lastRefresh.valid && lastRefresh.second == second &&
        lastRefresh.status == status)
        return;
    const bool ok = writeOwnRecord(status);
    lastRefresh = {ok, second, status};
    if (ok == !ownWriteFailing)
        return;
    ownWriteFailing = !ok;
    // BBBS shows the robot as it was last written while this lasts.
    if (ownWriteFailing)
        logLineF(" `4*** `fThe robot's node record could not be written to \"" + statusPath() +
                 "\" `4***");
    else
        logLineF(" `7The robot's node record is written again.");
}

NodeNick nodeNickAndSpeed(int node) {
    NodeRecord r;
    if (!lookup(node, r))
        return {};
    return {fieldText(r.nick), nodeSpeedTextOf(r.speed)};
}

std::string nodeNick(int node) { return nodeNickAndSpeed(node).nick; }

std::string nodeCallerName(int node) {
    NodeRecord r;
    return lookup(node, r) ? callerNameOf(r) : "none";
}

std::string nodeCallerNameAnyStatus(int node) {
    NodeRecord r;
    return lookup(node, r) ? fieldText(r.callerName) : std::string();
}

SenderTable readSenderTable() {
    SenderTable t;
    FileHandle opened;
    FileHandle& h = heldOr(opened, openNodeFileForLookup);
    std::vector<NodeRecord> all;
    if (!h || !readNodeRecords(h, all))
        return t;
    const int count = std::min(bbbs.bbbsNodeCount, static_cast<int>(all.size()));
    t.nicks.resize(static_cast<size_t>(std::max(0, count)));
    for (int k = 1; k <= count; k++) {
        const NodeRecord& r = all[static_cast<size_t>(k - 1)];
        if (k != cfg.robotNode && callerNameOf(r) != "none")
            t.nicks[static_cast<size_t>(k - 1)] = fieldText(r.nick);
    }
    return t;
}

int senderNode(const SenderTable& t, const std::string& nick) {
    // Every node without a caller shows the empty nick, and so may a caller's node
    // before BBBS has its nick: an empty name names nobody.
    if (nick.empty())
        return 0;
    for (size_t i = 0; i < t.nicks.size(); i++)
        if (t.nicks[i] == nick)
            return static_cast<int>(i + 1);
    return 0;
}

int nodeWithNick(const std::string& nick) {
    return nick.empty() ? 0 : senderNode(readSenderTable(), nick);
}

void updateNodeLeds() {
    static constexpr int ledOfNode[3] = {ledNum, ledCaps, ledScroll};
    FileHandle h = openNodeFileForLookup();
    if (!h)
        return;
    int mask = 0, which = 0;
    for (int k = 1; k <= 3; k++) {
        NodeRecord r;
        if (!readNodeRecordAt(h, k - 1, r))
            break;
        which |= ledOfNode[k - 1];
        if (r.status != 0 || r.activity == 1)
            mask |= ledOfNode[k - 1];
    }
    if (which != 0)
        ledsSet(mask, which);
}

int robotRecordStatus() {
    if (!fileExists(statusPath()))
        return -1;
    NodeRecord r;
    return lookup(cfg.robotNode, r) ? r.status : -1;
}

bool isActiveNode(int node) {
    return node >= 1 && node <= bbbs.bbbsNodeCount && node != cfg.robotNode &&
           nodeCallerName(node) != "none";
}
