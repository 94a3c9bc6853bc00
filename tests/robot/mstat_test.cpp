/*
 * Runs the mstat command against small data files and compares the lines sent and the log with
 * what those files should give. Each test writes the area configuration, the message headers and,
 * where it matters, the users' area selections into the board's directory, and then gives the
 * command locally or from a node. The frozen clock decides which messages count as today's and
 * yesterday's and how far back the headers are read, so clock and files must be set before the
 * command. The fixture supplies the users, writers for the files and the expected layout of a row.
 */
#include "robot/mstat.h"

#include "bbbs/areas.h"
#include "bbbs/user.h"
#include "common/texts.h"
#include "robot/reportboard.h"

namespace {

using Lines = std::vector<std::string>;

// The days chosen cover a leap February (2000), an ordinary one (1999), months of 30 and 31 days
// before the first, the turn of the year, and a plain day in mid-month.
TEST(DayBefore, FollowsTheCalendar) {
    struct Case {
        CalendarDate day, before;
    } cases[] = {
        {{2000, 3, 1}, {2000, 2, 29}},   {{1999, 3, 1}, {1999, 2, 28}},
        {{2024, 11, 1}, {2024, 10, 31}}, {{2000, 1, 1}, {1999, 12, 31}},
        {{2024, 6, 15}, {2024, 6, 14}},  {{2024, 5, 1}, {2024, 4, 30}},
    };
    for (const Case& c : cases) {
        CalendarDate got = dayBefore(c.day);
        EXPECT_TRUE(got == c.before) << c.day.year << "-" << c.day.month << "-" << c.day.day;
    }
}

// One message header as the tests need it. The total of the last header read, going back from the
// newest, becomes the first figure of the area's row.
struct Msg {
    CalendarDate date;
    int32_t total = 0;
};

class Mstat : public ReportBoard {
protected:
    void SetUp() override {
        ReportBoard::SetUp();
        std::string users;
        // The order matters: a user's number is the place of the record, counted from 0, so ANN
        // LEE is user 2 and her selections start at record 2 * areas.
        for (const char* name : {"SYSOP", "BOB", "ANN LEE"}) {
            UserRecord r;
            r.name = name;
            users += recordBytes(r, encodeUserRecord);
        }
        writeBytes(dir / "bbbsuser.dat", users);
    }

    // An empty selection file is written only when there is none, so one that a test has planted
    // before this call is kept.
    void areas(const std::vector<std::string>& names) {
        writeBytes(dir / "areacfg4.dat", encodeAreaConfig(names));
        if (!fileExists(dir / "areausr4.dat"))
            writeBytes(dir / "areausr4.dat", "");
    }
    // Record 0 first (never looked at), then the messages oldest first.
    void messages(int area, const std::vector<Msg>& list) {
        // The 999 is there to be noticed: if record 0 were read as a message, its total would turn
        // up in the report.
        std::string bytes = recordBytes({999, packDate(2000, 1, 1)}, encodeMessageHeader);
        for (const Msg& m : list)
            bytes +=
                recordBytes({m.total, packDate(m.date.year, m.date.month, m.date.day) | 0x5A3Cu},
                            encodeMessageHeader);  // a time of day too
        writeBytes(dir / messageFileName(area), bytes);
    }
    // The format pads a name to 21 characters but does not cut it, so tests with longer names must
    // pass them cut already, as in "An area with a very l".
    std::string row(const std::string& name, int total, int today, int yesterday) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%-21s %-8d%-9d%d", name.c_str(), total, today, yesterday);
        return buf;
    }
};

TEST_F(Mstat, TheConsoleCountsTodayAndYesterdayBackToTheStopDate) {
    clockFreeze(makeTime(2000, 1, 1, 10, 30));
    areas({"Local chat", "An area with a very long name", "Empty"});
    // Read from the end, 46, 45 and 44 are today's and 43 and 42 yesterday's. Message 41 of 24
    // December counts for neither, and 40 of 20 December lies before the stop date and ends the
    // reading, so the row is 40, 3, 2.
    messages(0, {{{2000, 1, 1}, 7},  // out of order: behind the stop, never reached
                 {{1999, 12, 20}, 40},
                 {{1999, 12, 24}, 41},
                 {{1999, 12, 31}, 42},
                 {{1999, 12, 31}, 43},
                 {{2000, 1, 1}, 44},
                 {{2000, 1, 1}, 45},
                 {{2000, 1, 1}, 46}});
    messages(1, {{{1999, 12, 31}, 5}});
    messages(2, {});  // record 0 alone
    local("mstat");
    // The last line holds the number of areas and the sums of the columns: 40 + 5 + 0, 3 + 0 + 0
    // and 2 + 1 + 0.
    EXPECT_EQ(textsTo(4), (Lines{
                              textGet(2200),
                              textGet(2201),
                              textGet(2202),
                              row("Local chat", 40, 3, 2),
                              row("An area with a very l", 5, 0, 1),
                              row("Empty", 0, 0, 0),
                              textGet(2202),
                              "3                     45      3        3",
                          }));
    EXPECT_TRUE(logHas(TimeStamp() + " Messagearea statistics sent to local"));
}

TEST_F(Mstat, YesterdayAcrossTheLeapDayAndMonthEnds) {
    areas({"A"});
    // With the clock at 1 March, yesterday is 29 February. The row's first figure is 2 because the
    // message of 21 February is the last one read.
    messages(0, {{{2000, 2, 20}, 1},
                 {{2000, 2, 21}, 2},
                 {{2000, 2, 28}, 3},
                 {{2000, 2, 29}, 4},
                 {{2000, 3, 1}, 5}});
    clockFreeze(makeTime(2000, 3, 1, 9, 0));
    local("mstat");
    // The stop date is 22 February: the record of 21 February is the last one read.
    EXPECT_EQ(textsTo(4)[3], row("A", 2, 1, 1));
    // The index 3 below means the first row after three heading lines, which holds only if the
    // earlier report is gone from the list.
    sent.clear();
    messages(0, {{{2024, 10, 31}, 1}, {{2024, 11, 1}, 2}});
    clockFreeze(makeTime(2024, 11, 1, 9, 0));
    local("mstat");
    EXPECT_EQ(textsTo(4)[3], row("A", 1, 1, 1));
}

TEST_F(Mstat, ACallerSeesOnlyTheAreasOfHisSelection) {
    clockFreeze(makeTime(2000, 1, 1, 10, 30));
    areas({"Zero", "One", "Two", "Three"});
    for (int i = 0; i < 4; i++)
        messages(i, {{{2000, 1, 1}, 10 + i}});
    // Ann is user 2: her records are 8..11 of a four-area file; the file ends after 8.
    std::string bytes;
    // A selection's place is user * 4 + area. Record 6 is area 2 of user 1 and would bring in
    // "Two" if the wrong user were taken. Areas 1 to 3 of user 2 lie past the end of the file and
    // count as not selected.
    for (int k = 0; k < 9; k++)
        bytes += recordBytes(k == 8 || k == 6 ? 0x02 : 0x00, encodeUserAreaRecord);
    writeBytes(dir / "areausr4.dat", bytes);
    from(3, "mstat");
    // Record 8 is area 0 of user 2; record 6 belongs to user 1.
    EXPECT_EQ(textsTo(3), (Lines{textGet(2200), textGet(2201), textGet(2202), row("Zero", 10, 1, 0),
                                 textGet(2202), "1                     10      1        0"}));
    EXPECT_TRUE(logHas(TimeStamp() + " Messagearea statistics sent to node 3"));
}

TEST_F(Mstat, ACallerWhoIsNoUserGetsTheErrorAlone) {
    areas({"Zero"});
    messages(0, {});
    from(2, "mstat");  // Bob on node 2 has the name BOB: a user
    EXPECT_FALSE(textsTo(2).empty());
    // Zed Unknown has no record in bbbsuser.dat, so there is no user number from which to find his
    // selections. The error comes before any heading line.
    writeNodes({{2, "Bob", "Bob"}, {3, "Zed", "Zed Unknown"}});
    from(3, "mstat");
    EXPECT_EQ(textsTo(3), Lines{"Error occured while reading a file. Command aborted."});
    for (const std::string& l : logLines())
        EXPECT_EQ(l.find("Messagearea statistics sent to node 3"), std::string::npos) << l;
}

TEST_F(Mstat, AreasGoOutInBatchesOf101AndAFailedOpenDropsTheBatchInHand) {
    clockFreeze(makeTime(2000, 1, 1, 10, 30));
    std::vector<std::string> names;
    // 150 areas make one full batch, areas 0 to 100, and a second one of 49.
    for (int i = 0; i < 150; i++) {
        names.push_back("Area " + IntToText(i));
        messages(i, {});
    }
    areas(names);
    local("mstat");
    Lines got = textsTo(4);
    // Three heading lines, a row for each area, then the closing rule and the sums.
    ASSERT_EQ(got.size(), 3u + 150u + 2u);
    EXPECT_EQ(got[3 + 149], row("Area 149", 0, 0, 0));
    EXPECT_EQ(got.back(), "150                   0       0        0");
    // Area 120 lost: the first 101 lines went out, the 19 after them never do.
    sent.clear();
    // Area 120 falls in the second batch, so the rows of areas 101 to 119 are ready but not yet
    // sent when its file fails to open.
    std::remove((dir / messageFileName(120)).c_str());
    local("mstat");
    got = textsTo(4);
    ASSERT_EQ(got.size(), 3u + 101u + 1u);
    EXPECT_EQ(got[3 + 100], row("Area 100", 0, 0, 0));
    // The file name is the area number as eight hex digits: 120 is 78.
    std::string missing = dir / "00000078.dat";
    EXPECT_EQ(got.back(), "Can't open \"" + missing + "\" for \"rb\".\r\n");
    EXPECT_TRUE(logHas(TimeStamp() + " Can't open \"" + missing + "\" for \"rb\"."));
}

TEST_F(Mstat, AHeadThatCountsMoreAreasThanTheFileHoldsEndsWithTheLastRecord) {
    clockFreeze(makeTime(2000, 1, 1, 10, 30));
    std::string config = encodeAreaConfig({"Zero", "One"});
    // The count is stored with its low byte first, so changing one byte turns 2 into 5.
    config[0] = 5;  // five areas said, two there
    writeBytes(dir / "areacfg4.dat", config);
    writeBytes(dir / "areausr4.dat", "");
    messages(0, {});
    messages(1, {});
    local("mstat");
    Lines got = textsTo(4);
    ASSERT_EQ(got.size(), 3u + 2u + 2u);
    // The closing line counts the two areas that were read, not the five that the head claims.
    EXPECT_EQ(got.back(), "2                     0       0        0");
}

// The head lays out the selection file (user * count + area) even when it counts
// far more areas than the configuration holds; only the areas there are looked at.
TEST_F(Mstat, AHeadThatCountsBillionsOfAreasEndsAtOnceForACaller) {
    clockFreeze(makeTime(2000, 1, 1, 10, 30));
    std::string config = encodeAreaConfig({"Zero", "One"});
    const int32_t count = 0x7FFFFFFF;
    // These four bytes are 0x7FFFFFFF with the low byte first, the largest count a signed 32-bit
    // field can hold.
    config.replace(0, 4, std::string("\xff\xff\xff\x7f", 4));
    writeBytes(dir / "areacfg4.dat", config);
    messages(0, {{{2000, 1, 1}, 7}});
    messages(1, {{{2000, 1, 1}, 8}});
    // Ann is user 2: her selection of area 1 is record 2 * count + 1 of a sparse file.
    FileHandle f;
    ASSERT_EQ(fileCreate(dir / "areausr4.dat", f), FileError::None);
    // The record number is 2 * 2147483647 + 1 = 4294967295, too large for 32-bit signed
    // arithmetic, hence the int64_t. The hole left by the seek reads as zeros, so area 0 is not
    // selected and only "One" is reported.
    ASSERT_TRUE(f.seek((2 * int64_t(count) + 1) * int64_t(userAreaRecordSize)));
    const std::string flags = recordBytes(areaSelectedBit, encodeUserAreaRecord);
    ASSERT_TRUE(f.writeAll(flags.data(), flags.size()));
    f.close();
    const uint32_t start = clockMillis();
    from(3, "mstat");
    EXPECT_LT(clockMillis() - start, 2000u);
    EXPECT_EQ(textsTo(3), (Lines{textGet(2200), textGet(2201), textGet(2202), row("One", 8, 1, 0),
                                 textGet(2202), "1                     8       1        0"}));
}

TEST_F(Mstat, AMissingAreaConfigurationIsReportedToLogAndCaller) {
    // No test data for the areas has been written here, so the very first open fails and the
    // caller gets that message without any headings.
    from(3, "mstat");
    std::string path = dir / "areacfg4.dat";
    EXPECT_EQ(textsTo(3), Lines{"Can't open \"" + path + "\" for \"rb\".\r\n"});
    EXPECT_TRUE(logHas(TimeStamp() + " Can't open \"" + path + "\" for \"rb\"."));
}

TEST_F(Mstat, AnsiModeOpensTheFrameWithTheTitleBar) {
    clockFreeze(makeTime(2000, 1, 1, 10, 30));
    areas({"Zero"});
    messages(0, {{{2000, 1, 1}, 3}});
    useAnsi(true);
    local("mstat");
    Lines got = textsTo(4);
    // Four lines of title, three of headings, one row, then the closing rule and the sums.
    ASSERT_EQ(got.size(), 4u + 3u + 1u + 2u);
    EXPECT_EQ(got[0], ansiPrefix + "Kestrix information follows:");
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2], textGet(2299));
    EXPECT_EQ(got[3], "");
    EXPECT_EQ(got[4], textGet(2300));
    // The escape sequences take no room on the screen, so the padding counts only the visible
    // characters.
    EXPECT_EQ(got[7], "\x1b[0;1m  Zero                  \x1b[0m3       \x1b[1m1        \x1b[0m0");
    EXPECT_EQ(got.back(), "\x1b[0m  1                     3       \x1b[1m1        \x1b[0m0");
}

}  // namespace
