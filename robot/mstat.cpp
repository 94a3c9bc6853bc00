#include "robot/mstat.h"

#include <string>
#include <vector>

#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/datafile.h"
#include "common/texts.h"
#include "platform/clock.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/reporttext.h"
#include "robot/userfile.h"

namespace {

constexpr size_t batchLines = 101;

// Opens one of BBBS's area files under the data-file rule, which logs a failure.
FileHandle openAreaFile(const std::string& path, FileError& failure) {
    OpenMessages msgs;
    msgs.cantOpen = "Can't open \"%s\" for \"rb\".";
    return OpenDataFileReadOnly(path, "rb", Flavour::GiveUp, msgs, &failure);
}

// The requester hears of a file that could not be opened too, except for a full
// disk, which only the log tells.
void sendFailure(int node, const MstatFigures& f) {
    if (f.failure != FileError::DiskFull)
        sendNodeMessage(node, "Can't open \"" + f.failedPath + "\" for \"rb\".\r\n");
}

// The rows in batches of 101 lines. A listing that stopped at a file it could not
// open ends with the last whole batch, as the areas before it were sent.
void sendRows(int node, const MstatFigures& f) {
    const std::string row = reportText(2203);
    size_t shown = f.rows.size();
    if (f.failed())
        shown -= shown % batchLines;
    for (size_t k = 0; k < shown; k++) {
        const MstatRow& r = f.rows[k];
        sendNodeMessage(node, formatReport(row, r.name.c_str(), r.count.total, r.count.today,
                                           r.count.yesterday));
    }
}

}  // namespace

Answer reportMstat(int node) {
    MstatInput in;  // user -1 at the console: every area
    if (!isLocalNode(node)) {
        in.user = findUserIndex(nodeCallerNameAnyStatus(node));
        if (in.user < 0) {
            sendNodeMessage(node, "Error occured while reading a file. Command aborted.");
            return Answer::CouldNot;
        }
    }
    LocalTime t = clockNow();
    in.today = {t.year, t.month, t.day};
    const BbbsPaths paths = boardPaths();
    in.areaConfig = paths.areaConfig();
    in.areaUsers = paths.areaUsers();
    in.statDir = paths.statDir;
    const MstatFigures f = mstatFigures(in, openAreaFile);
    if (!f.listed) {
        sendFailure(node, f);
        return Answer::CouldNot;
    }
    if (cfg.useAnsi) {
        sendFrameOpen(node);
        sendNodeMessage(node, textGet(2299));
        sendNodeMessage(node, "");
    }
    for (int n : {2200, 2201, 2202})
        sendNodeMessage(node, reportText(n));
    sendRows(node, f);
    if (f.failed()) {
        sendFailure(node, f);
        return Answer::CouldNot;
    }
    sendNodeMessage(node, reportText(2202));
    sendNodeMessage(node, formatReport(reportText(2204), f.areas, f.total, f.today, f.yesterday));
    logReportSent(" `7Messagearea statistics sent to ", "local", "node ", node);
    return Answer::Done;
}
