// YELL with the real robot on a pseudo-terminal: a bbsim caller lists the tunes and
// pages the SysOp, the SysOp yells at the console, and the robot's sound goes to a
// WAV file that is measured afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "support/e2e.h"
#include "support/wav.h"
#include "support/eventually.h"

namespace {

// Reads node 3's nodemessages (bbsim empties the file) until they hold `text`.
std::string readUntil(const Board& board, const std::string& text, int timeoutMs) {
    std::string all;
    (void)eventually(
        [&] {
        all += board.bbsim("read 3");
        return all.find(text) != std::string::npos;
        },
        timeoutMs, 100);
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

// A notify program that writes its arguments (one a line) and its pid, then hangs:
// the caller's answer comes while it hangs, the robot ends it at its limit, and a
// caller's name that begins with "-" reaches it as the plain argument it is. With no
// sound the yell rings the terminal's bell; a second yell within the demo board's
// cooldown gets the cooldown's answer, no bell and no program.
TEST(YellE2E, NotifyProgramGetsTheCallersPageBesideTheAnswerAndTheBellRings) {
    Board board;
    const std::string script = board.path("notify.sh");
    writeBytes(script, "#!/bin/sh\n"
                       "echo $$ > \"$0.pid\"\n"
                       "printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n"
                       "echo notified\n"
                       "exec sleep 60\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string external = readBytes(board.path("external.kx"));
    ASSERT_NE(external.find("cooldown 120"), std::string::npos) << external;
    writeBytes(board.path("external.kx"),
               external + "[yell]\r\nnotify " + script +
                   " --name=%n -- %n %N %t %T 100%%\r\nnotify-seconds 3\r\n");

    PtyProgram p;
    ASSERT_TRUE(startRobot(p, board.dir.path(), {.clock = "2027-01-03 12:00:00"}))
        << p.screenText();
    p.sendKeys("ava\r");
    ASSERT_TRUE(p.waitForText("SysOp available", 5000)) << p.screenText();
    const int bellsBefore = p.bellCount();
    ASSERT_EQ(board.bbsim("login 3 \"-K/tmp/x\" --nick Kay").find("<failed>"), std::string::npos);

    ASSERT_EQ(board.bbsim("say 3 \"yell 1\""), "");
    std::string answer = readUntil(board, "Paging SysOp", 5000);
    auto logged = [&](const std::string& tail) {
        std::vector<std::string> log = logTexts(board.path("kx.log"));
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& l) { return endsWith(l, tail); });
    };
    EXPECT_FALSE(logged("\" ended: it ran past its 3 s ***"))
        << "the answer waited for the program";
    EXPECT_NE(answer.find("Kestrix: Paging SysOp with tune Morning chime...\n"), std::string::npos)
        << answer;
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(script + ".args"); }, 10000));
    EXPECT_TRUE(readBytes(script + ".args")
                    .starts_with("--name=-K/tmp/x\n--\n-K/tmp/x\n3\nMorning chime\n2027-01-03 12:"))
        << readBytes(script + ".args");
    EXPECT_TRUE(endsWith(readBytes(script + ".args"), "\n100%\n")) << readBytes(script + ".args");
    EXPECT_TRUE(p.waitFor([&] { return p.bellCount() > bellsBefore; }, 5000))
        << "no bell for the yell";

    // The answer did not wait for the program, which still hangs.
    const pid_t child = static_cast<pid_t>(std::stol("0" + readBytes(script + ".pid")));
    ASSERT_GT(child, 0);
    // Ended at its limit, its output logged.
    ASSERT_TRUE(eventually([&] { return logged("\" ended: it ran past its 3 s ***"); }, 15000))
        << readBytes(board.path("kx.log"));
    EXPECT_TRUE(logged(" Notify: notified")) << readBytes(board.path("kx.log"));
    EXPECT_TRUE(eventually([&] { return kill(child, 0) != 0 && errno == ESRCH; }, 5000));

    const int bellsAfterPage = p.bellCount();
    std::filesystem::remove(script + ".args");
    ASSERT_EQ(board.bbsim("say 3 \"yell\""), "");
    answer = readUntil(board, "yell again", 5000);
    EXPECT_NE(answer.find("Kestrix: You paged the SysOp a moment ago; you may yell again in "),
              std::string::npos)
        << answer;
    p.sendKeys("quit\r");
    EXPECT_EQ(p.waitExit(5000), 0) << p.screenText();
    EXPECT_FALSE(std::filesystem::exists(script + ".args")) << "the cooldown ran the program";
    EXPECT_EQ(p.bellCount(), bellsAfterPage) << "the cooldown rang the bell";
    EXPECT_TRUE(logged(" of the cooldown left.")) << readBytes(board.path("kx.log"));
}

}  // namespace
