// The moon: its age by the date, FULLMOON, the full-moon greeting, and the full-moon
// screen effect on the headless grid.
#include "robot/moon.h"

#include <gtest/gtest.h>

#include "platform/screen.h"
#include "robot/reportboard.h"
#include "support/fixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST(MoonAge, OfKnownDates) {
    struct Case {
        int y, m, d, age;
    } cases[] = {
        {1999, 12, 22, 15}, {2000, 3, 20, 15},
        {2000, 1, 1, 6},    {2000, 2, 1, 7},  // February counts as month 12 of the same year
        {2000, 3, 1, 26},                     // March is month 1
        {2024, 12, 24, 23}, {1998, 12, 24, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(moonAgeOf(c.y, c.m, c.d), c.age) << c.y << "-" << c.m << "-" << c.d;
}

// The tests reach the moon's age through the clock alone: dayOfAge freezes a date, and the
// command, the greeting and moonAge() are then checked against it.
class Moon : public ReportBoard {
protected:
    // Freezes the clock at the first day from 1 December 1999 with this moon age.
    void dayOfAge(int age) {
        LocalTime t = makeTime(1999, 12, 1, 20, 0, 0);
        // The limit of 40 days is longer than one cycle of the moon, so an age that never comes up
        // ends the loop and fails the assertion below instead of hanging the test.
        for (int k = 0; k < 40 && moonAgeOf(t.year, t.month, t.day) != age; k++) {
            // The clock does the calendar work: 86400 seconds on from a frozen day is the same
            // hour of the next day, with month and year ends carried.
            clockFreeze(t);
            clockAdvance(86400);
            t = clockNow();
        }
        ASSERT_EQ(moonAgeOf(t.year, t.month, t.day), age);
        // Needed when the very first day has the age already: the loop body has not run then, and
        // the clock would still stand at another date.
        clockFreeze(t);
    }
};

// The rows fit 14 minus the age before the full moon (13 gives 1) and 43 minus the age after it
// (17 gives 26, 29 gives 14). Ages 14, 15 and 16 all count as full.
TEST_F(Moon, DaysToTheNextFullMoonOrTheFullMoonLine) {
    cfg.fullmoonStatus = true;
    const std::string fullLine = "It's full moon right now! I'm losing my mind, I can feel it";
    struct Case {
        int age;
        std::string answer;
    } cases[] = {
        {0, "It's about 14 days to next full moon."},
        {13, "It's about 1 days to next full moon."},
        {14, fullLine},
        {15, fullLine},
        {16, fullLine},
        {17, "It's about 26 days to next full moon."},
        {29, "It's about 14 days to next full moon."},
    };
    for (const Case& c : cases) {
        dayOfAge(c.age);
        // Without this the answers of earlier rows would still be in the list, and the comparison
        // with one line would fail.
        sent.clear();
        from(3, "fullmoon");
        EXPECT_EQ(textsTo(3), Lines{c.answer}) << c.age;
        EXPECT_EQ(moonAge(), c.age);
    }
    EXPECT_TRUE(logHas(TimeStamp() + " Moonphase info sent to node 3"));
}

TEST_F(Moon, WithTheStatusOffTheMoonIsNeverFull) {
    clockFreeze(makeTime(1999, 12, 22, 23, 0, 0));  // age 15
    // With the status off moonAge() gives 0 although the date is of age 15, so the answer below is
    // the one for age 0, 14 days.
    cfg.fullmoonStatus = false;
    EXPECT_EQ(moonAge(), 0);
    useAnsi(true);
    local("fullmoon");
    EXPECT_EQ(textsTo(4), Lines{ansiPrefix + "It's about 14 days to next full moon."});
    EXPECT_TRUE(logHas(TimeStamp() + " Moonphase info sent to local "));
    // The literal is split because a hex escape takes in every hex digit that follows, and the A
    // of Ann is one.
    from(3, "\x01<\x01"
            "Ann Lee (Ann)");
    for (const std::string& t : textsTo(3))
        EXPECT_EQ(t.find("full moon"), std::string::npos) << t;
}

TEST_F(Moon, ACallerWhoLogsInOnAFullMoonNightIsToldSo) {
    clockFreeze(makeTime(1999, 12, 22, 23, 0, 0));
    cfg.fullmoonStatus = true;
    from(3, "\x01<\x01"
            "Ann Lee (Ann)");
    Lines got = textsTo(3);
    // back() on an empty list is undefined, so the test has to stop here when nothing was sent.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "You're lucky, it's full moon tonight!");
    // The same login on a night that is not full must bring no greeting, which shows that the date
    // decides and not the setting alone.
    clockFreeze(makeTime(2000, 1, 1, 12, 0, 0));  // age 6
    sent.clear();
    from(3, "\x01<\x01"
            "Ann Lee (Ann)");
    for (const std::string& t : textsTo(3))
        EXPECT_EQ(t.find("full moon"), std::string::npos) << t;
}


TEST(MoonNight, StrikesOnOneNumberOnly) {
    EXPECT_TRUE(moonNightStrikes(751003));
    EXPECT_FALSE(moonNightStrikes(751002));
    EXPECT_FALSE(moonNightStrikes(0));
}

// The delay stands for the polls until the first strike: whole polls, at least one,
// and on average as many as the odds of one poll.
TEST(MoonNight, DelayIsWholePollsAtTheOddsOfOnePoll) {
    // Waiting times for a rare event spread about as widely as their mean, so the average of 4000
    // draws strays by about 1.6 percent (1 / sqrt(4000)). The 8 percent allowed below is some five
    // times that, which keeps chance failures very rare.
    constexpr int draws = 4000;
    double sum = 0;
    for (int i = 0; i < draws; i++) {
        const int64_t ms = moonNightDelayMs(30);
        ASSERT_GE(ms, 30);
        ASSERT_EQ(ms % 30, 0);
        // Dividing by the poll length turns the delay back into a number of polls, the unit in
        // which the expected mean is given.
        sum += static_cast<double>(ms) / 30;
    }
    EXPECT_NEAR(sum / draws, 999999.0, 999999.0 * 0.08);
    EXPECT_EQ(moonNightDelayMs(2000) % 2000, 0);
}

// Gives each test a fresh screen of 80 by 25 cells and works on row 3 of it, with columns counted
// from 1.
class MoonScreen : public testing::Test {
protected:
    void SetUp() override { screenInit(80, 25); }
    static void put(int col, uint8_t ch, uint8_t attr = 0x07) {
        screenSetCell(col, 3, ScreenCell{ch, attr});
    }
    static ScreenCell at(int col) { return screenCell(col, 3); }
};

TEST_F(MoonScreen, RippleMovesEveryCharacterButTheBlank) {
    // The cells cover a plain letter, the blank, and both ends of the byte range, where a step has
    // to wrap.
    put(1, 'A'), put(2, ' '), put(3, 254), put(4, 255), put(5, 1), put(6, 0);
    moonRippleStep(+1);
    EXPECT_EQ(at(1).ch, 'B');
    EXPECT_EQ(at(2).ch, ' ');
    EXPECT_EQ(at(3).ch, 0);  // 255 is passed over
    EXPECT_EQ(at(4).ch, 0);
    EXPECT_EQ(at(5).ch, 2);
    EXPECT_EQ(at(6).ch, 1);
    EXPECT_EQ(screenCell(80, 25).ch, ' ');
    // At the ends a step back does not undo a step forward: column 3 goes 254, 0, 255 and column 6
    // goes 0, 1, 255.
    moonRippleStep(-1);
    EXPECT_EQ(at(1).ch, 'A');
    EXPECT_EQ(at(3).ch, 255);  // 0 is passed over going back
    EXPECT_EQ(at(5).ch, 1);
    EXPECT_EQ(at(6).ch, 255);
}

TEST_F(MoonScreen, ColourStepTakesBothColoursOneDown) {
    // Each half of the attribute steps by itself and wraps within its four bits: 0x1E becomes
    // 0x0D, and 0x07 becomes 0xF6 because background 0 goes round to 15. Unlike the ripple, this
    // step changes the blank cell too.
    put(1, 'x', 0x1E), put(2, ' ', 0x07);
    moonColourStep(+1);
    EXPECT_EQ(at(1).attr, 0x0D);
    EXPECT_EQ(at(2).attr, 0xF6);
    moonColourStep(-1);
    EXPECT_EQ(at(1).attr, 0x1E);
    EXPECT_EQ(at(2).attr, 0x07);
}

TEST_F(MoonScreen, BothEffectsLeaveAnOrdinaryScreenAsItWas) {
    // The characters stay between 65 and 104, away from 0 and 255, where stepping forward and back
    // would not restore them. Every third column is blank.
    for (int r = 1; r <= 25; r++)
        for (int c = 1; c <= 80; c++)
            screenSetCell(c, r,
                          ScreenCell{static_cast<uint8_t>(c % 3 ? 'A' + (r + c) % 40 : ' '),
                                     static_cast<uint8_t>((r * 16 + c) & 0x7F)});
    std::vector<std::string> rows, attrs;
    for (int r = 1; r <= 25; r++)
        rows.push_back(screenRowText(r)), attrs.push_back(screenRowAttrs(r));
    // The screen is not refilled between the effects, so the second one starts from what the first
    // left, and both are held to the same copy.
    for (bool ripple : {true, false}) {
        moonNightEffect(ripple, 0);
        for (int r = 1; r <= 25; r++) {
            EXPECT_EQ(screenRowText(r), rows[static_cast<size_t>(r - 1)]) << ripple << " row " << r;
            EXPECT_EQ(screenRowAttrs(r), attrs[static_cast<size_t>(r - 1)])
                << ripple << " row " << r;
        }
    }
}

}  // namespace
