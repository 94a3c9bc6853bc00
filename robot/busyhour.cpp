#include "robot/busyhour.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "bbbs/nodelog.h"
#include "bbbs/bbbscfg.h"
#include "common/boardpaths.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "robot/chart.h"
#include "robot/nodemsg.h"
#include "robot/reporttext.h"

namespace {

constexpr const char* allowedInArgs = " +0123456789";
constexpr const char* abortText = "%sFile not found at UTIL://busyhour. Command aborted.";
constexpr const char* headingText = "%sKestrix BusyHour for node%s. Calculated since %s";

bool validArgs(const std::string& a) {
    return !a.empty() && a.find_first_not_of(allowedInArgs) == std::string::npos;
}

// Node 0 would name BBBS's main configuration, which holds no node's log.
std::string logPathOf(const std::string& nodeText) {
    int32_t n = nodeText.empty() ? notANumber : TextToInt(nodeText);
    if (n == notANumber || n < 1)
        return std::string();
    DataFileOpener opener(Flavour::GiveUp);
    return ReadNodeLogPath(boardPaths(), n, opener);
}

// A big log is read in parts at once, one a processor (at most four); a small one
// costs less than a thread's start.
int logParts(int64_t bytes) {
    constexpr int64_t partsFrom = int64_t(8) << 20;
    if (bytes < partsFrom)
        return 1;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

void sendGroup(const BusyGroup& g, int node) {
    std::string prefix = replyPrefix();
    sendNodeMessage(node,
                    formatText(headingText, prefix.c_str(), g.heading.c_str(), g.earliest.c_str()));
    sendNodeMessage(node, "");
    sendNodeMessage(node, reportText(2000));
    sendNodeMessage(node, reportText(2001));
    const std::string row = reportText(2002);
    for (int h = 0; h < 24; h++) {
        double p = g.percent[static_cast<size_t>(h)];
        std::string bar = chartBar(
            p, 65, 64, [](int j) { return j * 100.0 / 65; },
            [](int j) { return (j - 0.5) * 100.0 / 65; });
        auto s = chartSegments(bar, wideChartColumns());
        sendNodeMessage(node,
                        formatReport(row, TwoDigits(h).c_str(), TwoDigits((h + 1) % 24).c_str(),
                                     s[0].c_str(), s[1].c_str(), s[2].c_str(), s[3].c_str(),
                                     s[4].c_str(), s[5].c_str(), s[6].c_str(), s[7].c_str()));
    }
    sendNodeMessage(node, reportText(2001));
    sendNodeMessage(node, reportText(2003));
    sendNodeMessage(node, "");
}

// Reads one node's log into the figures; false, after the log message, when the
// node names no log or the log cannot be read.
bool readNodeLog(const std::string& nodeText, BusyGroup& group) {
    std::string path = logPathOf(nodeText);
    return !path.empty() && scanNodeLog(path, group);
}

// Reads one group's logs and sends its report; false when a log could not be read.
bool reportGroup(const std::string& group, int node) {
    std::optional<BusyGroup> g = busyGroupFigures(group, readNodeLog);
    if (!g) {
        sendNodeMessage(node, formatText(abortText, replyPrefix().c_str()));
        return false;
    }
    sendGroup(*g, node);
    return true;
}

}  // namespace

bool scanNodeLog(const std::string& path, BusyGroup& group) {
    OpenMessages msgs;
    msgs.cantOpen = "Can't open \"%s\" for \"rt\".";
    msgs.sectorNotFound = "Sector not found while reading file \"%s\".";
    msgs.generalFailure = "General failure while reading file \"%s\".";
    FileHandle file = OpenDataFileReadOnly(path, "rt", Flavour::GiveUp, msgs);
    if (!file)
        return false;
    if (addNodeLogInParts(file, group, logParts(file.size())) == FileError::None)
        return true;
    logLineF(" `7General failure while reading file \"" + path + "\".");
    return false;
}

Answer reportBusyHour(const std::string& args, int node) {
    std::string a = validArgs(args) ? args : TwoDigits(node);
    for (const std::string& group : busyGroupsOf(a))
        if (!reportGroup(group, node))
            return Answer::CouldNot;
    logReportSent(" `7Busyhour sent to ", "local", "node ", node);
    return Answer::Done;
}
