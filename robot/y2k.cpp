/*
 * Takes the number of seconds and the side of the year 2000 from y2kFigures, sends the node the
 * sentence that fits, and then logs it.
 */
#include "robot/y2k.h"

#include "common/convert.h"
#include "robot/nodemsg.h"
#include "robot/reporttext.h"

// The seconds are cast because %lld needs a long long, whatever type the figure has.
void reportY2k(int node) {
    // 64 bits: the board's 32-bit time wraps in January 2038 and would count backwards.
    const Y2kFigures f = y2kFigures(UnixNow64());
    std::string prefix = replyPrefix();
    if (f.before)
        sendNodeMessage(node, formatText("%sIt's only %lld seconds remaining to year 2000.",
                                         prefix.c_str(), static_cast<long long>(f.seconds)));
    else
        sendNodeMessage(node, formatText("%sIt's only %lld seconds from year 2000.", prefix.c_str(),
                                         static_cast<long long>(f.seconds)));
    logReportSent(" `7y2k counter sent to ", "local ", "node ", node);
}
