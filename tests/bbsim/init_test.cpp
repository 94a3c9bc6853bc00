// bbsim init's board as the robot's readers see it: node logs, message areas, area
// selections and the topic list, made with the same record code as the robot reads.
#include <gtest/gtest.h>

#include "bbbs/areas.h"
#include "bbbs/nodelog.h"
#include "bbbs/user.h"
#include "bbsim/simboard.h"
#include "bbbs/bbbscfg.h"
#include "common/boardpaths.h"
#include "common/datafile.h"
#include "common/config.h"
#include "common/convert.h"
#include "platform/files.h"
#include "support/fixture.h"
#include "tools/bbsim/bbsim.h"

namespace {

TEST(BbsimInit, EveryNodeHasALogOfLoginsAndLogoutsNamedInItsConfiguration) {
    TempDir dir;
    std::string board = dir / "board";
    ASSERT_EQ(runBbsim({"init", board, "--nodes", "5"}).code, 0);
    std::string error;
    ASSERT_TRUE(loadBoard(board, error)) << error;
    for (int n = 1; n <= 5; n++) {
        DataFileOpener opener(Flavour::GiveUp);
        std::string path = ReadNodeLogPath(boardPaths(), n, opener);
        ASSERT_EQ(path, board + "/logs/node" + IntToText(n) + ".log");
        std::string text = readBytes(path);
        int logins = 0, logouts = 0;
        size_t start = 0;
        // Each pass takes the text up to the next CR LF and restarts two bytes after it, so for
        // "ab\r\ncd\r\n" the lines start at 0 and 4. Text after the last CR LF is not parsed.
        for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2) {
            NodeLogLine l = parseNodeLogLine(std::string_view(text).substr(start, p - start));
            logins += l.event == NodeLogEvent::Login;
            if (l.event == NodeLogEvent::Logout) {
                logouts++;
                EXPECT_GE(nodeLogClockMinutes(l.time), 0);
            }
        }
        // More than 14 logins over two weeks means at least 15 on each node, above one a day on
        // average.
        EXPECT_GT(logins, 14) << n;  // two weeks of calls
        // Equal counts rule out a call left open at the end of a log. The order of the events is
        // not checked.
        EXPECT_EQ(logins, logouts) << n;
    }
}

TEST(BbsimInit, MessageAreasWithRecentMessagesAndSelections) {
    TempDir dir;
    // The trailing slash lets the paths below be made by plain joining, unlike in the test above.
    std::string board = dir / "board/";
    ASSERT_EQ(runBbsim({"init", board}).code, 0);
    std::string config = readBytes(board + "stat/areacfg4.dat");
    int32_t areas = decodeAreaCount(config);
    ASSERT_EQ(areas, 10);
    EXPECT_EQ(decodeAreaName(config.substr(size_t(areaRecordOffset(0)), areaRecordSize)),
              "Local chat");
    // The size is exact: 640 records, 64 for each of the 10 areas asserted above.
    EXPECT_EQ(readBytes(board + "stat/areausr4.dat").size(), 64u * 10 * userAreaRecordSize);
    for (int i = 0; i < areas; i++) {
        // Starts from zero again for each area, because the dates need to rise only within one
        // message file.
        uint32_t newest = 0;
        std::string bytes = readBytes(board + "stat/" + messageFileName(i));
        ASSERT_EQ(bytes.size() % messageRecordSize, 0u) << i;
        // The first record's space is skipped, so the headers are decoded from the second on.
        // Equal dates pass, and a file with no bytes or one record leaves nothing to compare.
        for (size_t at = messageRecordSize; at < bytes.size(); at += messageRecordSize) {
            MessageHeader h;
            ASSERT_TRUE(decodeMessageHeader(std::string_view(bytes).substr(at), h));
            EXPECT_GE(h.messageDate, newest) << "area " << i << " is in date order";
            newest = std::max(newest, h.messageDate);
        }
    }
    EXPECT_TRUE(fileExists(board + "stat/00000009.dat"));
    std::string list = readBytes(board + "listbase.kx");
    // The leading CR LF makes the entry begin a line of its own.
    EXPECT_NE(list.find("\r\n:bbslist:"), std::string::npos);
}

} // namespace
