/*
 * Fetches, fills and frames the lines that reports send: reportText finds a text, formatText fills
 * it, and sendFrameOpen and sendFrameClose go around the lines, testing the mode themselves.
 */
#include "robot/reporttext.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/texts.h"
#include "robot/nodemsg.h"
#include "robot/state.h"

namespace {
constexpr size_t shortStringMax = 255;
}

std::string formatText(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return std::string();
    // vsnprintf returns the length the whole text would need, which may exceed the buffer: 1500 is
    // taken as 1023 and then cut to 255.
    std::string s(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
    if (s.size() > shortStringMax)
        s.resize(shortStringMax);
    return s;
}

// With textIdOffset at 100, report text 501 is fetched as 601.
std::string reportText(int n) { return textGet(n + textIdOffset); }

bool isLocalNode(int node) { return node == cfg.robotNode; }

void logReportSent(const std::string& head, const char* localTail, const char* remoteTail,
                   int node) {
    if (isLocalNode(node))
        logLineF(head + localTail);
    else
        logLineF(head + remoteTail + IntToText(node));
}

void sendFrameOpen(int node) {
    if (!cfg.useAnsi)
        return;
    // Text 1 is fetched by its own number, without textIdOffset.
    sendNodeMessage(node, replyPrefix() + textGet(1));
    sendNodeMessage(node, "");
}

void sendFrameClose(int node) {
    if (cfg.useAnsi)
        sendNodeMessage(node, "");
}
