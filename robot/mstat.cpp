#include "robot/mstat.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bbbs/areas.h"
#include "bbbs/user.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/texts.h"
#include "platform/clock.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/reporttext.h"
#include "robot/userfile.h"

namespace {

constexpr size_t batchLines = 101;
// Records read per transfer from the end of a message file: about a week of a busy
// area in one or two reads.
constexpr int64_t readBackRecords = 64;

struct Dates {
    CalendarDate today, yesterday, stop;
};

Dates datesNow() {
    LocalTime t = clockNow();
    Dates d;
    d.today = {t.year, t.month, t.day};
    d.yesterday = dayBefore(d.today);
    d.stop = d.yesterday;
    for (int k = 0; k < 7; k++)
        d.stop = dayBefore(d.stop);
    return d;
}

CalendarDate dateOf(uint32_t packed) {
    PackedDate p = unpackDate(packed);
    return {p.year, p.month, p.day};
}

// Opens one of BBBS's area files; on failure the requester hears of it too, except
// for a full disk, which only the log tells.
FileHandle openAreaFile(const std::string& path, int node) {
    OpenMessages msgs;
    msgs.cantOpen = "Can't open \"%s\" for \"rb\".";
    FileError failure = FileError::None;
    FileHandle file = OpenDataFileReadOnly(path, "rb", Flavour::GiveUp, msgs, &failure);
    if (!file && failure != FileError::DiskFull)
        sendNodeMessage(node, "Can't open \"" + path + "\" for \"rb\".\r\n");
    return file;
}

// Counts from the last record towards record 1, in blocks read from the end.
AreaCount countArea(FileHandle& file, const Dates& dates) {
    AreaCount c;
    int64_t records = file.size() / int64_t(messageRecordSize);
    std::string block;
    for (int64_t end = records; end > 1;) {
        int64_t first = std::max<int64_t>(1, end - readBackRecords);
        block.resize(size_t(end - first) * messageRecordSize);
        if (!file.seek(first * int64_t(messageRecordSize)) ||
            !file.readAll(block.data(), block.size()))
            return c;
        for (int64_t r = end - 1; r >= first; r--) {
            MessageHeader h;
            decodeMessageHeader(
                std::string_view(block).substr(size_t(r - first) * messageRecordSize,
                                               messageRecordSize),
                h);
            CalendarDate d = dateOf(h.messageDate);
            if (d == dates.today)
                c.today++;
            else if (d == dates.yesterday)
                c.yesterday++;
            c.total = h.totalValue;
            if (d < dates.stop)
                return c;
        }
        end = first;
    }
    return c;
}

bool inSelection(FileHandle& userAreas, int64_t record) {
    std::string r(userAreaRecordSize, '\0');
    if (!userAreas.seek(record * int64_t(userAreaRecordSize)) ||
        !userAreas.readAll(r.data(), r.size()))
        return false;  // beyond the end: not selected
    return (decodeUserAreaFlags(r) & areaSelectedBit) != 0;
}

bool readAreaName(FileHandle& areas, int32_t i, std::string& name) {
    std::string r(areaRecordSize, '\0');
    if (!areas.seek(areaRecordOffset(i)) || !areas.readAll(r.data(), r.size()))
        return false;
    name = decodeAreaName(r);
    return true;
}

void sendBatch(int node, std::vector<std::string>& batch) {
    for (const std::string& line : batch)
        sendNodeMessage(node, line);
    batch.clear();
}

// Totals read from BBBS's files may be anything; their sums wrap as 32-bit values.
int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

struct Totals {
    int32_t areas = 0, total = 0, today = 0, yesterday = 0;
};

// The area loop; false when a file could not be opened (the command then ends).
bool listAreas(int node, int32_t user, FileHandle& areas, FileHandle& userAreas, int32_t count,
               const Dates& dates, const BbbsPaths& paths, Totals& sum) {
    std::vector<std::string> batch;
    const std::string row = reportText(2203);
    // The head's count lays out the selection file, but only the areas the
    // configuration holds are looked at: a damaged head may count billions.
    const int64_t held = (areas.size() - int64_t(areaConfigHeadSize)) / int64_t(areaRecordSize);
    const int32_t last = int32_t(std::max<int64_t>(0, std::min<int64_t>(held, count)));
    for (int32_t i = 0; i < last; i++) {
        if (user >= 0 && !inSelection(userAreas, int64_t(user) * count + i))
            continue;
        std::string name;
        if (!readAreaName(areas, i, name))
            break;  // the head counts more areas than the file holds
        FileHandle messages = openAreaFile(paths.statDir + messageFileName(i), node);
        if (!messages)
            return false;
        AreaCount c = countArea(messages, dates);
        batch.push_back(formatReport(row, name.substr(0, 21).c_str(), c.total, c.today,
                                     c.yesterday));
        if (batch.size() == batchLines)
            sendBatch(node, batch);
        sum.areas++;
        sum.total = add32(sum.total, c.total);
        sum.today = add32(sum.today, c.today);
        sum.yesterday = add32(sum.yesterday, c.yesterday);
    }
    sendBatch(node, batch);
    return true;
}

} // namespace

CalendarDate dayBefore(CalendarDate d) {
    if (--d.day >= 1)
        return d;
    if (--d.month < 1) {
        d.month = 12;
        d.year--;
    }
    d.day = DaysInMonth(d.year, d.month);
    return d;
}

Answer reportMstat(int node) {
    int32_t user = -1;  // -1 at the console: every area
    if (!isLocalNode(node)) {
        user = findUserIndex(nodeCallerNameAnyStatus(node));
        if (user < 0) {
            sendNodeMessage(node, "Error occured while reading a file. Command aborted.");
            return Answer::CouldNot;
        }
    }
    const Dates dates = datesNow();
    const BbbsPaths paths = boardPaths();
    FileHandle areas = openAreaFile(paths.areaConfig(), node);
    if (!areas)
        return Answer::CouldNot;
    FileHandle userAreas = openAreaFile(paths.areaUsers(), node);
    if (!userAreas)
        return Answer::CouldNot;
    std::string head(areaRecordSize, '\0');
    ssize_t got = areas.readSome(head.data(), head.size());
    int32_t count = decodeAreaCount(std::string_view(head.data(), got > 0 ? size_t(got) : 0));
    if (cfg.useAnsi) {
        sendFrameOpen(node);
        sendNodeMessage(node, textGet(2299));
        sendNodeMessage(node, "");
    }
    for (int n : {2200, 2201, 2202})
        sendNodeMessage(node, reportText(n));
    Totals sum;
    if (!listAreas(node, user, areas, userAreas, count, dates, paths, sum))
        return Answer::CouldNot;
    sendNodeMessage(node, reportText(2202));
    sendNodeMessage(node, formatReport(reportText(2204), sum.areas, sum.total, sum.today,
                                       sum.yesterday));
    logReportSent(" `7Messagearea statistics sent to ", "local", "node ", node);
    return Answer::Done;
}
