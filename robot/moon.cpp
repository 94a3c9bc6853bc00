#include "robot/moon.h"

#include "common/config.h"
#include "common/console.h"
#include "platform/clock.h"
#include "robot/nodemsg.h"
#include "robot/reporttext.h"

int moonAgeOf(int year, int month, int day) {
    int h = year / 100;
    int m = month > 2 ? month - 2 : month + 10;
    int n = (year % 19) * 11 + h / 3 + h / 4 + 8 - h + m + day;
    return n % 30;
}

int moonAge() {
    if (!cfg.fullmoonStatus)
        return 0;
    LocalTime now = clockNow();
    return moonAgeOf(now.year, now.month, now.day);
}

void reportFullmoon(int node) {
    int age = moonAge();
    std::string prefix = replyPrefix();
    if (isFullMoonAge(age)) {
        sendNodeMessage(node, formatText("%sIt's full moon right now! I'm losing my mind, I can "
                                         "feel it",
                                         prefix.c_str()));
    } else {
        int days = age < 17 ? 14 - age : 43 - age;
        sendNodeMessage(node,
                        formatText("%sIt's about %d days to next full moon.", prefix.c_str(), days));
    }
    logReportSent(" `7Moonphase info sent to ", "local ", "node ", node);
}
