/*
 * Checks the age and the star sign worked out from a birth date, and the two bar charts the robot
 * draws from the user file. The chart tests write their own user file with users(), send the
 * command with from() or local(), and compare the lines that textsTo() returns, picking chart rows
 * by their index. Ages depend on the current day, so the tests that expect certain ages freeze the
 * clock first; signs need only the date itself.
 */
#include "robot/agehoro.h"

#include "bbbs/user.h"
#include "common/texts.h"
#include "robot/chartmarks.h"
#include "robot/reportboard.h"

namespace {

using Lines = std::vector<std::string>;

TEST(BirthDate, AgeTurnsOnTheBirthday) {
    {
        // One day before the birthday: 1998 - 1975 is 23, less one is 22. Dots mean day first,
        // slashes mean month first.
        FrozenClock c(makeTime(1998, 12, 23));
        EXPECT_EQ(birthAge("24.12.75"), 22);
        EXPECT_EQ(birthAge("12/24/75"), 22);
    }
    {
        FrozenClock c(makeTime(1998, 12, 24));
        EXPECT_EQ(birthAge("24.12.75"), 23);
        EXPECT_EQ(birthAge("unknown"), -1);
    }
}

TEST(BirthDate, SignsAtTheirEdges) {
    // Signs are numbered from 0, which starts on 21 March, to 11, which ends on 20 March. Sign 9
    // runs over the new year, from 21 December to 19 January, so its dates are tried on both sides
    // of it.
    struct Case {
        const char* text;
        int sign;
    } cases[] = {
        {"20.3.75", 11},  {"21.3.75", 0},  {"29.2.80", 11}, {"20.4.75", 0},  {"21.4.75", 1},
        {"21.8.75", 4},   {"22.8.75", 5},  {"22.9.75", 5},  {"23.9.75", 6},  {"20.12.75", 8},
        {"21.12.75", 9},  {"31.12.75", 9}, {"1.1.75", 9},   {"19.1.75", 9},  {"20.1.75", 10},
        {"18.2.75", 10},  {"19.2.75", 11}, {"24.12.75", 9}, {"12/24/75", 9}, {"bad", -1},
        {"40.12.75", -1},  // day 374 of no year
    };
    for (const auto& c : cases)
        EXPECT_EQ(birthSign(c.text), c.sign) << c.text;
}

class Charts : public ReportBoard {
protected:
    // Records go into the file in the order of the list, which matters when a name occurs twice.
    // Only the name and the birth date are set.
    void users(const std::vector<std::pair<std::string, std::string>>& list) {
        std::string bytes;
        for (const auto& [name, born] : list) {
            UserRecord r;
            r.name = name;
            r.birthDate = born;
            bytes += recordBytes(r, encodeUserRecord);
        }
        writeBytes(dir / "bbbsuser.dat", bytes);
    }
};

TEST_F(Charts, AgeBarsWithTheYoungAndOldBucketsAndTicks) {
    // On this day A turns 23 while B, born one day later, is still 22.
    clockFreeze(makeTime(1998, 12, 24, 10, 30));
    users({{"A", "24.12.75"},
           {"B", "25.12.75"},
           {"C", "1.1.90"},
           {"D", "1.1.1950"},
           {"E", "3.3.70"},
           {"F", "no idea"}});
    from(3, "age");
    Lines got = textsTo(3);
    // Three heading lines, a tick row, 20 age rows, a second tick row and two closing lines make
    // 27.
    ASSERT_EQ(got.size(), 27u);
    // The ages add up to 160, and 160 / 5 is 32. F has no readable date and is left out of both
    // the sum and the count.
    EXPECT_EQ(got[0], "Kestrix Agebar, 5 users (average age is 32.00 years)");
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2], textGet(1600));
    const std::string tickRow =
        " age 0      0      0      0      1      1      1      1   age \xBA";
    EXPECT_EQ(got[3], tickRow);
    // Ages 8, 22, 23, 79 and 28: one each in -9, 22 and 23, two in 28+.
    EXPECT_EQ(got[4], " -9  " + vbar + repeat(repeat(full, 6) + vbar, 4) +
                          repeat("      " + vbar, 3) + "    -9 \xBA");
    // An age nobody has still gets its row, with the grid lines but no bar.
    std::string blank = repeat("      " + vbar, 7) + "   ";
    EXPECT_EQ(got[5], " 10  " + vbar + blank + " 10 \xBA");
    EXPECT_EQ(got[23],
              " 28+ " + vbar + repeat(repeat(full, 6) + vbar, 7) + full + full + " " + "28+ \xBA");
    // Row 4 is the -9 bucket and row 5 is age 10, so age n stands at 4 + n - 9: age 22 is row 17.
    EXPECT_EQ(got[4 + 13], " 22  " + vbar + repeat(repeat(full, 6) + vbar, 4) +
                               repeat("      " + vbar, 3) + "    22 \xBA");
    EXPECT_EQ(got[24], tickRow);
    EXPECT_EQ(got[25], textGet(1603));
    EXPECT_EQ(got[26], "");
    EXPECT_TRUE(logHas(TimeStamp() + " Agebar sent to node 3"));
}

TEST_F(Charts, NoReadableDateGivesZeroUsersAndBlankBars) {
    // Neither date can be read, so there is nobody to divide by, and the averages must come out as
    // zeros.
    users({{"A", ""}, {"B", "13.13.13"}});
    useAnsi(true);
    local("age");
    Lines got = textsTo(4);
    ASSERT_EQ(got.size(), 27u);
    EXPECT_EQ(got[0], ansiPrefix + "Kestrix Agebar, 0 users (average age is 0.00 years)");
    // Rows 4 to 23 are the age rows; the horoscope below has twelve, 4 to 15, one for each sign.
    for (size_t k = 4; k < 24; k++)
        EXPECT_EQ(got[k].find(full), std::string::npos) << k;
    EXPECT_TRUE(logHas(TimeStamp() + " Agebar sent to local"));
    // Drops the age chart's lines, so that only the horoscope is looked at from here.
    sent.clear();
    from(3, "horo");
    got = textsTo(3);
    ASSERT_EQ(got.size(), 19u);
    EXPECT_EQ(got[0], ansiPrefix + "Kestrix Horoskooppi, 0 users (average birthday is 00.00)");
    for (size_t k = 4; k < 16; k++)
        EXPECT_EQ(got[k].find(full), std::string::npos) << k;
}

TEST_F(Charts, HoroscopeWithAverageBirthdayAndTheCallersSign) {
    users({{"ANN LEE", "21.3.75"},
           {"BOB", "20.3.75"},
           {"CAT", "29.2.80"},
           {"DAN", "25.12.70"},
           {"EVE", "none"}});
    from(3, "horo");
    Lines got = textsTo(3);
    ASSERT_EQ(got.size(), 19u);
    // Days 80 + 79 + 60 + 359 over 4 users: 144.5, rounded up to 145, is 25 May.
    EXPECT_EQ(got[0], "Kestrix Horoskooppi, 4 users (average birthday is 25.05)");
    EXPECT_EQ(got[2], textGet(1400));
    const std::string tickRow =
        "             \xB3    0      0      0      0      1      1      1    \xBA";
    EXPECT_EQ(got[3], tickRow);
    // Sign n stands at row 4 + n: Oinas is 0, and Kalat, sign 11, is row 15. Only ANN LEE falls in
    // Oinas; BOB and CAT share Kalat, the longest bar.
    EXPECT_EQ(got[4], "Oinas        " + vbar + "  1 \xC3" + repeat(repeat(full, 6) + vbar, 3) +
                          half + "     " + vbar + repeat("      " + vbar, 2) + "    \xBA");
    EXPECT_EQ(got[5],
              "H\x84rk\x84        " + vbar + "  0 \xC3" + repeat("      " + vbar, 6) + "    \xBA");
    EXPECT_EQ(got[15], "Kalat        " + vbar + "  2 \xC3" + repeat(repeat(full, 6) + vbar, 6) +
                           full + "   \xBA");
    EXPECT_EQ(got[16], tickRow);
    EXPECT_EQ(got[17], textGet(1403));
    EXPECT_TRUE(logHas(TimeStamp() + " Horoskooppi-info sent to node 3"));
}

TEST_F(Charts, AnsiHoroscopeMarksTheCallersOwnSign) {
    // The two ANN LEE records fall under different signs, Kalat for 20.3. and Kauris for 25.12.,
    // so the marked row tells which record was used.
    users({{"BOB", "21.3.75"}, {"ANN LEE", "20.3.75"}, {"ANN LEE", "25.12.70"}});
    useAnsi(true);
    from(3, "horo");
    Lines got = textsTo(3);
    ASSERT_EQ(got.size(), 19u);
    // The last record of the caller's name wins: Kauris.
    auto head = [](const std::string& s, const std::string& of) { return s.substr(0, of.size()); };
    // Other signs have their name in plain bold; the caller's own adds colour 33, yellow. The
    // codes after the name are the same for both.
    const std::string oinas = "\x1b[0m\x1b[1mOinas       \x1b[34;47m";
    const std::string kauris = "\x1b[0m\x1b[1;33mKauris      \x1b[34;47m";
    const std::string kalat = "\x1b[0m\x1b[1mKalat       \x1b[34;47m";
    EXPECT_EQ(head(got[4], oinas), oinas);
    EXPECT_EQ(head(got[13], kauris), kauris);
    EXPECT_EQ(head(got[15], kalat), kalat);
}

TEST_F(Charts, HoroscopeAnswersNothingWithoutACallerOnTheNode) {
    users({{"BOB", "21.3.75"}});
    from(1, "horo");  // node 1 has nobody on line
    EXPECT_TRUE(textsTo(1).empty());
    // The log must not tell of a chart that was never sent.
    for (const std::string& l : logLines())
        EXPECT_EQ(l.find("Horoskooppi"), std::string::npos) << l;
}

}  // namespace
