/*
 * Checks LED changes through a sink that records each mask, and console detection with standard
 * input swapped for a pseudo-terminal or /dev/null. The fixture installs the sink before each of
 * its tests and removes it afterwards; the last test runs without it, so ledsSet depends on what
 * descriptor 0 is.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/leds.h"

namespace {

struct LedsTest : testing::Test {
    std::vector<int> seen;
    void SetUp() override {
        // The lambda holds this, so TearDown must unset it before the fixture is destroyed.
        ledsSetSink([this](int m) { seen.push_back(m); });
    }
    void TearDown() override { ledsSetSink(nullptr); }
};

// Puts `fd` in the place of standard input for the life of the object.
struct StdinReplaced {
    int saved;
    // The copy is made first, since dup2 closes the old descriptor 0; fd itself stays the caller's
    // to close.
    explicit StdinReplaced(int fd) : saved(dup(0)) { dup2(fd, 0); }
    ~StdinReplaced() {
        dup2(saved, 0);
        close(saved);
    }
};

}  // namespace

TEST_F(LedsTest, SetChangesOnlyTheNamedLeds) {
    ledsSet(ledCaps, ledCaps);
    ledsSet(ledNum | ledScroll, ledNum);  // Scroll Lock is not named: stays off
    ledsSet(0, ledCaps);
    ledsSet(ledScroll, ledNum | ledCaps | ledScroll);
    // The sink is still called, with the mask unchanged, hence the second ledScroll in seen.
    ledsSet(0xFF, 0x08);  // no LED named
    EXPECT_EQ(seen, (std::vector<int>{ledCaps, ledCaps | ledNum, ledNum, ledScroll, ledScroll}));
    EXPECT_EQ(ledsShown(), ledScroll);
}

TEST_F(LedsTest, RestoreGivesTheLedsBackOnce) {
    ledsSet(ledNum, ledNum);
    ledsRestore();
    ledsRestore();
    EXPECT_EQ(seen, (std::vector<int>{ledNum, -1}));
    EXPECT_EQ(ledsShown(), 0);
}

TEST_F(LedsTest, RestoreWithoutChangeDoesNothing) {
    ledsRestore();
    EXPECT_TRUE(seen.empty());
}

TEST(Leds, PseudoTerminalAndFileAreNoConsole) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    {
        StdinReplaced in(slave);
        EXPECT_FALSE(ledsOnConsole());
        ledsSet(ledCaps, ledCaps);  // no console: nothing is set
        EXPECT_EQ(ledsShown(), 0);
    }
    int null = open("/dev/null", O_RDONLY);
    {
        StdinReplaced in(null);
        EXPECT_FALSE(ledsOnConsole());
    }
    close(null);
    close(slave);
    close(master);
}
