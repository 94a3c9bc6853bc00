#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets KX_CLOCK for one case and takes it and the clock back afterwards.
struct ClockVar {
    explicit ClockVar(const char* value) { setenv("KX_CLOCK", value, 1); }
    ~ClockVar() {
        unsetenv("KX_CLOCK");
        clockReset();
    }
};

TEST(ClockFromEnvironment, AWholeReadingSetsTheClock) {
    ClockVar v("2024-02-29 23:59:30");
    ASSERT_TRUE(clockFromEnvironment());
    LocalTime t = clockNow();
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
}

TEST(ClockFromEnvironment, AnEmptyValueLeavesTheRealClock) {
    ClockVar v("");
    EXPECT_TRUE(clockFromEnvironment());
    EXPECT_GE(clockNow().year, 2024);
}

// Each would once have set some other day, or a time of its own choosing, in silence.
TEST(ClockFromEnvironment, AReadingThatNamesNoRealTimeIsRefused) {
    for (const char* bad : {"tomorrow", "2024-03-09", "2024-03-09 10:30", "2024-13-01 10:00:00",
                            "2023-02-29 10:00:00", "2024-04-31 10:00:00", "2024-03-00 10:00:00",
                            "2024-03-09 24:00:00", "2024-03-09 10:60:00", "2024-03-09 10:30:00 x",
                            "1969-12-31 23:59:59"}) {
        ClockVar v(bad);
        const int yearBefore = clockNow().year;
        EXPECT_FALSE(clockFromEnvironment()) << bad;
        EXPECT_EQ(clockNow().year, yearBefore) << bad;
    }
}

// A reading of the right form with a year the clock cannot hold says so, not
// that the form is wrong.
TEST(ClockFromEnvironment, AYearOutOfRangeIsNamedAsSuch) {
    const struct {
        const char* value;
        bool yearProblem;
    } cases[] = {{"1969-12-31 23:59:59", true},
                 {"10000-01-01 00:00:00", true},
                 {"1900-06-01 12:00:00", true},
                 {"2024-13-01 10:00:00", false},
                 {"tomorrow", false}};
    for (const auto& c : cases) {
        ClockVar v(c.value);
        EXPECT_FALSE(clockFromEnvironment()) << c.value;
        const std::string why = clockEnvironmentProblem();
        EXPECT_EQ(why.find("out of range") != std::string::npos, c.yearProblem)
            << c.value << ": " << why;
        EXPECT_EQ(why.find("YYYY-MM-DD") != std::string::npos, !c.yearProblem)
            << c.value << ": " << why;
    }
    ClockVar old("1969-12-31 23:59:59");
    EXPECT_FALSE(clockFromEnvironment());
    EXPECT_EQ(clockEnvironmentProblem(),
              "KX_CLOCK's year 1969 is out of range: the clock runs from 1970 to 9999.");
}

}  // namespace
