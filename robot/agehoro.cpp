/*
 * Counts users by age or by zodiac sign and sends the result to one node as a text bar chart. Both
 * reports work alike: a scan in parts over the user records, all going through scanFatal, yields a
 * struct of figures, then heading, scale, bars, scale and footer go out one message at a time in
 * screen order. The bars are scaled to the largest count, so rows can be compared within one chart
 * but not between two charts.
 */
#include "robot/agehoro.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "bbbs/birthdate.h"
#include "bbbs/user.h"
#include "common/chartlabels.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/reportfigures.h"
#include "platform/clock.h"
#include "robot/chart.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/reporttext.h"
#include "robot/state.h"
#include "robot/userfile.h"

namespace {

CivilDate today() {
    LocalTime t = clockNow();
    return {t.year, t.month, t.day};
}

// Reads every user record from the start, in parts at once; the open failing ends
// the program.
bool scanFatal(int32_t first, int parts, const UserPartVisitors& visitorOf) {
    return scanUserFileInParts(Flavour::Fatal, first, parts, visitorOf);
}

// The largest count fills 64 of the 65 columns, as column 65 is left blank. With most at 130 a
// column stands for 2 users, so a count of 6 passes the full marks 2 and 4 and the half mark 5:
// two full marks and a half one.
void sendAgeRows(int node, const std::array<int32_t, ageBuckets>& count, int32_t most) {
    const std::string row = reportText(1602);
    for (int b = 0; b < ageBuckets; b++) {
        double c = count[static_cast<size_t>(b)];
        std::string bar = chartBar(
            c, 65, 64, [most](int j) { return j * double(most) / 65; },
            [most](int j) { return (j - 0.5) * most / 65; });
        // There must be eight segments here, since s[0] to s[7] are read unchecked; the column
        // list and the arguments below change together.
        auto s = chartSegments(bar, wideChartColumns());
        sendNodeMessage(node, formatReport(row, ageBucketLabels[b], s[0].c_str(), s[1].c_str(),
                                           s[2].c_str(), s[3].c_str(), s[4].c_str(), s[5].c_str(),
                                           s[6].c_str(), s[7].c_str(), ageBucketLabels[b]));
    }
}

void sendHoroRows(int node, const std::array<int32_t, 12>& count, int32_t most, int own) {
    // Seven segments to match seg[0] to seg[6]; column 55 is never filled, so the last one holds
    // at most one mark and a blank.
    static const std::vector<std::pair<int, int>> columns = {{1, 8},   {10, 17}, {19, 26}, {27, 34},
                                                             {36, 43}, {45, 52}, {54, 55}};
    const std::string row = reportText(1402);
    for (int s = 0; s < 12; s++) {
        int32_t c = count[static_cast<size_t>(s)];
        // Thresholds are in steps of most / 56, counted from p + 1, so a very small count leaves
        // no mark. With most at 56, a count of 10 gives eight full marks and a half one, and a
        // count of 1 a blank bar.
        std::string bar = chartBar(
            c, 55, 54, [most](int p) { return (p + 1) * double(most) / 56; },
            [most](int p) { return (p + 0.5) * most / 56; });
        auto seg = chartSegments(bar, columns);
        // The row of sign number own stands out in bright yellow, the others in bold; without ANSI
        // no escape bytes are sent.
        std::string marker = !cfg.useAnsi ? "" : s == own ? "\x1b[1;33m" : "\x1b[1m";
        std::string label = marker + horoSignNames[s];
        sendNodeMessage(node, formatReport(row, label.c_str(), c, seg[0].c_str(), seg[1].c_str(),
                                           seg[2].c_str(), seg[3].c_str(), seg[4].c_str(),
                                           seg[5].c_str(), seg[6].c_str()));
    }
}

}  // namespace

int birthAge(std::string_view text) { return birthAgeOn(text, today()); }

int birthSign(std::string_view text) { return birthSignOf(text); }

// The date is taken once for the whole scan, so a scan that runs over midnight still measures each
// age against the same day.
void reportAge(int node) {
    // A read fault has been reported; the chart shows the records read before it.
    const AgeFigures f = ageFiguresInParts(scanFatal, userScanParts(), today());
    sendNodeMessage(node, formatText("%sKestrix Agebar, %d users (average age is %.2f years)",
                                     replyPrefix().c_str(), f.users, f.average));
    sendNodeMessage(node, "");
    sendNodeMessage(node, reportText(1600));
    const auto& t = f.ticks;
    const std::string tickRow =
        formatReport(reportText(1601), t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
    sendNodeMessage(node, tickRow);
    sendAgeRows(node, f.count, f.most);
    sendNodeMessage(node, tickRow);
    sendNodeMessage(node, reportText(1603));
    sendNodeMessage(node, "");
    logReportSent(" `7Agebar sent to ", "local", "node ", node);
}

void reportHoro(int node) {
    const std::string caller = UpperCase(nodeCallerName(node));
    // With nobody on the node there is no own sign to mark, and nothing is sent or logged.
    if (caller == "NONE")
        return;
    const HoroFigures f = horoFiguresInParts(scanFatal, userScanParts(), caller);
    // Without users there is no average day to convert, so a fixed text of the same form stands
    // in.
    std::string average = f.users == 0 ? "00.00" : dayMonthOfYear(f.averageDay);
    sendNodeMessage(node, formatText("%sKestrix Horoskooppi, %d users (average birthday is %s)",
                                     replyPrefix().c_str(), f.users, average.c_str()));
    sendNodeMessage(node, "");
    sendNodeMessage(node, reportText(1400));
    const auto& t = f.ticks;
    const std::string tickRow = formatReport(reportText(1401), t[0], t[1], t[2], t[3], t[4], t[5]);
    sendNodeMessage(node, tickRow);
    sendHoroRows(node, f.count, f.most, f.own);
    sendNodeMessage(node, tickRow);
    sendNodeMessage(node, reportText(1403));
    sendNodeMessage(node, "");
    logReportSent(" `7Horoskooppi-info sent to ", "local", "node ", node);
}
