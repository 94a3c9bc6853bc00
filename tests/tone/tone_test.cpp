/*
 * Exercises the tone layer through its public calls. Each test picks a backend with
 * toneUseRecorder or toneSetMode, plays tones and silences, then judges the return values, the
 * recorded list, a WAV file read back, or the time the calls took. The chosen backend and the
 * screen callbacks outlast a test, so the fixture resets both after each one. Tests that time the
 * recorder pass true as its second argument.
 */
#include "platform/tone.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/screen.h"
#include "support/fixture.h"
#include "support/wav.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Keeps fractions of a millisecond, so bounds such as 149 are compared without truncation.
double msSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// The stop check takes no arguments, so its deadline lives here. Set it before the call that polls
// it: a deadline left by an earlier test has passed and would stop the tone at once.
SteadyClock::time_point stopAt;
bool stopWhenDue() { return SteadyClock::now() >= stopAt; }
bool alwaysStop() { return true; }

class ToneTest : public testing::Test {
protected:
    // Runs after a failed ASSERT too. The alarm test's bell callback refers to a local of the test
    // body, so it must not stay installed.
    void TearDown() override {
        toneUseRecorder("", false);
        screenSetCallbacks({});
    }
};

TEST_F(ToneTest, RecorderListsTonesAndSilencesAsHzZero) {
    toneUseRecorder("", false);
    EXPECT_EQ(toneBackend(), ToneBackend::Recorder);
    EXPECT_TRUE(toneBeep(880, 150));
    EXPECT_TRUE(toneSilence(20));
    // A beep at 0 Hz is listed as a silence, and is not merged with the silence before it.
    EXPECT_TRUE(toneBeep(0, 30));
    EXPECT_TRUE(toneBeep(440, 0));  // nothing to sound, nothing recorded
    EXPECT_EQ(toneRecorded(), (std::vector<Tone>{{880, 150}, {0, 20}, {0, 30}}));
    toneClearRecorded();
    EXPECT_TRUE(toneRecorded().empty());
}

TEST_F(ToneTest, WavFileHoldsSquareWavesAndZeroGapsOfExactLengths) {
    TempDir dir;
    const std::string wav = dir / "out.wav";
    toneUseRecorder(wav, false);
    struct Step {
        int hz, ms;
    };
    // Sounds and gaps alternate because wavSegments joins neighbouring samples of the same kind:
    // two tones in a row would come back as one segment.
    const Step steps[] = {{524, 150}, {0, 20}, {1760, 300}, {0, 75}, {1868, 150}, {0, 10}};
    for (const Step& s : steps)
        toneBeep(s.hz, s.ms);

    WavFile w;
    ASSERT_TRUE(readWav(wav, w));
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.rate, toneSampleRate);
    // 150 + 20 + 300 + 75 + 150 + 10 = 705 ms; the match is exact, so rounding must not add up
    // over the steps.
    EXPECT_EQ(w.samples.size(), static_cast<size_t>(toneSampleRate * 705 / 1000));
    std::vector<WavSegment> seg = wavSegments(w);
    // Must hold before the loop, which indexes steps by segment. A zero sample inside a tone would
    // split it and raise the count.
    ASSERT_EQ(seg.size(), std::size(steps));
    for (size_t i = 0; i < seg.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seg[i].sound, steps[i].hz > 0);
        EXPECT_NEAR(seg[i].ms, steps[i].ms, 0.05);
        if (steps[i].hz > 0) {
            EXPECT_NEAR(seg[i].hz, steps[i].hz, steps[i].hz * 0.01);
        }
    }
}

TEST_F(ToneTest, StopCheckEndsATimedToneEarlyAndRecordsWhatSounded) {
    toneUseRecorder("", true);
    auto t0 = SteadyClock::now();
    stopAt = t0 + std::chrono::milliseconds(60);
    EXPECT_FALSE(toneBeep(440, 1000, stopWhenDue));
    double took = msSince(t0);
    EXPECT_GE(took, 55);
    EXPECT_LT(took, 200);
    auto rec = toneRecorded();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].hz, 440);
    // The entry holds the time that sounded, about 60 ms, not the 1000 ms asked for.
    EXPECT_GE(rec[0].ms, 55);
    EXPECT_LT(rec[0].ms, 200);
}

TEST_F(ToneTest, StopAlreadyTrueSoundsNothing) {
    toneUseRecorder("", false);
    // The check comes before any sound, so not even an entry of zero length is left.
    EXPECT_FALSE(toneBeep(440, 150, alwaysStop));
    EXPECT_FALSE(toneSilence(20, alwaysStop));
    EXPECT_TRUE(toneRecorded().empty());
}

TEST_F(ToneTest, SilentBackendBlocksForTheDuration) {
    ASSERT_TRUE(toneSetMode("off"));
    EXPECT_EQ(toneBackend(), ToneBackend::Silent);
    auto t0 = SteadyClock::now();
    toneBeep(440, 120);
    toneSilence(30);
    double took = msSince(t0);
    EXPECT_GE(took, 149);
    EXPECT_LT(took, 200);
}

// Sleeping overshoots a little every time; the sounds of a tune must not add it up.
TEST_F(ToneTest, ManyShortSoundsOfATuneKeepTheirTotalLength) {
    toneUseRecorder("", true);
    auto t0 = SteadyClock::now();
    ToneTune tune;
    for (int i = 0; i < 50; i++) {
        toneBeep(880, 10);
        toneSilence(10);
    }
    // 50 x (10 + 10) ms = 1000 ms. Over 100 sounds, an average overshoot above 0.2 ms would break
    // the margin.
    EXPECT_NEAR(msSince(t0), 1000, 20);
}

TEST_F(ToneTest, ModeTexts) {
    TempDir dir;
    EXPECT_FALSE(toneSetMode("loud"));
    // A prefix with nothing after it is refused.
    EXPECT_FALSE(toneSetMode("wav:"));
    EXPECT_FALSE(toneSetMode("device:"));
    EXPECT_FALSE(toneSetMode(""));
    ASSERT_TRUE(toneSetMode("wav:" + (dir / "x.wav")));
    EXPECT_EQ(toneBackend(), ToneBackend::Recorder);
    EXPECT_EQ(fileSize(dir / "x.wav"), 44);  // created with its header at once
    EXPECT_FALSE(toneSetMode("nonsense"));   // a bad text keeps the recorder
    EXPECT_EQ(toneBackend(), ToneBackend::Recorder);
    ASSERT_TRUE(toneSetMode("off"));
    EXPECT_EQ(toneBackend(), ToneBackend::Silent);
    EXPECT_FALSE(toneTakeFallbackNotice());  // "off" asked for silence: nothing to say
}

TEST_F(ToneTest, DeviceThatDoesNotOpenFallsBackToSilenceQuietlyWithOneNotice) {
    testing::internal::CaptureStderr();
    // Succeeds although the device cannot be opened; the failure shows only in the backend and the
    // notice.
    ASSERT_TRUE(toneSetMode("device:kx_no_such_pcm"));
    EXPECT_EQ(toneBackend(), ToneBackend::Silent);
    auto t0 = SteadyClock::now();
    toneBeep(440, 50);
    EXPECT_GE(msSince(t0), 49);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Taking the notice clears it, so the second call returns false.
    EXPECT_TRUE(toneTakeFallbackNotice());
    EXPECT_FALSE(toneTakeFallbackNotice());
}

#ifdef KX_HAVE_ALSA
// ALSA's null device takes samples as fast as they come, so this checks that the sound
// backend keeps to the wall clock by itself and that a stop ends a tone at once.
TEST_F(ToneTest, SoundDeviceTonesBlockForTheirLengthAndStopEarly) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(toneSetMode("device:null"));
    if (toneBackend() != ToneBackend::Alsa) {
        // Ends the capture before skipping, as googletest allows only one stderr capture at a
        // time.
        testing::internal::GetCapturedStderr();
        GTEST_SKIP() << "ALSA has no null device here";
    }
    auto t0 = SteadyClock::now();
    EXPECT_TRUE(toneBeep(440, 200));
    EXPECT_NEAR(msSince(t0), 200, 15);

    t0 = SteadyClock::now();
    {
        // The inner scope ends the tune before the single tone below is timed.
        ToneTune tune;
        for (int i = 0; i < 10; i++) {
            toneBeep(880, 50);
            toneSilence(20);
        }
    }
    // 10 x (50 + 20) ms = 700 ms.
    EXPECT_NEAR(msSince(t0), 700, 14);

    t0 = SteadyClock::now();
    stopAt = t0 + std::chrono::milliseconds(60);
    EXPECT_FALSE(toneBeep(440, 1000, stopWhenDue));
    EXPECT_LT(msSince(t0), 120);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
#endif

TEST_F(ToneTest, AutoAlwaysFindsABackend) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(toneSetMode("auto"));
    ToneBackend b = toneBackend();
    EXPECT_NE(b, ToneBackend::Recorder);
    // Without a device, auto says once that it is silent; with one it says nothing.
    EXPECT_EQ(toneTakeFallbackNotice(), b == ToneBackend::Silent);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ToneTest, AlarmRingsTheBellAndSoundsAShortTone) {
    std::atomic<int> bells{0};
    screenSetCallbacks({.bell = [&] { bells++; }});
    toneUseRecorder("", false);
    alarmSound();
    // The bell callback has run by the time alarmSound returns.
    EXPECT_EQ(bells.load(), 1);
    auto rec = toneRecorded();
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_GT(rec[0].hz, 0);
    EXPECT_GT(rec[0].ms, 0);
    EXPECT_LE(rec[0].ms, 300);
}

}  // namespace
