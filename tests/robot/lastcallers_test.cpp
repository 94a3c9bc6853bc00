/*
 * Checks the list of last callers and the bulletin made from it. A login writes an entry to
 * ambrolc.dat, a logout closes it, and both then rebuild the bulletin from the template
 * ambrolc.frm; a reset drops the closed entries. The fixture tests run these steps on real files
 * and compare the bytes, also with a failing disk, a second process and several threads at work.
 * The Bulletin tests call composeBulletin directly with template lines and entries, without any
 * files.
 */
#include "robot/lastcallers.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <thread>

#include "bbbs/user.h"
#include "robot/robot.h"
#include "robot/reportboard.h"
#include "support/faults.h"

namespace {

class LastCallers : public ReportBoard {
protected:
    void SetUp() override {
        ReportBoard::SetUp();
        UserRecord sysop;
        sysop.name = "SYSOP";
        ann.name = "ANN LEE";
        ann.timesOn = 41;
        ann.msgRead = 100, ann.msgDumped = 5, ann.msgLeft = 10, ann.filesUp = 2, ann.filesDown = 7;
        // Ann is the second record, counted from 0, which is why her entry must carry user number
        // 1.
        users = {sysop, ann};
        writeUsers();
    }

    UserRecord ann;
    std::vector<UserRecord> users;

    // Writes the whole user file anew. A test that changes users has to call this before the
    // logout, which reads the counters from the file.
    void writeUsers() {
        std::string bytes;
        for (const UserRecord& u : users)
            bytes += recordBytes(u, encodeUserRecord);
        writeBytes(dir / "bbbsuser.dat", bytes);
    }

    std::vector<LcEntry> entries() const {
        std::string bytes = readBytes(dir / "ambrolc.dat");
        std::vector<LcEntry> out;
        // Only whole records are decoded, so a partial one at the end would go unseen here. The
        // test of a cut-off write therefore compares the file's bytes instead.
        for (size_t at = 0; at + lcEntrySize <= bytes.size(); at += lcEntrySize) {
            LcEntry e;
            EXPECT_TRUE(decodeRecordFrom(bytes.substr(at, lcEntrySize), decodeLcEntry, e));
            out.push_back(e);
        }
        return out;
    }

    void writeEntries(const std::vector<LcEntry>& list) {
        std::string bytes;
        for (const LcEntry& e : list)
            bytes += recordBytes(e, encodeLcEntry);
        writeBytes(dir / "ambrolc.dat", bytes);
    }

    void writeTemplate(const std::string& text) { writeBytes(dir / "ambrolc.frm", text); }
    std::string bulletin() const { return readBytes(dir / "bull42"); }
};

// A logout of 0 makes an entry that is still open. The default of 3 calls keeps the caller out of
// the count of new users.
LcEntry entry(int node, const std::string& name, int32_t login, int32_t logout, int32_t calls = 3) {
    LcEntry e;
    e.node = node, e.name = name, e.login = login, e.logout = logout, e.calls = calls;
    return e;
}

}  // namespace

TEST_F(LastCallers, ALoginWritesTheEntryAndTheDefaultBulletin) {
    LcLogin(3);
    auto list = entries();
    ASSERT_EQ(list.size(), 1u);
    const LcEntry& e = list[0];
    EXPECT_EQ(e.node, 3);
    EXPECT_EQ(e.name, "Ann Lee");
    EXPECT_EQ(e.nick, "Ann");
    EXPECT_EQ(e.speed, "33600");
    EXPECT_EQ(e.userNo, 1);
    EXPECT_EQ(e.calls, 41);
    // While the caller is online the entry holds the user's running totals; the logout turns them
    // into the counts of this call.
    EXPECT_EQ(e.msgLeft, 10);
    EXPECT_EQ(e.downloaded, 7);
    EXPECT_EQ(e.logout, 0);
    EXPECT_EQ(e.login % 60, 0);  // whole minutes
    EXPECT_EQ(UnixToLocal(e.login).hour, 10);
    EXPECT_EQ(UnixToLocal(e.login).minute, 30);

    // The test writes no template, so the login has to supply this one. In
    // @newusers("@newusers()","no") the second text is used when the count is 0, which gives "no
    // new users" below.
    EXPECT_EQ(readBytes(dir / "ambrolc.frm"),
              "[header_begin]\r\nLast callers on ZiRORO:\r\n[user_on]\r\n"
              "@name() is online on node @node().\r\n[user_off]\r\n"
              "@name() has left the system at @logout(hh.nn).\r\n[header_end]\r\n---\r\n"
              "Total @totalusers() users (@newusers(\"@newusers()\",\"no\") new users).\r\n");
    EXPECT_EQ(bulletin(), "Last callers on ZiRORO:\r\nAnn Lee is online on node 3.\r\n---\r\n"
                          "Total 1 users (no new users).\r\n");
    EXPECT_EQ(readBytes(dir / "ambrolc.000"), bulletin());
}

TEST_F(LastCallers, ALoginTakesOverTheEntryOfACallerWhoNeverLoggedOff) {
    writeEntries(
        {entry(2, "Old Bob", 600, 900), entry(3, "Ghost", 1200, 0), entry(3, "Later", 1300, 0)});
    // The login reuses an open entry of its node instead of adding one, so the list stays at
    // three. Node 2's closed entry is no candidate.
    LcLogin(3);
    auto list = entries();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Old Bob");
    EXPECT_EQ(list[1].name, "Ann Lee");  // the first open entry of node 3
    EXPECT_EQ(list[2].name, "Later");
}

TEST_F(LastCallers, ALogoutKeepsTheCountersOfThisCallOnly) {
    LcLogin(3);
    // The logout subtracts the totals stored at login: 13 - 10 = 3 messages left, 150 - 100 = 50
    // read, 7 - 7 = 0 downloads. The number of calls is not a difference and must stay at 41
    // although the user file now says 42.
    users[1].msgLeft = 13, users[1].msgRead = 150, users[1].filesDown = 7, users[1].timesOn = 42;
    writeUsers();
    // 75 minutes after 10:30 gives the 11.45 that the bulletin shows.
    clockAdvance(75 * 60);
    LcLogout(3);
    auto list = entries();
    ASSERT_EQ(list.size(), 1u);
    const LcEntry& e = list[0];
    EXPECT_EQ(e.msgLeft, 3);
    EXPECT_EQ(e.msgRead, 50);
    EXPECT_EQ(e.msgDumped, 0);
    EXPECT_EQ(e.downloaded, 0);
    EXPECT_EQ(e.calls, 41);  // as at login
    EXPECT_EQ(e.logout - e.login, 75 * 60);
    EXPECT_EQ(bulletin(),
              "Last callers on ZiRORO:\r\nAnn Lee has left the system at 11.45.\r\n---\r\n"
              "Total 1 users (no new users).\r\n");
}

TEST_F(LastCallers, ALogoutWithoutAnOpenEntryChangesNothing) {
    // Node 3 has only a closed entry and the open one belongs to node 2, so a search by node alone
    // or by open state alone would change the wrong one.
    writeEntries({entry(3, "Ann Lee", 600, 900), entry(2, "Bob", 700, 0)});
    std::string before = readBytes(dir / "ambrolc.dat");
    LcLogout(3);
    EXPECT_EQ(readBytes(dir / "ambrolc.dat"), before);
    EXPECT_TRUE(logHas("10:30 No last-callers entry is open for node 3."));
}

TEST_F(LastCallers, AResetCopiesTheBulletinAndKeepsOnlyTheCallersOnline) {
    cfg.lcOldBulletinFile = dir / "bull43";
    writeEntries(
        {entry(2, "Bob", 600, 0), entry(1, "Carl", 600, 900), entry(3, "Ann Lee", 700, 0)});
    // The reset copies the bulletin file as it stands, so one has to be on the disk first.
    GenerateBulletin();
    const std::string shown = bulletin();
    ResetLastCallers();
    EXPECT_EQ(readBytes(dir / "bull43"), shown);
    EXPECT_EQ(bulletin(), shown);  // the next login, logout or LC writes it
    auto list = entries();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Bob");
    EXPECT_EQ(list[1].name, "Ann Lee");
    EXPECT_TRUE(logHas("10:30 Last callers reseted."));
}

TEST_F(LastCallers, AFailedCopyIsLoggedAndTheResetGoesOn) {
    cfg.lcOldBulletinFile = dir / "missing/bull43";
    writeEntries({entry(1, "Carl", 600, 900)});
    GenerateBulletin();
    ResetLastCallers();
    EXPECT_TRUE(entries().empty());
    auto log = logLines();
    ASSERT_GE(log.size(), 2u);
    // Only the start of the line and its place are compared, since the error number between them
    // is not what this test fixes. The failure must come just before the line that tells of the
    // reset.
    EXPECT_EQ(log[log.size() - 2].rfind("10:30 *** DosCopy error #", 0), 0u) << log[log.size() - 2];
    EXPECT_NE(log[log.size() - 2].find(" at LASTC://resetlc ***"), std::string::npos);
    EXPECT_EQ(log.back(), "10:30 Last callers reseted.");
}

TEST_F(LastCallers, TheFirstTickOfADayResetsWhenAutomaticResetIsOn) {
    for (bool automatic : {false, true}) {
        cfg.lcAutoReset = automatic;
        writeEntries({entry(1, "Carl", 600, 900), entry(2, "Bob", 700, 0)});
        // A fresh state for each pass begins again on 8 March, so the tick at midnight is the
        // first of a new day both times. With the reset on, Carl's closed entry goes and Bob's
        // open one stays.
        ClockThreadState state(makeTime(2024, 3, 8, 23, 59, 58), 0);
        clockFreeze(makeTime(2024, 3, 8, 23, 59, 59));
        clockTick(state, 1000);  // the same day: no midnight duties
        EXPECT_EQ(entries().size(), 2u);
        clockFreeze(makeTime(2024, 3, 9, 0, 0, 0));
        clockTick(state, 2000);
        EXPECT_EQ(entries().size(), automatic ? 1u : 2u) << automatic;
    }
}

TEST_F(LastCallers, ABulletinThatCannotBeWrittenIsLoggedAndTheEntryKept) {
    // The directory does not exist, so the bulletin fails while the entry, kept in another file,
    // must still be there.
    cfg.lcBulletinFile = dir / "no-such-dir/bull42";
    LcLogin(3);
    EXPECT_EQ(entries().size(), 1u);
    EXPECT_TRUE(
        logHas("10:30 Can't create \"" + dir.path() + "no-such-dir/bull42\" (path not found)."));
}

// A disk that takes only the start of a new entry: the file keeps the entries it
// had, each whole, and the SysOp learns that the write failed.
TEST_F(LastCallers, AnEntryWrittenOnlyInPartIsTakenBack) {
    writeEntries({entry(2, "Old Bob", 600, 900), entry(1, "Cy", 700, 800)});
    const std::string before = readBytes(dir / "ambrolc.dat");
    {
        // Leaves room for 40 bytes after the two whole entries, so the new one can start but not
        // finish.
        FileSizeLimit limit(static_cast<off_t>(before.size() + 40));
        ASSERT_TRUE(limit.set());
        LcLogin(3);
    }
    EXPECT_EQ(readBytes(dir / "ambrolc.dat"), before);
    EXPECT_TRUE(logHas("10:30 General failure while writing \"ambrolc.dat\"."));
}

TEST_F(LastCallers, TheCommandsAtTheConsoleRebuildShowAndReset) {
    writeEntries({entry(3, "Ann Lee", 600, 0), entry(1, "Carl", 600, 900)});
    // No bulletin has been made from these entries yet, so the command must build it before
    // showing it. The total of 2 counts Carl too, who has logged off.
    local("lc");
    EXPECT_TRUE(screenHas({"Ann Lee is online on node 3."}));
    EXPECT_TRUE(screenHas({"Total 2 users (no new users)."}));
    local("lc reset");
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(LastCallers, ASecondProcessWaitsWhileAnUpdateIsUnderWay) {
    // A second robot process (an `ambro --run` beside the running one) starts its
    // login just after this one has read the entries and before it writes its own.
    writeEntries({entry(2, "Bob", 600, 900)});
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The fork comes before the read hook is set, so the child runs without the hook and waits at
    // the pipe until the parent lets it go.
    pid_t child = fork();
    if (child == 0) {
        char go = 0;
        if (read(ready[0], &go, 1) != 1)
            _exit(1);
        LcLogin(1);
        // Leaves at once, without running the exit handlers or flushing the output buffers that
        // the child inherited from the test program.
        _exit(0);
    }
    const std::string data = dir / "ambrolc.dat";
    int reads = 0;
    filesSetReadHook([&](int fd) {
        char target[4096] = {};
        // The link under /proc names the file behind the descriptor, so that only reads of
        // ambrolc.dat are counted. The buffer is zeroed and one byte is held back because readlink
        // adds no terminator.
        std::string link = "/proc/self/fd/" + std::to_string(fd);
        if (readlink(link.c_str(), target, sizeof target - 1) < 0 || data != target)
            return 0;
        if (++reads == 2) {  // the entries are read; the end of the file is next
            char go = 1;
            // The pause gives the child time to try its login while this process has read the old
            // list but not yet written. If the child did not wait, one login would overwrite the
            // other.
            if (write(ready[1], &go, 1) == 1)
                usleep(300 * 1000);
        }
        return 0;
    });
    LcLogin(3);
    // The hook refers to local variables of this test, so it must be gone before they are.
    filesSetReadHook({});
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto list = entries();
    ASSERT_EQ(list.size(), 3u);
    // Ann in second place and node 1 in third show that the child added its entry after this login
    // had finished.
    EXPECT_EQ(list[1].name, "Ann Lee");
    EXPECT_EQ(list[2].node, 1);
    close(ready[0]);
    close(ready[1]);
}

TEST_F(LastCallers, OperationsOnSeveralThreadsLoseNoEntry) {
    writeNodes({{1, "Carl", "Carl"}, {2, "Bob", "Bob"}, {3, "Ann", "Ann Lee"}});
    constexpr int rounds = 10;
    auto calls = [](int node) {
        for (int i = 0; i < rounds; i++) {
            LcLogin(node);
            GenerateBulletin();
            LcLogout(node);
        }
    };
    std::thread a(calls, 1), b(calls, 2), c(calls, 3);
    a.join();
    b.join();
    c.join();
    auto list = entries();
    // Each thread closes its own node's entry before its next login, so every login adds one: 3 *
    // 10 = 30. A lost update would show as a missing entry or as one still open.
    ASSERT_EQ(list.size(), size_t(3 * rounds));
    for (const LcEntry& e : list)
        EXPECT_NE(e.logout, 0);
}

TEST(Bulletin, TotalsRunWithTheEntriesAndTheFooterHasTheFinalOnes) {
    // There is no fixture here, and composing reads the global configuration, so the test sets it
    // itself.
    SetConfigDefaults();
    cfg.lcShortList = true;
    cfg.lcShowToNode = 2;
    // Text before the first tag is dropped, and tags count in any case and with blanks around
    // them. Empty lines vanish from the output, while the indent of "  #" is kept.
    const std::vector<std::string> tpl = {
        "ignored before any tag",
        "[HEADER_BEGIN]  ",
        "Callers: @totalusers(), online @onlineusers()",
        "",
        "  [user_on]",
        "on @name()",
        "",
        "  #@onlineusers()",
        "[user_off]",
        "off @name() @online(h:nn) @timeson(\"old\",\"new\")",
        "[header_end]",
        "Total @totalusers(), online lines @onlineusers(), new @newusers(), time @totaltime(h:nn)",
    };
    std::vector<LcEntry> list = {
        entry(1, "Carl", 600, 600 + 3600, 0),
        entry(2, "Bob", 700, 0),
        entry(3, "Ann Lee", 800, 800 + 600),
    };
    BulletinText out = composeBulletin(tpl, list);
    // The header comes before the entries and so shows zeros; the footer has the sums. The time is
    // 3600 + 600 = 4200 seconds, or 1:10, as Bob's open entry adds nothing. Carl, with 0 calls, is
    // the one new user.
    EXPECT_EQ(out.bulletin, "Callers: 0, online 0\r\n"
                            "off Carl 1:00 new\r\n"
                            "on Bob\r\n  #2\r\n"
                            "off Ann Lee 0:10 old\r\n"
                            "Total 3, online lines 2, new 1, time 1:10\r\n");
    // The short list leaves out Carl, who comes before node 2's entry, yet its totals still count
    // him.
    EXPECT_EQ(out.shortList, "Callers: 0, online 0\r\n"
                             "on Bob\r\n  #2\r\n"
                             "off Ann Lee 0:10 old\r\n"
                             "Total 3, online lines 2, new 1, time 1:10\r\n");
}

TEST(Bulletin, TemplatesWithoutTagsOrWithLongSectionsAreHeldToTheRules) {
    SetConfigDefaults();
    std::vector<LcEntry> list = {entry(1, "Carl", 600, 0)};
    BulletinText none = composeBulletin({"@name() is here", "plain text"}, list);
    EXPECT_EQ(none.bulletin, "");
    EXPECT_EQ(none.shortList, "");

    std::vector<std::string> tpl = {"[user_on]"};
    // Twelve lines go into the section and only the first ten come out; the rest are dropped
    // without spoiling the bulletin.
    for (int i = 1; i <= 12; i++)
        tpl.push_back("line " + std::to_string(i));
    std::string expect;
    for (int i = 1; i <= 10; i++)
        expect += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(composeBulletin(tpl, list).bulletin, expect);

    cfg.lcShortList = false;
    EXPECT_EQ(composeBulletin(tpl, list).shortList, "");
}

// A template saved by a Linux editor is UTF-8; the bulletin is the board's CP437, the
// same bytes as from the template's CP437 twin, with "?" for what CP437 lacks.
TEST_F(LastCallers, AUtf8TemplateGivesTheBulletinOfItsCp437Twin) {
    const std::string utf8 =
        "[header_begin]\r\n\xE2\x95\x90\xE2\x95\x90 Viimeiset soittajat \xE2\x80\x93 "
        "K\xC3\xA4rp\xC3\xA4 \xE2\x95\x90\xE2\x95\x90\r\n[user_on]\r\n"
        "\xE2\x94\x82 @name() on linjalla @node() \xE2\x94\x82\r\n"
        "[header_end]\r\n\xE2\x94\x94\xE2\x94\x80\xE2\x94\x98 \xE2\x82\xAC\r\n";
    const std::string cp437 =
        "[header_begin]\r\n\xCD\xCD Viimeiset soittajat ? K\x84rp\x84 \xCD\xCD\r\n"
        "[user_on]\r\n\xB3 @name() on linjalla @node() \xB3\r\n"
        "[header_end]\r\n\xC0\xC4\xD9 ?\r\n";
    std::string bulletins[2];
    for (int i = 0; i < 2; i++) {
        writeTemplate(i == 0 ? utf8 : cp437);
        LcLogin(3);
        bulletins[i] = bulletin();
        EXPECT_EQ(readBytes(dir / "ambrolc.frm"), i == 0 ? utf8 : cp437);  // left as it is
        // Both passes start from an empty list, so that only the template can make the two
        // bulletins differ.
        writeEntries({});
    }
    EXPECT_EQ(bulletins[0], bulletins[1]);
    // Equal bulletins could still both be wrong, so the bytes are checked too: E2 95 90 becomes CD
    // and C3 A4 becomes 84.
    EXPECT_EQ(bulletins[0], "\xCD\xCD Viimeiset soittajat ? K\x84rp\x84 \xCD\xCD\r\n"
                            "\xB3 Ann Lee on linjalla 3 \xB3\r\n\xC0\xC4\xD9 ?\r\n");
}
