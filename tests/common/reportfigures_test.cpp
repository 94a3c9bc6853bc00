// The report figures on their own: from data handed in, with no robot, no
// configuration, no node and nothing sent or logged.
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "bbbs/areas.h"
#include "bbbs/nodelog.h"
#include "common/reportfigures.h"
#include "support/fixture.h"

namespace {

StatDay day(int32_t number, int32_t um, int32_t uc, int32_t umin, int32_t nm, int32_t nc,
            int32_t nmin) {
    StatDay d;
    d.dayNumber = number;
    d.userMessages = um, d.userCalls = uc, d.userMinutes = umin;
    d.netMessages = nm, d.netCalls = nc, d.netMinutes = nmin;
    return d;
}

// A scan over records held in memory, from record `first`; `fails` makes it report a
// read fault after visiting every record.
UserScan memoryScan(const std::vector<UserRecord>& users, bool fails = false) {
    auto bytes = std::make_shared<std::vector<std::string>>();
    for (const UserRecord& u : users)
        bytes->push_back(recordBytes(u, encodeUserRecord));
    return [bytes, fails](int32_t first, const UserVisit& visit) {
        for (size_t k = size_t(first); k < bytes->size(); k++)
            if (!visit(int32_t(k), (*bytes)[k]))
                return true;
        return !fails;
    };
}

UserRecord user(const char* name, const char* birth, int32_t msgs = 0, int32_t filesUp = 0) {
    UserRecord u;
    u.name = name;
    u.birthDate = birth;
    u.msgLeft = msgs;
    u.filesUp = filesUp;
    return u;
}

}  // namespace

TEST(ReportFigures, WeekSumsWrapAt32BitsAndDayShareCountsAnEmptyWeekAsOne) {
    StatRecord rec;
    rec.days[0] = day(100, INT32_MAX, 1, 0, 1, 0, 0);  // user + net messages wrap
    rec.days[6] = day(106, 0, 6, 0, 0, 0, 0);
    StatFigures s = statFigures(rec);
    EXPECT_EQ(s.days[0].messages, INT32_MIN);
    EXPECT_EQ(s.days[6].dayNumber, 106);
    EXPECT_EQ(s.calls, 7);
    EXPECT_DOUBLE_EQ(s.callsPerDay, 1.0);

    std::optional<DayFigures> d = dayFigures(rec, 6);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->dayNumber, 106);
    // 6 of 7 user calls a week: 6 * 100 / (7 / 7.0) per cent of the daily average.
    EXPECT_DOUBLE_EQ(d->users.calls.percent, 600.0);
    // No net calls all week: the total counts as 1, so 0 calls give 0 %, not a NaN.
    EXPECT_DOUBLE_EQ(d->net.calls.percent, 0.0);
    EXPECT_FALSE(dayFigures(rec, 7));
    EXPECT_FALSE(dayFigures(rec, -1));
}

TEST(ReportFigures, RecTakesTheEarliestOfTheBusiestDays) {
    StatRecord rec;
    EXPECT_FALSE(recFigures(rec).found);
    rec.days[2] = day(2, 3, 0, 0, 2, 0, 0);
    rec.days[5] = day(5, 1, 0, 0, 4, 0, 0);
    RecFigures r = recFigures(rec);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.dayNumber, 2);
    EXPECT_EQ(r.messages, 5);
    EXPECT_EQ(r.userMessages, 3);
    EXPECT_EQ(r.netMessages, 2);
}

TEST(ReportFigures, UserFiguresComeFromWhateverScanIsHandedIn) {
    const std::vector<UserRecord> users = {
        user("SYSOP", "1.1.50", 999, 999),  // record 0 takes no part in USTAT
        user("ANNA", "15.3.90", 5, 2),
        user("BERT", "1.12.99", 5, 7),  // equal messages: the earlier record stays
        user("ANNA", "30.6.80", 1, 0),  // ME takes the last record of the name
    };
    std::optional<UstatFigures> u = ustatFigures(memoryScan(users));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->messages.name, "ANNA");
    EXPECT_EQ(u->messages.count, 5);
    EXPECT_EQ(u->filesUp.name, "BERT");
    EXPECT_EQ(u->filesUp.count, 7);

    std::optional<MeFigures> me = meFigures(memoryScan(users), "ANNA");
    ASSERT_TRUE(me);
    EXPECT_TRUE(me->found);
    EXPECT_EQ(me->index, 3);
    std::optional<ProfileFigures> p = profileFigures(memoryScan(users), "ANNA");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->index, 1);
    EXPECT_EQ(p->rec.birthDate, "15.3.90");

    // A file that fails gives no USTAT, ME or USER figures ...
    EXPECT_FALSE(ustatFigures(memoryScan(users, true)));
    EXPECT_FALSE(meFigures(memoryScan(users, true), "ANNA"));
    // ... but AGE and HORO keep what they counted before the fault.
    AgeFigures a = ageFigures(memoryScan(users, true), CivilDate{2027, 1, 3});
    EXPECT_FALSE(a.read);
    EXPECT_EQ(a.users, 4);
    EXPECT_EQ(a.count[ageBuckets - 1], 3);  // 77, 36 and 46: 28+
    EXPECT_EQ(a.count[27 - 9], 1);          // 27 on 3 January 2027, 28 in December
    EXPECT_EQ(a.most, 3);

    HoroFigures h = horoFigures(memoryScan(users), "BERT");
    EXPECT_TRUE(h.read);
    EXPECT_EQ(h.users, 4);
    EXPECT_EQ(h.own, 8);  // 1 December: Jousimies
    std::array<int32_t, 12> signs{};
    signs[9] = signs[11] = signs[8] = signs[3] = 1;  // 1.1, 15.3, 1.12, 30.6
    EXPECT_EQ(h.count, signs);
    EXPECT_EQ(h.most, 1);
}

TEST(ReportFigures, BusyGroupReadsEachNodeThroughTheReaderAndStopsAtOneThatFails) {
    std::map<std::string, std::string> logs = {
        {"1", nodeLogLineText("270103", "10:00", NodeLogEvent::Login, "A") + "\n" +
                  nodeLogLineText("270103", "10:30", NodeLogEvent::Logout, "A") + "\n"},
        {"2", nodeLogLineText("270102", "10:00", NodeLogEvent::Login, "B") + "\n" +
                  nodeLogLineText("270102", "11:00", NodeLogEvent::Logout, "B") + "\n"},
    };
    std::vector<std::string> asked;
    NodeLogReader reader = [&](const std::string& node, BusyGroup& group) {
        asked.push_back(node);
        auto it = logs.find(node);
        if (it == logs.end())
            return false;
        BusyLogReader lines(group);
        std::string_view text = it->second;
        for (size_t at = 0, lf; (lf = text.find('\n', at)) != std::string_view::npos; at = lf + 1)
            lines.line(text.substr(at, lf - at));
        return true;
    };
    std::optional<BusyGroup> g = busyGroupFigures("1+2", reader);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->heading, "s 1 and 2");
    EXPECT_EQ(g->earliest, "270102");
    EXPECT_EQ(g->nodes, 2);
    EXPECT_EQ(g->days, 2);
    // Node 1: 30 of 60 minutes on 1 day counted against 1 day: 50 %; then node 2 (a
    // full hour, 2 days counted by then) merges in as (50 + 50) / 2.
    EXPECT_DOUBLE_EQ(g->percent[10], 50.0);
    EXPECT_EQ(g->percent[9], 0.0);

    asked.clear();
    EXPECT_FALSE(busyGroupFigures("1+7+2", reader));
    EXPECT_EQ(asked, (std::vector<std::string>{"1", "7"}));  // nothing after the failure
    EXPECT_EQ(busyGroupsOf("  1+2   3 "), (std::vector<std::string>{"1+2", "3"}));
}

TEST(ReportFigures, MstatRowsStopAtTheFileThatCannotBeOpened) {
    TempDir dir;
    writeBytes(dir / "areacfg4.dat", encodeAreaConfig({"General", "Local", "Fido"}));
    writeBytes(dir / "areausr4.dat", std::string(3 * userAreaRecordSize, '\0'));
    MessageHeader today{42, packDate(2027, 1, 3)};
    for (int i : {0, 2})
        writeBytes(dir / messageFileName(i),
                   recordBytes({}, encodeMessageHeader) + recordBytes(today, encodeMessageHeader));
    MstatInput in{dir / "areacfg4.dat", dir / "areausr4.dat", dir.path(), -1, {2027, 1, 3}};
    AreaOpener open = [](const std::string& path, FileError& failure) {
        FileHandle h;
        failure = fileOpen(path, false, h);
        return h;
    };
    MstatFigures f = mstatFigures(in, open);
    EXPECT_TRUE(f.listed);
    ASSERT_EQ(f.rows.size(), 1u);  // area 1 has no message file
    EXPECT_EQ(f.rows[0].name, "General");
    EXPECT_EQ(f.rows[0].count.today, 1);
    EXPECT_EQ(f.rows[0].count.total, 42);
    EXPECT_EQ(f.failedPath, dir / messageFileName(1));
    EXPECT_EQ(f.failure, FileError::NotFound);

    writeBytes(dir / messageFileName(1), recordBytes({}, encodeMessageHeader));
    f = mstatFigures(in, open);
    EXPECT_FALSE(f.failed());
    EXPECT_EQ(f.areas, 3);
    EXPECT_EQ(f.total, 84);
    EXPECT_EQ(f.today, 2);

    in.areaUsers = dir / "missing.dat";
    f = mstatFigures(in, open);
    EXPECT_FALSE(f.listed);
    EXPECT_TRUE(f.rows.empty());
    EXPECT_EQ(f.failedPath, in.areaUsers);
}

namespace {

// Users whose counters and dates repeat, so that leaders tie across the parts' edges
// and the caller's name stands in several parts.
std::string tiedUsers(int count) {
    const char* const dates[] = {"24.12.75", "1.1.50", "30.6.80", "xx", "29.2.64", "15.3.90"};
    std::string file;
    for (int i = 0; i < count; i++) {
        UserRecord r;
        r.name = i % 97 == 5 ? "CALLER" : "U" + std::to_string(i);
        r.birthDate = dates[i % 6];
        r.msgLeft = i % 13;
        r.filesUp = i % 7 == 0 ? 50 : i % 50;
        r.filesDown = 3;
        r.kbUp = i * 7 % 1000;
        r.kbDown = (count - i) % 501;
        file += recordBytes(r, encodeUserRecord);
    }
    return file;
}

void expectSameLeader(const UstatLeader& a, const UstatLeader& b, const std::string& what) {
    EXPECT_EQ(a.set, b.set) << what;
    EXPECT_EQ(a.name, b.name) << what;
    EXPECT_EQ(a.count, b.count) << what;
}

}  // namespace

// The reports that read the file in parts at once give what one scan in turn gives:
// the earliest of equal leaders, the caller's last record, the same counts, for any
// number of parts, also more parts than records.
TEST(ReportFigures, UserFiguresInPartsAreThoseOfOneScan) {
    TempDir dir;
    for (int count : {0, 1, 3, 2000, 12001}) {
        writeBytes(dir / "users", tiedUsers(count) + std::string(100, 'x'));  // a torn end
        FileHandle h;
        ASSERT_EQ(fileOpen(dir / "users", false, h), FileError::None);
        UserScan inTurn = [&](int32_t first, const UserVisit& visit) {
            return h.seek(int64_t(first) * int64_t(userRecordSize)) &&
                   scanUserRecords(h, first, visit) == FileError::None;
        };
        UserPartScan inParts = [&](int32_t first, int parts, const UserPartVisitors& visitorOf) {
            return scanUserRecordsInParts(h, first, parts, visitorOf) == FileError::None;
        };
        const std::optional<UstatFigures> u = ustatFigures(inTurn);
        const AgeFigures a = ageFigures(inTurn, CivilDate{2027, 1, 3});
        const HoroFigures o = horoFigures(inTurn, "CALLER");
        ASSERT_TRUE(u);
        for (int parts : {1, 2, 3, 4, 7}) {
            const std::string what = std::to_string(count) + " users, " + std::to_string(parts);
            const std::optional<UstatFigures> up = ustatFiguresInParts(inParts, parts);
            ASSERT_TRUE(up) << what;
            expectSameLeader(up->messages, u->messages, what);
            expectSameLeader(up->filesUp, u->filesUp, what);
            expectSameLeader(up->filesDown, u->filesDown, what);
            expectSameLeader(up->kbUp, u->kbUp, what);
            expectSameLeader(up->kbDown, u->kbDown, what);
            const AgeFigures ap = ageFiguresInParts(inParts, parts, CivilDate{2027, 1, 3});
            EXPECT_EQ(ap.count, a.count) << what;
            EXPECT_EQ(ap.users, a.users) << what;
            EXPECT_DOUBLE_EQ(ap.average, a.average) << what;
            EXPECT_EQ(ap.ticks, a.ticks) << what;
            const HoroFigures op = horoFiguresInParts(inParts, parts, "CALLER");
            EXPECT_EQ(op.count, o.count) << what;
            EXPECT_EQ(op.own, o.own) << what;
            EXPECT_EQ(op.averageDay, o.averageDay) << what;
            EXPECT_EQ(op.ticks, o.ticks) << what;
        }
    }
}
