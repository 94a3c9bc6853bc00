/*
 * Drives the user reports end to end: a test writes bbbsuser.dat, issues me, ustat or user through
 * from() for a caller or local() for the console, then compares the sent texts, the log or the
 * screen. The reports read that file, so writeUsers() comes first unless a missing or refused file
 * is the point. Limits, ratio tables and texts come from the shared bbbs and cfg, set before the
 * command runs. The two ratio helpers are tested directly, with no file. The tests at the end
 * cover a user file that is missing, read-only or refused.
 */
#include "robot/userreports.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "bbbs/user.h"
#include "common/programexit.h"
#include "robot/fatalstop.h"
#include "robot/reportboard.h"
#include "robot/userfile.h"
#include "support/services.h"

namespace {

// Fields other than the name keep UserRecord's defaults, so a test sets just what its expected
// lines depend on.
UserRecord user(const std::string& name) {
    UserRecord r;
    r.name = name;
    return r;
}

class UserReports : public ReportBoard {
protected:
    // The position in the vector becomes the user number that the reports print, counted from 0:
    // in {sysop, ann, bob} ANN LEE is #1. The records lie back to back, with nothing before or
    // between them.
    void writeUsers(const std::vector<UserRecord>& users) {
        std::string bytes;
        for (const UserRecord& u : users)
            bytes += recordBytes(u, encodeUserRecord);
        writeBytes(dir / "bbbsuser.dat", bytes);
    }
};

}  // namespace

// The caller on node 3 is looked up by name. The average is (60 + 90) / 2 = 75, the per call
// figures divide by the 8 calls (20 / 8 = 2.50, 3 / 8 = 0.375, shown as 0.38), and the ratios
// divide the larger count by the smaller: 10:3 gives 3:1, 300:1000 gives 1:3.
TEST_F(UserReports, MeShowsTheCallersCountersPerCallAndRatios) {
    UserRecord ann = user("ANN LEE");
    ann.timeLimit = 60;
    ann.timesOn = 8;
    ann.msgLeft = 20;
    ann.filesUp = 10, ann.filesDown = 3;
    ann.kbUp = 300, ann.kbDown = 1000;
    ann.limit = 2;
    UserRecord sysop = user("SYSOP");
    sysop.timeLimit = 0;  // unlimited users take no part in the average
    UserRecord bob = user("BOB");
    bob.timeLimit = 90;
    writeUsers({sysop, ann, bob});
    // Index 2 is ann.limit: the caller's limit picks the entry that the closing lines quote as 1:5
    // and 1:7.
    bbbs.bbbsFileRatio[2] = 5, bbbs.bbbsByteRatio[2] = 7;
    // The counts must be above 2, or the level would lie beyond the tables and both ratios would
    // read 1:0.
    bbbs.fileRatioCount = bbbs.byteRatioCount = 3;
    // The text holds a backslash and an e, two characters; the report has to send them as one
    // escape byte.
    cfg.ratioText[3] = "\\e[1mMind it!";

    from(3, "me");
    std::vector<std::string> expect = {
        "Your personal statistics:",
        " ANN LEE / #1",
        " Timelimit : 60, average is 75.00 minutes",
        " Times on  : 8",
        " Msg write :       20 (       2.50 per call   )",
        " Files up  :       10 (       1.25 per call   )",
        "                300kb (      37.50kb per call )",
        " Files down:        3 (       0.38 per call   )",
        "               1000kb (     125.00kb per call )",
        " Your up:down fileratio is 3:1",
        " Your up:down byteratio is 1:3",
        "",
        "This system requires 1:5 fileratio and",
        "1:7 byteratio to allow you to download files.",
        "\x1b[1mMind it!",
    };
    EXPECT_EQ(textsTo(3), expect);
    EXPECT_TRUE(logHas("10:30 Personal statistics sent to node 3"));
}

TEST_F(UserReports, MeTakesTheLastRecordOfTheNameAndNeverDividesByZero) {
    UserRecord first = user("ANN LEE");
    first.timesOn = 99;
    UserRecord last = user("ANN LEE");  // times on 0, limit 0
    last.msgLeft = 4;
    writeUsers({user("SYSOP"), first, last});
    // Without ratio texts the report ends after the byte ratio, which leaves 11 of the 15 lines
    // seen in the test above.
    cfg.ratioText = {};
    from(3, "me");
    auto got = textsTo(3);
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[1], " ANN LEE / #2");
    EXPECT_EQ(got[2], " Timelimit : unlimited, average is 0.00 minutes");
    EXPECT_EQ(got[4], " Msg write :        4 (       0.00 per call   )");
    EXPECT_EQ(got[9], " Your up:down fileratio is 1:1");
}

// The caller and the log get different wordings of the same failure, so both are checked.
TEST_F(UserReports, MeForSomeoneNotInTheFileSaysSoAndLogsIt) {
    writeUsers({user("SYSOP"), user("BOB")});
    from(3, "me");
    EXPECT_EQ(textsTo(3), std::vector<std::string>{"Wow! You cannot be found in userrec."});
    EXPECT_TRUE(logHas("10:30 User cannot be found in userrec!"));
    // A node without a caller gets nothing at all.
    from(1, "me");
    EXPECT_TRUE(textsTo(1).empty());
}

// ANN LEE is the only record and therefore #0. This report keeps the name in the capitals of the
// file even in ANSI mode, unlike ustat below.
TEST_F(UserReports, MeInAnsiModeIsFramed) {
    UserRecord ann = user("ANN LEE");
    ann.timesOn = 1;
    writeUsers({ann});
    useAnsi(true);
    cfg.ratioText = {};
    from(3, "me");
    auto got = textsTo(3);
    ASSERT_EQ(got.size(), 14u);  // banner, blank, eleven lines, blank
    EXPECT_EQ(got[0], ansiPrefix + "Kestrix information follows:");
    // rfind() with position 0 can match only at the start, so this tests the beginning of the line
    // and leaves its tail open.
    EXPECT_EQ(got[2].rfind("\x1b[0m\x1b[1;44m Your personal statistics:    ", 0), 0u);
    EXPECT_EQ(got[3], "\x1b[0m\x1b[1m  ANN LEE \x1b[0m/ \x1b[1m#0");
    EXPECT_EQ(got.back(), "");
}

// A zero is raised to one before dividing, so 0:4 gives 1:4 and 0:0 gives 1:1. The halves are 5:2
// and 2:5: 2.5 becomes 3 on whichever side is larger.
TEST(UserRatios, RoundHalvesAwayFromZeroAndCountZerosAsOne) {
    struct Case {
        int32_t up, down;
        const char* ratio;
    } cases[] = {
        {10, 3, "3:1"}, {3, 10, "1:3"}, {0, 0, "1:1"}, {5, 2, "3:1"},
        {2, 5, "1:3"},  {7, 7, "1:1"},  {0, 4, "1:4"}, {9, 0, "9:1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ratioText(c.up, c.down), c.ratio) << c.up << ":" << c.down;
}

TEST(UserRatios, RatioTextsTakeTheLevelsTableAndOneToZeroBeyondIt) {
    // There is no fixture here to set up the global bbbs, so the test clears it before use and
    // again at its end, to keep its tables out of later tests.
    bbbs = BbbsValues{};
    bbbs.bbbsFileRatio[0] = 5;
    bbbs.bbbsByteRatio[0] = 12;
    // A count of 1 makes level 0 the only one inside the tables; levels 1 and 5000 below are both
    // beyond them.
    bbbs.fileRatioCount = bbbs.byteRatioCount = 1;
    EXPECT_EQ(fillRatioText("This system requires @file fileratio and", 0),
              "This system requires 1:5 fileratio and");
    // Each occurrence of a placeholder is replaced, not just the first.
    EXPECT_EQ(fillRatioText("@file/@byte @file", 0), "1:5/1:12 1:5");
    EXPECT_EQ(fillRatioText("@file @byte", 1), "1:0 1:0");
    EXPECT_EQ(fillRatioText("@file", 5000), "1:0");
    bbbs = BbbsValues{};
}

// A later user must have strictly more to take the lead: both have 40 messages and ANN LEE stays.
// She also leads the downloaded bytes with 0 against 0, so the first user counted is named even
// without a count.
TEST_F(UserReports, UstatLeavesTheSysopOutAndKeepsTheEarlierOfEqualUsers) {
    UserRecord sysop = user("SYSOP");
    // These values would win all five lines if this record were counted.
    sysop.msgLeft = sysop.filesUp = sysop.filesDown = sysop.kbUp = sysop.kbDown = 1000000;
    UserRecord ann = user("ANN LEE");
    ann.msgLeft = 40, ann.filesUp = 2, ann.kbDown = 0;
    UserRecord bob = user("BOB O'HARA-SMITH");
    bob.msgLeft = 40, bob.filesUp = 3, bob.filesDown = 1, bob.kbUp = 77;
    writeUsers({sysop, ann, bob});
    from(3, "ustat");
    std::vector<std::string> expect = {
        "BBBS user statistics:",
        " SysOp is not included to these stats.",
        "  Most messages left by ANN LEE (40 messages).",
        "  Most files uploaded by BOB O'HARA-SMITH (3 files).",
        "  Most files downloaded by BOB O'HARA-SMITH (1 files).",
        "  Most bytes uploaded by BOB O'HARA-SMITH (77 kbytes).",
        "  Most bytes downloaded by ANN LEE (0 kbytes).",
    };
    EXPECT_EQ(textsTo(3), expect);
    EXPECT_TRUE(logHas("10:30 User statistics sent to node 3"));

    // Drops the first run's texts, so what is checked next comes from the console command alone.
    sent.clear();
    useAnsi(true);
    local("ustat");
    // Answers to a console command are addressed to the robot's own node.
    auto got = textsTo(cfg.robotNode);
    ASSERT_EQ(got.size(), 9u);
    // ANSI mode joins the two heading lines into one, so the first figure is already at index 3.
    EXPECT_EQ(got[2], "\x1b[0m\x1b[1;44m BBBS user statistics:                    "
                      "\x1b[0;44mSysOp is not included to these stats \x1b[0m");
    EXPECT_EQ(got[3],
              "\x1b[0m  Most messages left by \x1b[1mAnn Lee \x1b[0m(\x1b[1m40 \x1b[0mmessages).");
    // Names are recased for ANSI: a letter after a space or a hyphen stays a capital, one after an
    // apostrophe does not.
    EXPECT_EQ(
        got[4],
        "\x1b[0m  Most files uploaded by \x1b[1mBob O'hara-Smith \x1b[0m(\x1b[1m3 \x1b[0mfiles).");
    EXPECT_TRUE(logHas("10:30 User statistics sent to local"));
}

// With nobody to name, the lines are still sent, with both the name and the number left empty.
TEST_F(UserReports, UstatWithOnlyTheSysopNamesNobody) {
    writeUsers({user("SYSOP")});
    from(3, "ustat");
    auto got = textsTo(3);
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[2], "  Most messages left by  ( messages).");
}

// Compares the profile line by line, with its colours and column padding, so a change of one width
// shows up here.
TEST_F(UserReports, UserShowsTheWholeProfileOnTheLocalScreen) {
    UserRecord r = user("JEAN-LUC PICARD");
    r.address = "Main St. 12";
    r.postalCode = "00100 Helsinki";
    r.phone = "555-1234";
    r.birthDate = "24.12.75";
    r.terminalType = 1, r.protocol = 7, r.lines = 25, r.charset = 2, r.packer = 2;
    // Read mode 9 yields no text, so its value column is expected blank, but still padded to keep
    // the second column in place.
    r.editor = 1, r.language = 1, r.nodemsgFilter = 3, r.readMode = 9, r.grabFormat = 4;
    // A Yes in the profile does not simply mirror a set bit: four bits are set here, while six
    // switches read Yes.
    r.options = (1u << 3) | (1u << 5) | (1u << 7) | (1u << 12);
    // The two topmost bits hold the transfer rights, here 3 for "Up & Down", and the low part
    // holds the level 200. The shift needs the unsigned 3u, as the value does not fit a signed
    // 32-bit int.
    r.access = (3u << 30) | 200;
    r.status = 0, r.timeBank = 15, r.timeLimit = 90;
    // Days and months below ten are padded with a space and the year keeps two digits: " 1. 3.96"
    // and "24.12.01".
    r.firstOn = packDate(1996, 3, 1), r.lastOn = packDate(2001, 12, 24);
    r.timesOn = 812, r.msgLeft = 5, r.msgRead = 6, r.msgDumped = 7, r.resume = 8;
    r.filesUp = 10, r.kbUp = 2048, r.filesDown = 4, r.kbDown = 512, r.limit = 3;
    // Twelve fillers take the numbers 0 to 11, so the record added after them is user number 12.
    std::vector<UserRecord> users(12, user("SOMEONE"));
    users.push_back(r);
    writeUsers(users);

    // Typed in lower case on purpose: the name must match the record's capitals.
    local("user jean-luc picard");
    // c and g reset the attributes before setting cyan and green, while w only switches to white.
    // A second label in a row goes back to cyan without a reset.
    const std::string c = "\x1b[0m\x1b[36m", w = "\x1b[37m", g = "\x1b[0m\x1b[32m";
    std::vector<std::string> expect = {
        g + "Current user profile, user number 12",
        g + "------------------------------------",
        c + "User name:             " + w + "Jean-Luc Picard",
        c + "Street address:        " + w + "Main St. 12",
        c + "Postal code and state: " + w + "00100 Helsinki",
        c + "Telephone number:      " + w + "555-1234",
        c + "Date of birth:         " + w + "24.12.75",
        c + "Terminal type:         " + w + "ANSI             \x1b[36mDefault protocol:      " + w +
            "HYDRA",
        c + "Lines in screen:       " + w + "25               \x1b[36mReturn with enter-key: " + w +
            "No",
        c + "Character set:         " + w + "ISO              \x1b[36mPreferred packing:     " + w +
            "ZIP",
        c + "Message editor:        " + w + "Full screen      \x1b[36mFlash your own name:   " + w +
            "Yes",
        c + "Colors:                " + w + "No               \x1b[36mReview your own msgs:  " + w +
            "Yes",
        c + "Menu level:            " + w + "Expert           \x1b[36mConf. status at login: " + w +
            "Yes",
        c + "Language:              " + w + "Suomi            \x1b[36mNodemessage filter:    " + w +
            "3",
        c + "Message reading mode:  " + w + "                 \x1b[36mVT100 key emulation:   " + w +
            "Yes",
        c + "Grab format:           " + w + "QWK              \x1b[36mAutoquote:             " + w +
            "Yes",
        c + "Silent mode:           " + w + "Yes",
        c + "SysOp:     " + w + "200     \x1b[36mAccess:   " + w +
            "Up & Down  \x1b[36mStatus:      " + w + "Active    \x1b[36mTimebank: " + w + "15",
        c + "Timelimit: " + w + "90      \x1b[36mFirst on: " + w +
            " 1. 3.96   \x1b[36mLast on:     " + w + "24.12.01  \x1b[36mTimes on: " + w + "812",
        c + "Msg left:  " + w + "5       \x1b[36mMsg read: " + w +
            "6          \x1b[36mMsg dumped:  " + w + "7         \x1b[36mResume:   " + w + "8",
        c + "Upload: " + w + "10/2048kB             \x1b[36mDownload: " + w +
            "4/512kB                \x1b[36mLimit:    " + w + "3",
    };
    EXPECT_EQ(textsTo(cfg.robotNode), expect);
}

// Nothing is sent and nothing logged; the message appears on the screen alone.
TEST_F(UserReports, UserForAnUnknownNameSaysSoOnTheConsoleOnly) {
    writeUsers({user("SYSOP")});
    local("user nobody here");
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(screenHas({"User not found"}));
    EXPECT_FALSE(logHas("User not found"));
}

// This lookup ignores case and stops at the first match, 1, whereas the me report takes the last
// record of a name.
TEST_F(UserReports, FindUserIndexTakesTheFirstAndGivesUpOnAMissingFile) {
    writeUsers({user("SYSOP"), user("ANN LEE"), user("ANN LEE")});
    EXPECT_EQ(findUserIndex("ann lee"), 1);
    EXPECT_EQ(findUserIndex("Nobody"), -1);
    UserRecord r;
    EXPECT_TRUE(readUserRecord(2, r));
    EXPECT_EQ(r.name, "ANN LEE");
    // Three records have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(readUserRecord(3, r));
    unlink((dir / "bbbsuser.dat").c_str());
    // A missing file gives the same -1 as an unknown name; only the log line tells them apart.
    EXPECT_EQ(findUserIndex("ann lee"), -1);
    EXPECT_TRUE(logHas("10:30 Can't open \"" + dir.path() + "bbbsuser.dat\" for \"wb\"."));
}

// When no fatal stop ends the program, the failed open returns to the report, which must then send
// nothing rather than lines built from no data.
TEST_F(UserReports, WithoutAFatalStopAMissingFileAnswersNothing) {
    // The file name is appended directly, so the directory needs its closing slash.
    bbbs.bbbsStatDir = dir / "missing/";
    from(3, "ustat");
    from(3, "me");
    EXPECT_TRUE(textsTo(3).empty());
    EXPECT_TRUE(logHas("10:30 Can't open \"" + dir.path() + "missing/bbbsuser.dat\" for \"wb\"."));
}

TEST_F(UserReports, AUserFileThatMayOnlyBeReadStillServes) {
    writeUsers({user("SYSOP"), user("ANN LEE")});
    // With these rights an open that also asked for writing would fail, except for root.
    chmod((dir / "bbbsuser.dat").c_str(), 0444);
    from(3, "me");
    ASSERT_FALSE(textsTo(3).empty());
    EXPECT_EQ(textsTo(3)[1], " ANN LEE / #1");
}

// The file is opened read-only, yet every message of its open shows the one mode
// word SysOps know from it, a refusal's as well as a missing file's.
TEST_F(UserReports, ARefusedUserFileIsNamedWithTheSameModeWord) {
    const std::string path = dir / "bbbsuser.dat";
    // The hook refuses this one path and lets other files open normally.
    filesSetFaultHook([&](const std::string& p, bool) {
        return p == path ? FileError::Denied : FileError::None;
    });
    EXPECT_EQ(findUserIndex("ANN LEE"), -1);
    // Removed as soon as the lookup is done, so the fault cannot reach later file access.
    filesSetFaultHook({});
    EXPECT_TRUE(
        logHas("10:30 Access denied error while opening file \"" + path + "\" for \"wb\"."));
}

using UserReportsDeathTest = UserReports;

// The statement runs in a child process, so the changed services and directory do not leak into
// other tests. The child must exit with a non-zero status.
TEST_F(UserReportsDeathTest, AMissingUserFileEndsTheProgramForAReport) {
    EXPECT_EXIT(
        {
            setTestExitStep([] {
                // Only the child's stderr is matched against the pattern, so the exit step copies
                // screen rows 2 to 4 there. The brackets mark each row's ends and let the pattern
                // require the two messages on adjacent rows.
                for (int r = 2; r <= 4; r++)
                    std::fprintf(stderr, "[%s]\n", screenLine(r).c_str());
            });
            changeProgramServices([&](ProgramServices& s_) {
                s_.fatalStop = fatalStop;
            });  // as the robot does at its start
            bbbs.bbbsStatDir = "/nonexistent-kx/stat/";
            reportUstat(3);
        },
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
        "Can't open \"/nonexistent-kx/stat/bbbsuser\\.dat\" for \"wb\"\\.\\]\n"
        "\\[10:30 Kestrix/2: abnormal termination\\.\\]");
}
