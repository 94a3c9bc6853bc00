/*
 * Prints the node table: two heading lines, a line for each whole record of the node file, then a
 * line for each of two robots that the configuration switches on. whoFields decides what a record
 * shows, and whoLine sets widths and colours for records and robots alike. MorePause is given the
 * running line number, so the headings count as 1 and 2 and the first node as 3.
 */
#include "robot/wholist.h"

#include <algorithm>
#include <vector>

#include "bbbs/nodefile.h"
#include "bbbs/noderecord.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "platform/screen.h"
#include "robot/listing.h"
#include "robot/nodestatus.h"

namespace {

// Text wider than the column is kept whole, so it pushes the rest of the line to the right.
std::string padRight(const std::string& s, size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

std::string padLeft(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string idleText(int64_t seconds) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "Idle (%2lld:%2lld)", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds % 3600 / 60));
    std::string s = buf;
    // These are the tens places of hours and minutes: 3900 seconds print as "Idle ( 1: 5)" and
    // become "Idle (01:05)".
    for (size_t at : {size_t(6), size_t(9)})
        if (s[at] == ' ')
            s[at] = '0';
    return s;
}

std::string whenText(uint16_t loginTime) {
    // 0xFFFF marks a missing login time; five blanks keep the column as wide as "hh:mm".
    if (loginTime == 0xFFFF)
        return "     ";
    // The high byte is the hour and the low byte the minute, so 0x0E1E is 14:30.
    return TwoDigits(loginTime >> 8) + ":" + TwoDigits(loginTime & 0xFF);
}

std::string whoLine(int node, const std::string& speed, const std::string& status,
                    const std::string& when, const std::string& nick, const std::string& caller,
                    bool bright) {
    const std::string colour = whoColour(bright);
    // Fields are padded before the colour codes are joined on, so the codes do not count towards
    // the widths.
    return "`2" + padLeft(IntToText(node), 4) + "`7" + padLeft(speed, 7) + colour + " " +
           padRight(status, 21) + "`7" + when + colour + " " + padRight(nick, 11) + " " +
           padRight(caller, 25) + "\r\n";
}

std::string recordLine(int node, const NodeRecord& r, int32_t now) {
    const WhoFields f = whoFields(r, now);
    return whoLine(node, f.speed, f.status, f.when, f.nick, f.caller, f.bright);
}

// Prints one line for every whole record. A partial record at the end is one
// that BBBS is still writing: it is left out rather than shown half-written.
void listNodeRecords() {
    FileHandle h = openNodeFileForLookup();
    std::vector<NodeRecord> records;
    if (!h || !readNodeRecords(h, records))
        return;
    // The clock is read once, so all idle times in the list are measured from the same moment.
    const int32_t now = UnixNow();
    for (size_t k = 0; k < records.size(); k++) {
        int node = static_cast<int>(k) + 1;
        ConsolePrint(Target::Console, recordLine(node, records[k], now));
        MorePause(node + 2);
    }
}


}  // namespace

WhoFields whoFields(const NodeRecord& r, int32_t now) {
    std::string status = nodeStatusText(r);
    int64_t idle = int64_t(now) - r.lastUpdate;
    // Only the exact status "Active" gives way to the idle time; other statuses stay. At 120
    // seconds it still reads "Active", at 121 "Idle (00:02)".
    if (idle > 120 && status == "Active")
        status = idleText(idle);
    return WhoFields{nodeSpeedTextOf(r.speed), status,
                     whenText(r.loginTime),    fieldText(r.nick),
                     fieldText(r.callerName),  r.status != 0 || r.activity == 1};
}

std::string whoColour(bool bright) { return bright ? "`f" : "`3"; }

void whoList() {
    ConsolePrint(Target::Console, "`2Node  Speed Status               When  Nick       Caller\r\n");
    MorePause(1);
    ConsolePrint(Target::Console, "`2----  ----- ------               ----  ----       ------\r\n");
    MorePause(2);
    listNodeRecords();
    // Robots are numbered after the configured nodes: with 8 nodes BRoboCop is 9 and Hippo 10, or
    // Hippo is 9 when it is alone.
    int next = bbbs.bbbsNodeCount + 1;
    if (bbbs.bbbsRoboCopNode)
        ConsolePrint(Target::Console,
                     whoLine(next++, "inf.", "Active", "     ", "BRoboCop", "", true));
    if (bbbs.bbbsHippoNode)
        ConsolePrint(Target::Console, whoLine(next, "49", "Active", "     ", "Hippo", "", true));
}
