/*
 * Checks what a fatal stop leaves on the screen, both while the robot runs and at its start. Each
 * stop happens in the child process of a death test, so the parent's state is untouched. The child
 * first registers reportTheEnd as its exit step, then stops; the step copies the screen to
 * standard error, the only output that EXPECT_EXIT can match.
 */
#include "robot/fatalstop.h"

#include <gtest/gtest.h>

#include "common/console.h"
#include "common/datafile.h"
#include "common/programexit.h"
#include "platform/screen.h"
#include "robot/state.h"
#include "support/deathtest.h"
#include "support/fixture.h"
#include "support/services.h"

namespace {

// The paths below do not exist.
class FatalStopDeathTest : public testing::Test {
protected:
    FrozenClock clock{makeTime(1998, 12, 31, 23, 59)};
    void SetUp() override {
        startDeathTestScreen();
        // Cleared first, so that "quit=1" in the report can only come from the stop itself.
        quitFlag = false;
    }
    void TearDown() override {
        changeProgramServices([&](ProgramServices& s_) { s_.fatalStop = nullptr; });
    }
};

// What the stop left on the screen, how often the termination shows there, and
// whether the other threads were told to stop.
void reportTheEnd() {
    int terminations = 0;
    for (int r = 1; r <= screenRows(); r++) {
        const std::string line = screenLine(r);
        if (line.empty())
            continue;
        // The brackets mark both ends of a row, so the patterns also prove that nothing stands
        // before or after the expected text.
        std::fprintf(stderr, "[%s]\n", line.c_str());
        if (line.find("Kestrix/2: abnormal termination.") != std::string::npos)
            terminations++;
    }
    std::fprintf(stderr, "terminations=%d quit=%d\n", terminations, quitFlag.load() ? 1 : 0);
}

TEST_F(FatalStopDeathTest, AFatalOpenWhileRunningLogsTheFailureThenTheTerminationOnce) {
    EXPECT_EXIT(
        {
            setTestExitStep(reportTheEnd);
            changeProgramServices([&](ProgramServices& s_) {
                s_.fatalStop = fatalStop;
            });  // as the robot does at its start
            (void)OpenDataFile("/nonexistent-kx/bbbsnode", "wb", Flavour::Fatal);
        },
        exitedNonZero,
        "\\[23:59 Can't open \"/nonexistent-kx/bbbsnode\" for \"wb\"\\.\\]\n"
        "\\[23:59 Kestrix/2: abnormal termination\\.\\]\n"
        "terminations=1 quit=1\n");
}

TEST_F(FatalStopDeathTest, AStopAtStartShowsTheReasonAndTheTerminationWithoutATime) {
    // The pattern starts with "^", so the reason must be the first thing reported, with neither a
    // time nor the colour code "`7" before it.
    EXPECT_EXIT(
        {
            setTestExitStep(reportTheEnd);
            stopAtStart("`7Robot node 0 is out of range (1..255).\r\n");
        },
        exitedNonZero,
        "^\\[Robot node 0 is out of range \\(1\\.\\.255\\)\\.\\]\n"
        "\\[Kestrix/2: abnormal termination\\.\\]\n"
        "terminations=1 quit=1\n");
}

}  // namespace
