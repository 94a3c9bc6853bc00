#include "robot/nodestatus.h"

#include <cerrno>
#include <mutex>
#include <vector>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/process.h"
#include "platform/leds.h"
#include "robot/noderecord.h"
#include "robot/state.h"

// Every operation opens bbbsnode, works and closes it again: BBBS reads and writes
// the file at any time and nobody locks it. The robot writes only its own record and
// default records for nodes that have none; only whole records are ever read, so a
// record BBBS is still writing at the end of the file reads as missing.

namespace {

// Serialises the robot's own writers (clock, polling and main thread), so that two
// of them never both append the default records of a short file.
std::mutex writeMtx;

std::string statusPath() { return bbbs.bbbsNodeDir + "bbbsnode"; }

// The number of whole records in the open file.
int64_t wholeRecords(const FileHandle& h) {
    int64_t size = h.size();
    return size < 0 ? 0 : size / nodeRecordSize;
}

bool readRecordAt(FileHandle& h, int index, NodeRecord& out) {
    if (index < 0 || index >= wholeRecords(h))
        return false;
    uint8_t buf[nodeRecordSize];
    if (!h.seek(int64_t(index) * nodeRecordSize) || !h.readAll(buf, sizeof buf))
        return false;
    out = decodeNodeRecord(buf);
    return true;
}

bool writeRecordAt(FileHandle& h, int index, const NodeRecord& r) {
    uint8_t buf[nodeRecordSize];
    encodeNodeRecord(r, buf);
    return h.seek(int64_t(index) * nodeRecordSize) && h.writeAll(buf, sizeof buf);
}

// A missing file is made (with default records and the robot's own) before a
// lookup opens it, so that readers see default records for nodes BBBS never wrote.
FileHandle openForLookup() {
    std::string path = statusPath();
    if (!fileExists(path))
        setRobotNodeStatus(1);
    return OpenDataFile(path, "wb", Flavour::Fatal);
}

bool lookup(int node, NodeRecord& r) {
    if (node < 1)
        return false;
    FileHandle h = openForLookup();
    return h && readRecordAt(h, node - 1, r);
}

void reportReadError(int err) {
    logLineF(" `4*** `fRead error #" + IntToText(err) + " at FUTIL://setwho[nvr] `4***");
    ConsolePrint(Target::Log, "`7      This error never comes(!!!), please just ignore it.\r\n\r\n");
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

} // namespace

void setRobotNodeStatus(int status) {
    std::lock_guard<std::mutex> lk(writeMtx);
    FileHandle h = OpenDataFile(statusPath(), "wb", Flavour::Fatal, true);
    if (!h)
        return;
    const int64_t held = wholeRecords(h);
    const uint16_t clockWord = static_cast<uint16_t>(ClockWord());
    const int32_t now = UnixNow();
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++) {
        if (k <= held && k != cfg.robotNode)
            continue;
        NodeRecord r = defaultNodeRecord(clockWord, now);
        if (k == cfg.robotNode) {
            if (k <= held) {
                errno = 0;
                if (!readRecordAt(h, k - 1, r)) {
                    reportReadError(errno);
                    r = defaultNodeRecord(clockWord, now);
                }
            }
            r = ownRecord(r, status);
        }
        // Written at its own place, not at the end: a partial record BBBS left at
        // the end is overwritten instead of shifting every record after it.
        if (!writeRecordAt(h, k - 1, r))
            return;
    }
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

int nodeWithNick(const std::string& nick) {
    // Every node without a caller shows the empty nick, and so may a caller's node
    // before BBBS has its nick: an empty name names nobody.
    if (nick.empty())
        return 0;
    FileHandle h = openForLookup();
    if (!h)
        return 0;
    const int64_t held = wholeRecords(h);
    std::vector<uint8_t> buf(static_cast<size_t>(held) * nodeRecordSize);
    if (held == 0 || !h.seek(0) || !h.readAll(buf.data(), buf.size()))
        return 0;
    for (int k = 1; k <= bbbs.bbbsNodeCount && k <= held; k++) {
        if (k == cfg.robotNode)
            continue;
        NodeRecord r = decodeNodeRecord(buf.data() + size_t(k - 1) * nodeRecordSize);
        if (fieldText(r.nick) == nick && callerNameOf(r) != "none")
            return k;
    }
    return 0;
}

void updateNodeLeds() {
    static constexpr int ledOfNode[3] = {ledNum, ledCaps, ledScroll};
    FileHandle h = openForLookup();
    if (!h)
        return;
    int mask = 0, which = 0;
    for (int k = 1; k <= 3; k++) {
        NodeRecord r;
        if (!readRecordAt(h, k - 1, r))
            break;
        which |= ledOfNode[k - 1];
        if (r.status != 0 || r.activity == 1)
            mask |= ledOfNode[k - 1];
    }
    if (which != 0)
        ledsSet(mask, which);
}

bool isActiveNode(int node) {
    return node >= 1 && node <= bbbs.bbbsNodeCount && node != cfg.robotNode &&
           nodeCallerName(node) != "none";
}
