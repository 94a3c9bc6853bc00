/*
 * Sends a node the distance in seconds between now and year2000, then logs it. The clock is read
 * once, so the wording and the number agree; at year2000 itself the answer is 0 seconds "from".
 */
#include "robot/y2k.h"

#include "common/convert.h"
#include "robot/nodemsg.h"
#include "robot/reporttext.h"

void reportY2k(int node) {
    int32_t t = UnixNow();
    std::string prefix = replyPrefix();
    if (t < year2000)
        sendNodeMessage(node, formatText("%sIt's only %d seconds remaining to year 2000.",
                                         prefix.c_str(), year2000 - t));
    else
        sendNodeMessage(node, formatText("%sIt's only %d seconds from year 2000.", prefix.c_str(),
                                         t - year2000));
    logReportSent(" `7y2k counter sent to ", "local ", "node ", node);
}
