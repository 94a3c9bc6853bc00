// YELL with the real robot on a pseudo-terminal: a bbsim caller lists the tunes and
// pages the SysOp, the SysOp yells at the console, and the robot's sound goes to a
// WAV file that is measured afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/e2e.h"
#include "support/wav.h"
#include "support/eventually.h"

namespace {

// Reads node 3's nodemessages (bbsim empties the file) until they hold `text`.
std::string readUntil(const Board& board, const std::string& text, int timeoutMs) {
    std::string all;
    (void)eventually([&] {
        all += board.bbsim("read 3");
        return all.find(text) != std::string::npos;
    }, timeoutMs, 100);
    return all;
}

std::vector<WavSegment> soundsIn(const std::string& path) {
    WavFile w;
    if (!readWav(path, w))
        return {};
    std::vector<WavSegment> out;
    for (const WavSegment& s : wavSegments(w))
        if (s.sound)
            out.push_back(s);
    return out;
}

TEST(YellE2E, CallerListsTheTunesAndIsRefusedWhileTheSysOpIsAway) {
    Board board;
    const std::string wav = board.path("yell.wav");
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.sound = "wav:" + wav})) << p.screenText();
    ASSERT_EQ(board.bbsim("login 3 \"Ann Lee\" --nick Ann").find("<failed>"), std::string::npos);

    ASSERT_EQ(board.bbsim("say 3 \"yell list\""), "");
    std::string list = readUntil(board, "Total 1 tunes", 5000);
    // The melody file the robot made at its start holds one tune, "Morning chime".
    std::vector<std::string> got = splitLines(list, "\n");
    auto at = std::find(got.begin(), got.end(), "Kestrix: Available yell tunes:");
    ASSERT_NE(at, got.end()) << list;
    ASSERT_GE(got.end() - at, 3) << list;
    EXPECT_EQ(at[1], "Kestrix:   Morning chime") << list;
    EXPECT_EQ(at[2], "Kestrix: Total 1 tunes") << list;

    ASSERT_EQ(board.bbsim("say 3 \"yell !ccc\""), "");
    std::string answer = readUntil(board, "SysOp not available.", 5000);
    EXPECT_EQ(answer, "Kestrix: SysOp not available.\n");
    // A refused yell sounds nothing: the recorder has not even made its file.
    p.pump(500);
    EXPECT_TRUE(soundsIn(wav).empty());

    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
    std::vector<std::string> log = logTexts(board.path("kx.log"));
    auto listLogged = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return endsWith(l, " Yell tune list sent to node 3");
    });
    EXPECT_NE(listLogged, log.end()) << readBytes(board.path("kx.log"));
    auto paged = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return endsWith(l, " Paged by Ann Lee/3");
    });
    ASSERT_NE(paged, log.end()) << readBytes(board.path("kx.log"));
    ASSERT_NE(paged + 1, log.end());
    EXPECT_EQ(paged[1], "      SysOp not available.");
}

TEST(YellE2E, ConsoleYellPlaysThreeShortCsIntoTheWavFile) {
    Board board;
    const std::string wav = board.path("yell.wav");
    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.sound = "wav:" + wav})) << p.screenText();

    p.sendKeys("yell !ccc\r");
    ASSERT_TRUE(p.waitForText("Paging SysOp with melody \"ccc\"...", 5000)) << p.screenText();
    // The tune plays on the console's thread after the reply; 3 x 170 ms in real time.
    std::vector<WavSegment> sounds;
    ASSERT_TRUE(p.waitFor([&] { return (sounds = soundsIn(wav)).size() >= 3; }, 5000))
        << sounds.size();
    p.pump(300);
    WavFile w;
    ASSERT_TRUE(readWav(wav, w));
    std::vector<WavSegment> segs = wavSegments(w);
    ASSERT_EQ(segs.size(), 6u);
    for (size_t i = 0; i < segs.size(); i++) {
        SCOPED_TRACE(i);
        if (i % 2 == 0) {
            EXPECT_TRUE(segs[i].sound);
            EXPECT_NEAR(segs[i].hz, 524, 524 * 0.01);
            EXPECT_NEAR(segs[i].ms, 150, 5);
        } else {
            EXPECT_FALSE(segs[i].sound);
            EXPECT_NEAR(segs[i].ms, 20, 5);
        }
    }

    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
    std::vector<std::string> log = logTexts(board.path("kx.log"));
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& l) { return endsWith(l, " Paged by local"); }),
              log.end())
        << readBytes(board.path("kx.log"));
}

} // namespace
