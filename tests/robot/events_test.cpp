/*
 * Checks how the next event is picked from the [events] lines of external.kx and how it is run.
 * The first tests give a text and a time of day straight to chooseNextEvent. The Events tests go
 * the whole way: they write the file, freeze the clock, call ScheduleNextEvent and then let
 * runMinute ask every second whether the event is due. Running an event reads the file again and
 * schedules the next one. The schedule, the record of events already run and the frozen clock
 * outlast a single call, so each test starts by forgetting what ran.
 */
#include <cerrno>
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/replace.h"
#include "robot/events.h"
#include "robot/external.h"
#include "robot/scanboard.h"

namespace {

// The parts of a choice that the tests compare. The number counts event lines from 1 in file
// order, and 0 means that nothing was chosen.
struct Pick {
    int number;
    std::string time;
    bool tomorrow;
};

// The first four characters of the chosen line are its time. For an hourly event the hour is
// already filled in there, so XX15 comes back as 1015.
Pick pick(const std::string& content, int h, int m, std::vector<int>* invalid = nullptr) {
    EventChoice c = chooseNextEvent(content, h, m, invalid);
    return {c.number, c.line.substr(0, 4), c.tomorrow};
}

const std::string hourly = "[events]\r\nXX15 >0 quarter past\r\n";

}  // namespace

TEST(EventChoice, TheDefaultFileThroughTheDay) {
    const std::string def = defaultExternalConfig();
    struct Case {
        int h, m;
        int number;
        const char* time;
        bool tomorrow;
    };
    // An event must lie later than the given minute. At 16:59 the one at 1700 is next; at 17:00 it
    // is over and the choice wraps to tomorrow's earliest. The numbers follow the file, not the
    // clock: 0700 is event 3.
    const Case cases[] = {
        {12, 0, 2, "1700", false}, {16, 59, 2, "1700", false},
        {17, 0, 1, "0000", true},  // just run: tomorrow's earliest
        {0, 0, 3, "0700", false},  {7, 0, 2, "1700", false},
        {6, 59, 3, "0700", false}, {23, 59, 1, "0000", true},
    };
    for (const Case& c : cases) {
        Pick p = pick(def, c.h, c.m);
        EXPECT_EQ(p.number, c.number) << c.h << ":" << c.m;
        EXPECT_EQ(p.time, c.time) << c.h << ":" << c.m;
        EXPECT_EQ(p.tomorrow, c.tomorrow) << c.h << ":" << c.m;
    }
}

TEST(EventChoice, HourlyEvents) {
    struct Case {
        int h, m;
        const char* time;
        bool tomorrow;
    };
    // XX15 stands for quarter past every hour. At 10:15 that minute is already used up, so 1115 is
    // next, and after 23:15 the hour wraps to 0015 of tomorrow.
    const Case cases[] = {
        {10, 7, "1015", false},  {10, 15, "1115", false}, {23, 20, "0015", true},
        {23, 10, "2315", false}, {23, 15, "0015", true},  {9, 59, "1015", false},
    };
    for (const Case& c : cases) {
        Pick p = pick(hourly, c.h, c.m);
        EXPECT_EQ(p.number, 1);
        EXPECT_EQ(p.time, c.time) << c.h << ":" << c.m;
        EXPECT_EQ(p.tomorrow, c.tomorrow) << c.h << ":" << c.m;
    }
    EXPECT_EQ(pick("[events]\nxx30 !YELL\n", 4, 0).time, "0430");  // either case
}

TEST(EventChoice, ASingleEventOrOneAtTheStartMinuteIsTomorrows) {
    // With a single event the wrap leads back to the same line: number 1 again, but marked as
    // tomorrow's.
    Pick p = pick("[events]\n1300 hello\n", 13, 0);
    EXPECT_EQ(p.number, 1);
    EXPECT_TRUE(p.tomorrow);
    EXPECT_FALSE(pick("[events]\n1300 hello\n", 12, 59).tomorrow);
}

TEST(EventChoice, InvalidTimesAreReportedAndSkipped) {
    // The five bad times are an hour above 23, a minute above 59, a letter among the digits, a
    // time too short and an XX without digits. The comment line gets no number, so the good event
    // is number 6.
    const std::string content =
        "[events]\n2400 >0 never\n1260 >0 never\n12a0 >0 never\n123\nXXab x\n"
        "; a comment is no event\n1500 >0 fine\n";
    std::vector<int> invalid;
    Pick p = pick(content, 12, 0, &invalid);
    EXPECT_EQ(p.number, 6);  // every event line counts, also the invalid ones
    EXPECT_EQ(p.time, "1500");
    EXPECT_EQ(invalid, (std::vector<int>{1, 2, 3, 4, 5}));
    // Only invalid lines: nothing is scheduled.
    EXPECT_EQ(pick("[events]\n2400 x\n", 12, 0).number, 0);
}

TEST(EventChoice, TheFirstOfEqualTimesAndEveryEventsSectionCount) {
    // Lines outside an [events] section are neither chosen nor counted, and the case of the
    // section name does not matter. Numbering runs on through the second section, which makes 1000
    // event 3. Of the two events at 1400 the first in the file wins.
    const std::string content =
        "0800 before any section\n[events]\n1400 first\n[upscan.cmd]\n0900 not an event\n"
        "[EVENTS]\n1400 second\n1000 third\n";
    Pick p = pick(content, 9, 0);
    EXPECT_EQ(p.number, 3);
    EXPECT_EQ(p.time, "1000");
    EXPECT_EQ(pick(content, 11, 0).number, 1);
}

class Events : public ScanBoard {
protected:
    void SetUp() override {
        ScanBoard::SetUp();
        // Only nodes 1 and 2 are active; a test that needs a node with nobody on it uses another
        // number.
        writeNodes({{1, "Ann", "Ann Lee"}, {2, "Bob", "Bob Stone"}});
        forgetRunEvents();  // each test is a fresh start of the robot
    }
    void events(const std::string& lines) {
        writeBytes(dir / "external.kx", "[events]\r\n" + lines);
    }
    void at(int h, int m) { clockFreeze(makeTime(2024, 3, 9, h, m, 0)); }
    // Runs the scheduler's minute as the clock thread would: every second of it.
    int runMinute(int h, int m) {
        int runs = 0;
        for (int s = 0; s < 60; s++) {
            clockFreeze(makeTime(2024, 3, 9, h, m, s));
            // Asking at all 60 seconds shows that an event runs once and not again within its
            // minute. The count returned is what the tests check.
            if (eventIsDue(clockNow())) {
                RunDueEvent();
                runs++;
            }
        }
        return runs;
    }
};

TEST_F(Events, TheInvalidTimeReportIsTwoDatedLogLinesAtEveryReading) {
    events("2400 >0 never\r\n1300 >1 fine\r\n");
    at(12, 0);
    ScheduleNextEvent();
    ScheduleNextEvent();
    EXPECT_EQ(scheduledEvent().number, 2);
    auto lines = logLines();
    ASSERT_EQ(lines.size(), 4u);
    // Each of the two readings adds a pair of lines, at 0 and 1 and then at 2 and 3.
    for (int k : {0, 2}) {
        EXPECT_EQ(lines[k], "12:00 *** Error in event #1***");
        EXPECT_EQ(lines[k + 1], "      Invalid execution time!");
    }
    EXPECT_EQ(readBytes(dir / "kx.log").substr(0, 7), LogDatePrefix());
    // A line end followed directly by the blanks would mean that the second line lacks its date.
    EXPECT_EQ(readBytes(dir / "kx.log").find("\r\n      Invalid"), std::string::npos);  // dated
}

TEST_F(Events, AMissingFileIsWrittenWithItsDefaultLines) {
    at(16, 59);
    ScheduleNextEvent();
    EXPECT_EQ(readBytes(dir / "external.kx"), defaultExternalConfig());
    EXPECT_EQ(scheduledEvent().number, 2);
    EXPECT_EQ(scheduledEvent().time, "1700");
    // The command is what follows the time and its blank, still with the target and the sender
    // name.
    EXPECT_EQ(scheduledEvent().command, ">0 -Zumbo This is from Zumbo");
    std::string def = defaultExternalConfig();
    EXPECT_EQ(std::count(def.begin(), def.end(), '\n'), 53);
    // Two characters, 77 equals signs and the line end of two make 81.
    EXPECT_EQ(def.substr(0, 81), "; " + std::string(77, '=') + "\r\n");
    EXPECT_NE(def.find("\r\n \r\n[events]\r\n \r\n0000 >0 It's midnight!\r\n"), std::string::npos);
}

// The default file that could not be written whole (the disk full, the robot
// stopped) leaves nothing that a later start would take for the SysOp's own.
TEST_F(Events, ADefaultFileNotWrittenWholeIsWrittenAtTheNextStart) {
    at(16, 59);
    replaceSetWriteFault(ENOSPC);
    ScheduleNextEvent();
    // The fault stays on until it is taken back, and the second ScheduleNextEvent must be able to
    // write.
    replaceSetWriteFault(0);
    EXPECT_EQ(scheduledEvent().number, 0);
    EXPECT_FALSE(fileExists(dir / "external.kx"));
    ScheduleNextEvent();
    EXPECT_EQ(readBytes(dir / "external.kx"), defaultExternalConfig());
    EXPECT_EQ(scheduledEvent().number, 2);
}

// The SysOp's own file is only read: every start and every event used to write a
// default file beside it, sync it and throw it away, and a full disk then cost the
// robot its events.
TEST_F(Events, AFileThatIsThereIsOnlyReadAndNothingIsWrittenBesideIt) {
    events("1300 >1 lunch\r\n");
    struct stat before {};
    ASSERT_EQ(stat((dir / "external.kx").c_str(), &before), 0);
    // Non-blocking, so that the read loop further down ends when no notices are left instead of
    // waiting for more. The watch is set up after the file was written, or the test's own write
    // would be reported.
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The directory is watched, not the file, so that a temporary file made beside it is noticed
    // as well.
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO), 0);
    replaceSetWriteFault(ENOSPC);
    at(12, 0);
    ScheduleNextEvent();
    EXPECT_EQ(runMinute(13, 0), 1);  // the event runs and the scheduler reads the file again
    replaceSetWriteFault(0);
    EXPECT_EQ(scheduledEvent().number, 1);
    std::vector<std::string> touched;
    // The notices are read in place as structures, so the buffer needs their alignment.
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n;
             p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
            const auto* e = reinterpret_cast<inotify_event*>(p);
            std::string name = e->len ? e->name : "";
            // Looks for the name anywhere within, which also catches a temporary file named after
            // external.kx. The log lies in the same directory and may change freely.
            if (name.find("external.kx") != std::string::npos)
                touched.push_back(name);
        }
    close(watch);
    EXPECT_EQ(touched, std::vector<std::string>{});
    struct stat after {};
    ASSERT_EQ(stat((dir / "external.kx").c_str(), &after), 0);
    // A file swapped in by renaming would have another inode, and one rewritten in place another
    // time of change.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(log().find("Can't write"), std::string::npos);
}

TEST_F(Events, AFileThatCannotBeReadIsNeverOverwritten) {
    // A directory of that name exists but cannot be read as a file. That must not be treated like
    // a missing file, which would be replaced by the default.
    mkdir((dir / "external.kx").c_str(), 0755);
    at(12, 0);
    ScheduleNextEvent();
    EXPECT_EQ(scheduledEvent().number, 0);
    EXPECT_NE(log().find("external.kx"), std::string::npos);
    EXPECT_TRUE(isDirectory(dir / "external.kx"));
}

TEST_F(Events, AFileThatCannotBeWrittenIsReportedAndNothingIsScheduled) {
    setStartDirectory(dir / "missing-dir");
    at(12, 0);
    ScheduleNextEvent();
    EXPECT_EQ(scheduledEvent().number, 0);
    EXPECT_EQ(logLines(), std::vector<std::string>{"12:00 *** Can't write \"" +
                                                   dir / "missing-dir/external.kx" +
                                                   "\": no event is scheduled ***"});
}

TEST_F(Events, EachEventRunsOnceOnItsDay) {
    events("1300 >1 lunch\r\n");
    at(12, 30);
    ScheduleNextEvent();
    EXPECT_EQ(runMinute(12, 59), 0);
    EXPECT_EQ(runMinute(13, 0), 1);
    EXPECT_EQ(runMinute(13, 1), 0);
    EXPECT_EQ(scheduledEvent().number, 1);  // again tomorrow
    ASSERT_EQ(messagesOf(1).size(), 1u);
    EXPECT_EQ(messagesOf(1)[0].text, "lunch");
    EXPECT_NE(log().find("Event #1 executed.\r\n"), std::string::npos);
    EXPECT_NE(log().find("      Next event: #1 at 13:00.\r\n"), std::string::npos);
    // The event is due again on the following day at the same time, although it has run on the
    // 9th.
    clockFreeze(makeTime(2024, 3, 10, 13, 0, 5));
    EXPECT_TRUE(eventIsDue(clockNow()));
}

TEST_F(Events, AnEventAtTheStartMinuteWaitsForTheNextDay) {
    events("1300 >1 lunch\r\n");
    at(13, 0);
    ScheduleNextEvent();
    EXPECT_EQ(runMinute(13, 0), 0);
    EXPECT_TRUE(messagesOf(1).empty());
}

TEST_F(Events, AMissedMinuteStillRunsTheEvent) {
    events("1300 >1 lunch\r\n");
    at(12, 0);
    ScheduleNextEvent();
    // The clock jumps from 12:00 to 13:05. Due means at or after the event's time, not exactly in
    // its minute.
    EXPECT_EQ(runMinute(13, 5), 1);
    EXPECT_EQ(messagesOf(1).size(), 1u);
}

TEST_F(Events, NodemessagesGoToTheActiveNodesWithTheirSender) {
    // Target 0 means every active node. A word that begins with "-" names the sender and is cut to
    // ten characters: "Zumbolongername22" becomes "Zumbolonge". Without it the robot's nick is the
    // sender.
    events("1200 >0 -Zumbolongername22 Hello there\r\n1201 >2 Just Bob\r\n");
    at(11, 59);
    ScheduleNextEvent();
    runMinute(12, 0);
    runMinute(12, 1);
    auto ann = messagesOf(1), bob = messagesOf(2);
    ASSERT_EQ(ann.size(), 1u);
    ASSERT_EQ(bob.size(), 2u);
    EXPECT_EQ(ann[0].text, "Hello there");
    EXPECT_EQ(ann[0].senderName, "Zumbolonge");
    EXPECT_EQ(bob[0].senderName, "Zumbolonge");
    EXPECT_EQ(bob[1].text, "Just Bob");
    EXPECT_EQ(bob[1].senderName, "Kestrix");
    EXPECT_EQ(cfg.robotNick, "Kestrix");  // the sender name never changes the nick
    EXPECT_TRUE(messagesOf(3).empty());
}

TEST_F(Events, BadNodemessageEventsSendNothing) {
    // In turn: a target that is no number, no text, only a blank as text, a negative node, a
    // sender name without text, and a letter stuck to the number.
    const char* bad[] = {">x hello", ">3", ">3 ", ">-1 hi", ">0 -Zumbo", ">1x hi"};
    std::string lines;
    // Gives each bad line a minute of its own, from 1200 to 1205. The times are valid, so each
    // event is scheduled and its error is reported when its turn comes.
    for (int i = 0; i < 6; i++)
        lines +=
            "12" + std::string(1, char('0' + i / 10)) + char('0' + i % 10) + " " + bad[i] + "\r\n";
    events(lines);
    at(11, 59);
    ScheduleNextEvent();
    for (int m = 0; m < 6; m++)
        runMinute(12, m);
    EXPECT_TRUE(messagesOf(1).empty());
    EXPECT_TRUE(messagesOf(2).empty());
    EXPECT_TRUE(messagesOf(3).empty());
    std::string l = log();
    for (int n = 1; n <= 6; n++)
        EXPECT_NE(l.find("*** Error in event #" + std::to_string(n) + "***\r\n"), std::string::npos)
            << n;
    EXPECT_EQ(l.find("executed"), std::string::npos);
}

TEST_F(Events, CommandEventsReachTheConsoleAndOthersAreOnlyLogged) {
    events("1300 !YELL !+Cpp\r\n1301 just a word\r\n");
    at(12, 59);
    ScheduleNextEvent();
    runMinute(13, 0);
    // Only the first "!" is taken off; the one inside the command stays. The leading byte is the
    // robot's own node, which marks the command as a local one.
    EXPECT_EQ(takePendingCommand(), std::string(1, char(cfg.robotNode)) + "YELL !+Cpp");
    runMinute(13, 1);
    EXPECT_EQ(takePendingCommand(), "");
    EXPECT_NE(log().find("Event #2 executed."), std::string::npos);
}

TEST_F(Events, AnEventForAnInactiveNodeIsStillExecuted) {
    events("1300 >5 nobody home\r\n");
    at(12, 0);
    ScheduleNextEvent();
    runMinute(13, 0);
    EXPECT_TRUE(messagesOf(5).empty());
    // Nobody there to receive the message is no error, unlike a target that cannot be read.
    EXPECT_NE(log().find("Event #1 executed."), std::string::npos);
}

TEST_F(Events, EditsTakeEffectAfterTheNextRun) {
    events("1300 >1 one\r\n");
    at(12, 0);
    ScheduleNextEvent();
    // The event already scheduled still runs as it was read. Only then is the file read again and
    // the line for 1400 found.
    events("1300 >1 one\r\n1400 >1 two\r\n");
    runMinute(13, 0);
    EXPECT_EQ(scheduledEvent().number, 2);
    EXPECT_EQ(scheduledEvent().time, "1400");
}

// An external.kx saved as UTF-8 sends callers what its CP437 twin sends.
TEST_F(Events, AUtf8FileSendsTheNodemessagesOfItsCp437Twin) {
    const std::string utf8 =
        "1200 >2 -J\xC3\xB6r\xC3\xB6 Hyv\xC3\xA4\xC3\xA4 y\xC3\xB6t\xC3\xA4 \xE2\x80\x93 \xE2\x94\x80\r\n";
    // Letters with a CP437 place become that one byte, such as \x94 for \xC3\xB6. The long dash
    // has none and becomes a question mark, while the box line becomes \xC4.
    const std::string cp437 = "1200 >2 -J\x94r\x94 Hyv\x84\x84 y\x94t\x84 ? \xC4\r\n";
    for (const std::string& file : {utf8, cp437}) {
        // Both passes run event 1 on the same day, so the second needs a fresh start as well.
        forgetRunEvents();
        events(file);
        at(11, 59);
        ScheduleNextEvent();
        runMinute(12, 0);
    }
    auto bob = messagesOf(2);
    // One message from each pass; the loop then holds both to the same bytes.
    ASSERT_EQ(bob.size(), 2u);
    for (const auto& m : bob) {
        EXPECT_EQ(m.text, "Hyv\x84\x84 y\x94t\x84 ? \xC4");
        EXPECT_EQ(m.senderName, "J\x94r\x94");
    }
}
