// bbsim init's board as the robot's readers see it: node logs, message areas, area
// selections and the topic list, made with the same record code as the robot reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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

// Every file under dir with its content, as paths relative to dir.
std::map<std::string, std::string> filesUnder(const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out[std::filesystem::relative(e.path(), dir).string()] = readBytes(e.path().string());
    return out;
}

// A directory that holds a board already, BBBS's own or one init made, is left as it
// is unless --force says to write over it.
TEST(BbsimInit, RefusesADirectoryThatHoldsABoardUnlessForced) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // written before init, relative to the board
        std::string named;               // what the refusal names; empty: init goes ahead
    } cases[] = {
        {"a real board", {"bbbscfg4.000", "bbbsuser.dat"}, "(bbbscfg4.000, bbbsuser.dat)"},
        {"a robot's directory", {"kxcfg3.000", "notes.txt"}, "(kxcfg3.000)"},
        {"init's layout", {"stat/bbbsuser.dat"}, "(stat/bbbsuser.dat)"},
        {"unrelated files", {"notes.txt", "stat/readme"}, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string board = dir / "board/";
        for (const std::string& f : c.files) {
            std::filesystem::create_directories(std::filesystem::path(board + f).parent_path());
            writeBytes(board + f, "the SysOp's own " + f);
        }
        auto before = filesUnder(board);
        SimRun r = runBbsimWithErrors({"init", board});
        if (c.named.empty()) {
            EXPECT_EQ(r.code, 0) << c.what << ": " << r.err;
            EXPECT_TRUE(fileExists(board + "kxcfg3.000")) << c.what;
            continue;
        }
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, "bbsim: \"" + board + "\" already holds a board's files " + c.named +
                             "; nothing written.\nGive --force to write a new demo board over them.\n")
            << c.what;
        EXPECT_EQ(filesUnder(board), before) << c.what << ": nothing written";
        // --force, before or after the directory, writes the board over them.
        SimRun forced = runBbsimWithErrors({"init", "--force", board, "--nodes", "3"});
        ASSERT_EQ(forced.code, 0) << c.what << ": " << forced.err;
        BbbsValues values;
        ASSERT_EQ(ReadBbbsConfig(board + "bbbs/", values), 0) << c.what;
        EXPECT_EQ(values.bbbsNodeCount, 3) << c.what;
        EXPECT_NE(readBytes(board + "stat/bbbsuser.dat"), "the SysOp's own stat/bbbsuser.dat");
    }
}

TEST(BbsimInit, MakingTheSameBoardAgainNeedsForce) {
    TempDir dir;
    std::string board = dir / "board";
    ASSERT_EQ(runBbsim({"init", board}).code, 0);
    auto first = filesUnder(board);
    SimRun again = runBbsimWithErrors({"init", board});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("already holds a board's files (kxcfg3.000, external.kx, "), std::string::npos)
        << again.err;
    EXPECT_EQ(filesUnder(board), first);
    EXPECT_EQ(runBbsimWithErrors({"init", board, "--force"}).code, 0);
}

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
        for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2) {
            NodeLogLine l = parseNodeLogLine(std::string_view(text).substr(start, p - start));
            logins += l.event == NodeLogEvent::Login;
            if (l.event == NodeLogEvent::Logout) {
                logouts++;
                EXPECT_GE(nodeLogClockMinutes(l.time), 0);
            }
        }
        EXPECT_GT(logins, 14) << n;  // two weeks of calls
        EXPECT_EQ(logins, logouts) << n;
    }
}

TEST(BbsimInit, MessageAreasWithRecentMessagesAndSelections) {
    TempDir dir;
    std::string board = dir / "board/";
    ASSERT_EQ(runBbsim({"init", board}).code, 0);
    std::string config = readBytes(board + "stat/areacfg4.dat");
    int32_t areas = decodeAreaCount(config);
    ASSERT_EQ(areas, 10);
    EXPECT_EQ(decodeAreaName(config.substr(size_t(areaRecordOffset(0)), areaRecordSize)),
              "Local chat");
    EXPECT_EQ(readBytes(board + "stat/areausr4.dat").size(), 64u * 10 * userAreaRecordSize);
    for (int i = 0; i < areas; i++) {
        uint32_t newest = 0;
        std::string bytes = readBytes(board + "stat/" + messageFileName(i));
        ASSERT_EQ(bytes.size() % messageRecordSize, 0u) << i;
        for (size_t at = messageRecordSize; at < bytes.size(); at += messageRecordSize) {
            MessageHeader h;
            ASSERT_TRUE(decodeMessageHeader(std::string_view(bytes).substr(at), h));
            EXPECT_GE(h.messageDate, newest) << "area " << i << " is in date order";
            newest = std::max(newest, h.messageDate);
        }
    }
    EXPECT_TRUE(fileExists(board + "stat/00000009.dat"));
    std::string list = readBytes(board + "listbase.kx");
    EXPECT_NE(list.find("\r\n:bbslist:"), std::string::npos);
}

} // namespace
