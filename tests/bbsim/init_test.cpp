// bbsim init's board as the robot's readers see it: node logs, message areas, area
// selections and the topic list, made with the same record code as the robot reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "bbbs/areas.h"
#include "bbbs/nodelog.h"
#include "bbbs/statfile.h"
#include "bbbs/user.h"
#include "bbsim/simboard.h"
#include "bbbs/bbbscfg.h"
#include "common/boardpaths.h"
#include "common/datafile.h"
#include "common/config.h"
#include "common/convert.h"
#include "platform/files.h"
#include "support/fixture.h"
#include "tools/bbsim/bbsim.h"

namespace {

// Every file under dir with its content, as paths relative to dir.
std::map<std::string, std::string> filesUnder(const std::string& dir) {
    // A map, so that two snapshots compare equal whatever order the directory walk has. Empty
    // directories leave no trace in it.
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out[std::filesystem::relative(e.path(), dir).string()] = readBytes(e.path().string());
    return out;
}

// A directory that holds a board already, BBBS's own or one init made, is left as it
// is unless --force says to write over it.
TEST(BbsimInit, RefusesADirectoryThatHoldsABoardUnlessForced) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // written before init, relative to the board
        std::string named;               // what the refusal names; empty: init goes ahead
    } cases[] = {
        {"a real board", {"bbbscfg4.000", "bbbsuser.dat"}, "(bbbscfg4.000, bbbsuser.dat)"},
        {"a robot's directory", {"kxcfg3.000", "notes.txt"}, "(kxcfg3.000)"},
        {"init's layout", {"stat/bbbsuser.dat"}, "(stat/bbbsuser.dat)"},
        {"unrelated files", {"notes.txt", "stat/readme"}, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The closing slash lets file names be added directly, and the refusal below repeats the
        // path with it.
        std::string board = dir / "board/";
        for (const std::string& f : c.files) {
            // A name such as stat/readme needs its directory first.
            std::filesystem::create_directories(std::filesystem::path(board + f).parent_path());
            writeBytes(board + f, "the SysOp's own " + f);
        }
        auto before = filesUnder(board);
        SimRun r = runBbsimWithErrors({"init", board});
        // Files that are no part of a board do not stop init, so there is no refusal to check and
        // nothing to force.
        if (c.named.empty()) {
            EXPECT_EQ(r.code, 0) << c.what << ": " << r.err;
            EXPECT_TRUE(fileExists(board + "kxcfg3.000")) << c.what;
            continue;
        }
        // Code 1 is a refusal because of what is on the disk; a bad seed or clock further down
        // gives 2.
        EXPECT_EQ(r.code, 1) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err,
                  "bbsim: \"" + board + "\" already holds a board's files " + c.named +
                      "; nothing written.\nGive --force to write a new demo board over them.\n")
            << c.what;
        EXPECT_EQ(filesUnder(board), before) << c.what << ": nothing written";
        // --force, before or after the directory, writes the board over them.
        SimRun forced = runBbsimWithErrors({"init", "--force", board, "--nodes", "3"});
        ASSERT_EQ(forced.code, 0) << c.what << ": " << forced.err;
        BbbsValues values;
        ASSERT_EQ(ReadBbbsConfig(board + "bbbs/", values), 0) << c.what;
        // Three nodes were asked for with --force, so a 3 here comes from the new configuration.
        EXPECT_EQ(values.bbbsNodeCount, 3) << c.what;
        EXPECT_NE(readBytes(board + "stat/bbbsuser.dat"), "the SysOp's own stat/bbbsuser.dat");
    }
}

TEST(BbsimInit, MakingTheSameBoardAgainNeedsForce) {
    TempDir dir;
    std::string board = dir / "board";
    ASSERT_EQ(runBbsim({"init", board}).code, 0);
    auto first = filesUnder(board);
    SimRun again = runBbsimWithErrors({"init", board});
    EXPECT_EQ(again.code, 1);
    // Just the beginning of the list is compared, as a board made by init has more files to name.
    EXPECT_NE(again.err.find("already holds a board's files (kxcfg3.000, external.kx, "),
              std::string::npos)
        << again.err;
    // The contents are compared too, so a refusal that had already rewritten a file would show.
    EXPECT_EQ(filesUnder(board), first);
    EXPECT_EQ(runBbsimWithErrors({"init", board, "--force"}).code, 0);
}

TEST(BbsimInit, EveryNodeHasALogOfLoginsAndLogoutsNamedInItsConfiguration) {
    TempDir dir;
    std::string board = dir / "board";
    ASSERT_EQ(initTestBoard(board, {"--nodes", "5"}).code, 0);
    std::string error;
    ASSERT_TRUE(loadBoard(board, error)) << error;
    for (int n = 1; n <= 5; n++) {
        DataFileOpener opener(Flavour::GiveUp);
        // The path is read from the node's own configuration and then compared with the expected
        // one, so a log that exists but is not named there fails.
        std::string path = ReadNodeLogPath(boardPaths(), n, opener);
        ASSERT_EQ(path, board + "/logs/node" + IntToText(n) + ".log");
        std::string text = readBytes(path);
        int logins = 0, logouts = 0;
        size_t start = 0;
        // Goes line by line to each CR LF; start moves past both bytes. Text after the last line
        // end would not be counted.
        for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2) {
            NodeLogLine l = parseNodeLogLine(std::string_view(text).substr(start, p - start));
            logins += l.event == NodeLogEvent::Login;
            if (l.event == NodeLogEvent::Logout) {
                logouts++;
                EXPECT_GE(nodeLogClockMinutes(l.time), 0);
            }
        }
        EXPECT_GT(logins, 14) << n;  // two weeks of calls
        // Equal counts mean that no call is left open at the end of a log.
        EXPECT_EQ(logins, logouts) << n;
    }
}

TEST(BbsimInit, MessageAreasWithRecentMessagesAndSelections) {
    TempDir dir;
    std::string board = dir / "board/";
    ASSERT_EQ(initTestBoard(board).code, 0);
    std::string config = readBytes(board + "stat/areacfg4.dat");
    // An unreadable count becomes 0, which the next check catches before the loop could pass with
    // no area looked at.
    int32_t areas = decodeRecordOr(config, decodeAreaCount, 0);
    ASSERT_EQ(areas, 10);
    EXPECT_EQ(decodeRecordOr(config.substr(size_t(areaRecordOffset(0)), areaRecordSize),
                             decodeAreaName, ""),
              "Local chat");
    EXPECT_EQ(readBytes(board + "stat/areausr4.dat").size(), 64u * 10 * userAreaRecordSize);
    for (int i = 0; i < areas; i++) {
        uint32_t newest = 0;
        std::string bytes = readBytes(board + "stat/" + messageFileName(i));
        // Without this, a short piece at the end of the file would reach the decoder.
        ASSERT_EQ(bytes.size() % messageRecordSize, 0u) << i;
        // Starts at the second record, so the first one in the file is not taken as a message.
        for (size_t at = messageRecordSize; at < bytes.size(); at += messageRecordSize) {
            MessageHeader h;
            ASSERT_TRUE(
                decodeRecordFrom(std::string_view(bytes).substr(at), decodeMessageHeader, h));
            // Packed dates have the year in their highest bits, then month and day, so comparing
            // them as plain numbers compares them in time. Equal dates are allowed.
            EXPECT_GE(h.messageDate, newest) << "area " << i << " is in date order";
            newest = std::max(newest, h.messageDate);
        }
    }
    EXPECT_TRUE(fileExists(board + "stat/00000009.dat"));
    std::string list = readBytes(board + "listbase.kx");
    // The line end before the name makes sure that the topic starts a line.
    EXPECT_NE(list.find("\r\n:bbslist:"), std::string::npos);
}

// The board's week made on a date (KX_CLOCK), with the extra init arguments.
StatRecord weekMadeOn(const std::string& clock, const std::vector<std::string>& more) {
    TempDir dir;
    const std::string board = dir / "board/";
    // The program inherits the variable from this process. It is removed right after the run,
    // before the checks, so that no later test gets a false clock.
    setenv("KX_CLOCK", clock.c_str(), 1);
    std::vector<std::string> args{"init", board};
    args.insert(args.end(), more.begin(), more.end());
    SimRun r = runBbsim(args);
    unsetenv("KX_CLOCK");
    // EXPECT and not ASSERT, as the function returns a record. If init failed, the caller gets
    // what little was decoded, and the failure is already on record.
    EXPECT_EQ(r.code, 0) << clock;
    StatRecord rec;
    EXPECT_TRUE(decodeRecordFrom(readBytes(board + "stat/bbbsstat.dat"), decodeStatRecord, rec))
        << clock;
    return rec;
}

// The counters alone, without the days they belong to.
std::vector<int32_t> figures(const StatRecord& r) {
    // Six counters for each day, in the order of the days. The day numbers are left out because
    // they differ from date to date even when the figures agree.
    std::vector<int32_t> out;
    for (const StatDay& d : r.days)
        out.insert(out.end(), {d.userCalls, d.userMinutes, d.userMessages, d.netCalls, d.netMinutes,
                               d.netMessages});
    return out;
}

TEST(BbsimInit, ASeedGivesTheSameFiguresOnEveryDateWithoutOneTheyChange) {
    // Chosen for what could disturb the figures: an ordinary date, the start of a year, a leap day
    // just before midnight and the last day of a year just after it.
    const struct {
        const char* clock;
        int year, month, day;
    } dates[] = {{"2026-03-01 12:00:00", 2026, 3, 1},
                 {"2027-01-03 08:30:00", 2027, 1, 3},
                 {"2028-02-29 23:59:00", 2028, 2, 29},
                 {"2026-12-31 00:00:05", 2026, 12, 31}};
    const StatRecord first = weekMadeOn(dates[0].clock, {"--seed", "42"});
    for (const auto& d : dates) {
        // The first date is made a second time too, which shows that two runs with the same seed
        // and clock agree.
        const StatRecord seeded = weekMadeOn(d.clock, {"--seed", "42"});
        EXPECT_EQ(figures(seeded), figures(first)) << d.clock;
        // The week still ends on the day the board was made.
        EXPECT_EQ(seeded.today().dayNumber, dayNumberOf(d.year, d.month, d.day)) << d.clock;
    }
    EXPECT_NE(figures(weekMadeOn(dates[0].clock, {"--seed", "43"})), figures(first));
    // With no seed given, the date decides, so two dates must give different weeks.
    EXPECT_NE(figures(weekMadeOn(dates[1].clock, {})), figures(weekMadeOn(dates[2].clock, {})));
}

// The week, the node logs and the message dates end on the day the board is made,
// also when that day's 32-bit time is past its wrap in January 2038.
TEST(BbsimInit, TheBoardsDaysEndTodayAlsoPast2038) {
    // The week has seven days and today is one of them, so it starts six days back: 3 January 2027
    // gives 28 December 2026. The second clock is the wrap itself, 03:14:08 UTC, as read two hours
    // east of it.
    const struct {
        const char* clock;
        int year, month, day;              // today
        int fromYear, fromMonth, fromDay;  // the first day of the week
    } dates[] = {{"2027-01-03 08:30:00", 2027, 1, 3, 2026, 12, 28},
                 {"2038-01-19 05:14:08", 2038, 1, 19, 2038, 1, 13},
                 {"2038-01-22 12:00:00", 2038, 1, 22, 2038, 1, 16},
                 {"2038-06-01 12:00:00", 2038, 6, 1, 2038, 5, 26},
                 {"2040-02-29 12:00:00", 2040, 2, 29, 2040, 2, 23}};
    for (const auto& d : dates) {
        SCOPED_TRACE(d.clock);
        // A new directory for each date, so that no date finds the board of the one before.
        TempDir dir;
        const std::string board = dir / "board/";
        setenv("KX_CLOCK", d.clock, 1);
        SimRun r = initTestBoard(board);
        unsetenv("KX_CLOCK");
        ASSERT_EQ(r.code, 0);
        StatRecord week;
        ASSERT_TRUE(
            decodeRecordFrom(readBytes(board + "stat/bbbsstat.dat"), decodeStatRecord, week));
        EXPECT_EQ(week.days[0].dayNumber, dayNumberOf(d.fromYear, d.fromMonth, d.fromDay));
        EXPECT_EQ(week.today().dayNumber, dayNumberOf(d.year, d.month, d.day));

        char today[8];
        // Log dates are written as year, month and day with two digits each: 19 January 2038 is
        // 380119. Six digits and the NUL fit in the eight bytes.
        std::snprintf(today, sizeof today, "%02d%02d%02d", d.year % 100, d.month, d.day);
        const std::string log = readBytes(board + "logs/node1.log");
        // The log ends with CR LF at size - 2. Searching back from size - 3 passes over it and
        // finds the line end before the last line, which then starts two bytes later.
        const size_t last = log.rfind("\r\n", log.size() - 3);
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(parseNodeLogLine(std::string_view(log).substr(last + 2)).date, today);
        // 700101 is the day that time 0 falls on, so it would mean that the first entry's time was
        // lost.
        EXPECT_NE(log.substr(0, 6), "700101");

        const std::string bytes = readBytes(board + "stat/" + messageFileName(0));
        // More than one record, since the first is not read as a message. The messages are in date
        // order, so the last record is the newest.
        ASSERT_GT(bytes.size(), messageRecordSize);
        MessageHeader newest;
        ASSERT_TRUE(
            decodeRecordFrom(std::string_view(bytes).substr(bytes.size() - messageRecordSize),
                             decodeMessageHeader, newest));
        const PackedDate p = unpackDate(newest.messageDate);
        // Compares days and leaves out the time, as the newest message may be from any hour of
        // today.
        EXPECT_EQ(dayNumberOf(p.year, p.month, p.day), dayNumberOf(d.year, d.month, d.day));
    }
}

TEST(BbsimInit, ASeedThatIsNoNumberInRangeIsRefused) {
    TempDir dir;
    // Below the range, no number at all, one above 2147483647, empty, and a number with letters
    // after it. The last must not be read as 12.
    for (const char* seed : {"-1", "x", "2147483648", "", "12abc"}) {
        SimRun r = runBbsimWithErrors({"init", dir / "board", "--seed", seed});
        EXPECT_EQ(r.code, 2) << seed;
        EXPECT_EQ(r.err, "bbsim: --seed must be a number from 0 to 2147483647.\n") << seed;
        // The seed is checked before anything is written, which is also why the same directory can
        // serve for each try.
        EXPECT_FALSE(fileExists(dir / "board/kxcfg3.000")) << seed;
    }
}

TEST(BbsimInit, AClockThatNamesNoRealTimeIsRefused) {
    TempDir dir;
    // The form is right but February 2027 has 28 days. The date must be refused and not carried
    // over into March.
    setenv("KX_CLOCK", "2027-02-30 12:00:00", 1);
    SimRun r = runBbsimWithErrors({"init", dir / "board"});
    unsetenv("KX_CLOCK");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "bbsim: KX_CLOCK must read \"YYYY-MM-DD HH:MM:SS\".\n");
    // As with a bad seed, the refusal comes before the board is begun.
    EXPECT_FALSE(fileExists(dir / "board/kxcfg3.000"));
}

}  // namespace
