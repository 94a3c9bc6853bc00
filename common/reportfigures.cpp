#include "common/reportfigures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "bbbs/areas.h"
#include "bbbs/birthdate.h"
#include "bbbs/bytes.h"
#include "bbbs/nodelog.h"
#include "common/convert.h"
#include "platform/lines.h"
#include "platform/readahead.h"

namespace {

int32_t mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// --- dd.mm

// The six weekly totals, each 0 replaced by 1.
struct WeekTotals {
    int32_t userMessages = 0, userMinutes = 0, userCalls = 0;
    int32_t netMessages = 0, netMinutes = 0, netCalls = 0;
};

WeekTotals weekTotals(const StatRecord& rec) {
    WeekTotals w;
    for (const StatDay& d : rec.days) {
        w.userMessages = add32(w.userMessages, d.userMessages);
        w.userMinutes = add32(w.userMinutes, d.userMinutes);
        w.userCalls = add32(w.userCalls, d.userCalls);
        w.netMessages = add32(w.netMessages, d.netMessages);
        w.netMinutes = add32(w.netMinutes, d.netMinutes);
        w.netCalls = add32(w.netCalls, d.netCalls);
    }
    for (int32_t* t : {&w.userMessages, &w.userMinutes, &w.userCalls, &w.netMessages, &w.netMinutes,
                       &w.netCalls})
        if (*t == 0)
            *t = 1;
    return w;
}

// A day's value against the weekly total's daily average.
DayValue againstWeek(int32_t value, int32_t weekTotal) {
    return {value, mul32(value, 100) / (weekTotal / 7.0)};
}

DaySection section(int32_t msgs, int32_t calls, int32_t minutes, int32_t weekMsgs,
                   int32_t weekCalls, int32_t weekMinutes) {
    return {againstWeek(msgs, weekMsgs), againstWeek(calls, weekCalls),
            againstWeek(minutes, weekMinutes)};
}

// --- user file

const uint8_t* bytesOf(std::string_view record) {
    return reinterpret_cast<const uint8_t*>(record.data());
}
int32_t getField(std::string_view record, size_t offset) {
    return getLe32(bytesOf(record) + offset);
}

void offer(UstatLeader& l, std::string_view recordName, int32_t value) {
    if (l.set && value <= l.count)
        return;  // the earlier of equal records stays
    l.set = true;
    l.name.assign(recordName);
    l.count = value;
}

// --- AGE and HORO

struct Sign {
    int firstDay, lastDay;  // days of the year
};
// Kauris also holds the days 1-19, handled where the sign is found.
constexpr Sign signs[12] = {
    {80, 110},  {111, 140}, {141, 171}, {172, 201}, {202, 233}, {234, 265},
    {266, 295}, {296, 326}, {327, 354}, {355, 365}, {20, 49},   {50, 79},
};
constexpr int capricorn = 9;

int ageOn(const BirthDate& b, const CivilDate& t) {
    int age = t.year - b.year;
    if (t.month < b.month || (t.month == b.month && t.day < b.day))
        age--;
    return age;
}

// The sign of every day of the year, looked up once per user of a big file.
struct SignTable {
    int8_t byDay[366];
};

constexpr SignTable makeSignTable() {
    SignTable t{};
    for (int doy = 0; doy < 366; doy++) {
        t.byDay[doy] = doy >= 1 && doy <= 19 ? int8_t(capricorn) : int8_t(-1);
        for (int s = 0; s < 12; s++)
            if (doy >= signs[s].firstDay && doy <= signs[s].lastDay)
                t.byDay[doy] = int8_t(s);
    }
    return t;
}

constexpr SignTable signTable = makeSignTable();

inline int signOfDay(int doy) { return doy >= 0 && doy < 366 ? signTable.byDay[doy] : -1; }

// The field as stored; the reader stops at its NUL.
std::string_view birthField(std::string_view record) {
    return record.substr(userfield::birthDate, userfield::shortWidth);
}

// The record's name equals `name`: its bytes, then the field's end or a NUL. Cheaper
// than cutting the name out of every record of a big file.
bool isNamed(std::string_view record, const std::string& name) {
    const size_t n = name.size();
    if (n > userfield::nameWidth ||
        (n < userfield::nameWidth && record[userfield::name + n] != '\0'))
        return false;  // a name of another length
    if (n > 0 &&
        (record[userfield::name] != name[0] || record[userfield::name + n - 1] != name[n - 1]))
        return false;
    return record.compare(userfield::name, n, name) == 0;
}

int ageBucket(int age) {
    if (age < 10)
        return 0;
    return age >= 28 ? ageBuckets - 1 : age - 9;
}

// Ticks t1..tn: the running sums of M / divisor, each truncated.
std::array<int, 7> ticks(int32_t most, double divisor, int count) {
    std::array<int, 7> t{};
    double step = most / divisor, sum = 0;
    for (int k = 0; k < count; k++) {
        sum += step;
        t[static_cast<size_t>(k)] = static_cast<int>(std::trunc(sum));
    }
    return t;
}

template <size_t N> int32_t largest(const std::array<int32_t, N>& count) {
    int32_t most = 0;
    for (int32_t c : count)
        most = std::max(most, c);
    return most;
}

// --- USTAT, AGE and HORO counted record by record: one count for a whole scan, or
// one for each part of a scan in parts, merged in the parts' order afterwards.

struct UstatCount {
    UstatFigures f;
    bool add(std::string_view record) {
        std::string_view name = userRecordName(record);
        offer(f.messages, name, getField(record, userfield::msgLeft));
        offer(f.filesUp, name, getField(record, userfield::filesUp));
        offer(f.filesDown, name, getField(record, userfield::filesDown));
        offer(f.kbUp, name, getField(record, userfield::kbUp));
        offer(f.kbDown, name, getField(record, userfield::kbDown));
        return true;
    }
    // A later part's leader takes over only with more, as a later record would.
    void merge(const UstatCount& later) {
        for (auto [mine, theirs] :
             {std::pair{&f.messages, &later.f.messages}, std::pair{&f.filesUp, &later.f.filesUp},
              std::pair{&f.filesDown, &later.f.filesDown}, std::pair{&f.kbUp, &later.f.kbUp},
              std::pair{&f.kbDown, &later.f.kbDown}})
            if (theirs->set)
                offer(*mine, theirs->name, theirs->count);
    }
};

template <size_t N>
void addCounts(std::array<int32_t, N>& into, const std::array<int32_t, N>& more) {
    for (size_t k = 0; k < N; k++)
        into[k] += more[k];
}

struct AgeCount {
    explicit AgeCount(const CivilDate& today) : today(today) {}
    CivilDate today;
    std::array<int32_t, ageBuckets> count{};
    int32_t users = 0;
    int64_t sum = 0;
    bool add(std::string_view record) {
        BirthDate b;
        if (!parseBirthDate(birthField(record), b))
            return true;
        int age = ageOn(b, today);
        if (age == -1)
            return true;  // what an unreadable date gives, so it stands for one
        sum += age;
        users++;
        count[static_cast<size_t>(ageBucket(age))]++;
        return true;
    }
    void merge(const AgeCount& later) {
        addCounts(count, later.count);
        users += later.users;
        sum += later.sum;
    }
    AgeFigures figures(bool read) const {
        AgeFigures f;
        f.read = read;
        f.count = count;
        f.users = users;
        f.most = largest(f.count);
        f.ticks = ticks(f.most, 7.1, 7);
        f.average = users == 0 ? 0.0 : double(sum) / users;
        return f;
    }
};

struct HoroCount {
    explicit HoroCount(const std::string& caller) : caller(caller) {}
    const std::string& caller;
    std::array<int32_t, 12> count{};
    int32_t users = 0;
    int64_t days = 0;
    int own = -1;
    bool add(std::string_view record) {
        BirthDate b;
        if (!parseBirthDate(birthField(record), b))
            return true;
        int doy = birthDayOfYear(b);
        int sign = signOfDay(doy);
        if (sign < 0)
            return true;  // a day so far past its month's end that no sign holds it
        days += doy;
        users++;
        count[static_cast<size_t>(sign)]++;
        if (isNamed(record, caller))
            own = sign;
        return true;
    }
    // The caller's last record is the one that counts: a later part's, when it has one.
    void merge(const HoroCount& later) {
        addCounts(count, later.count);
        users += later.users;
        days += later.days;
        if (later.own >= 0)
            own = later.own;
    }
    HoroFigures figures(bool read) const {
        HoroFigures f;
        f.read = read;
        f.count = count;
        f.users = users;
        f.own = own;
        f.most = largest(f.count);
        f.ticks = ticks(f.most, 6.1, 6);
        f.averageDay = users == 0 ? 0 : static_cast<int>(std::lround(double(days) / users));
        return f;
    }
};

// One count a part, each fed by its own part's records; read is false when the scan
// failed.
template <typename Count, typename... Args>
std::vector<Count> countInParts(const UserPartScan& scan, int32_t first, int parts, bool& read,
                                const Args&... args) {
    std::vector<Count> counts;
    for (int k = 0; k < std::max(1, parts); k++)
        counts.emplace_back(args...);
    read = scan(first, int(counts.size()), [&](int part) -> UserVisit {
        Count& c = counts[size_t(part)];
        return [&c](int32_t, std::string_view record) { return c.add(record); };
    });
    return counts;
}

// --- BUSYHOUR

constexpr int dayMinutes = 1440;

std::string clockText(int minute) {
    char t[6] = {char('0' + minute / 600),     char('0' + minute / 60 % 10), ':',
                 char('0' + minute % 60 / 10), char('0' + minute % 10),      0};
    return t;
}

// The first minute of the day whose "hh:mm" does not come before `logout` in text
// order, or 1440 when every one does. The texts of the day's minutes rise with the
// minutes, so a search finds it for any text.
int firstMinuteNotBefore(std::string_view logout) {
    int lo = 0, hi = dayMinutes;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (clockText(mid) < logout)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

inline int callMinutes(int login, std::string_view logout) {
    // A logout time goes on past midnight: 22:00 to 01:00 is three hours, and a
    // logout at an earlier clock time than the login means the night has passed.
    int exact = nodeLogClockMinutes(logout);
    if (exact >= 0) {
        int minutes = exact - login;
        if (minutes < 0)
            minutes += dayMinutes;
        return minutes == 0 ? 1 : minutes;
    }
    // Any other text is compared with the clock's texts as they come, up to a day.
    int stop = firstMinuteNotBefore(logout);
    if (stop >= dayMinutes)
        return dayMinutes;
    if (login == dayMinutes - 1)
        return stop + 1;  // from 23:59 the next minute is 00:00
    return stop > login ? stop - login : 1;
}

// Adds a call's minutes hour by hour, on past midnight.
void countMinutes(BusyGroup& g, int from, int count) {
    int hour = from / 60, minute = from - hour * 60;
    while (count > 0) {
        int take = std::min(count, 60 - minute);
        g.minutes[static_cast<size_t>(hour)] += take;
        count -= take;
        minute = 0;
        if (++hour == 24)
            hour = 0;
    }
}

bool sameDate(std::string_view a, std::string_view b) {
    if (a.size() == 6 && b.size() == 6)
        return std::memcmp(a.data(), b.data(), 6) == 0;
    return a == b;
}

// One line of a node log into the group: the login minute of the last login line
// (-1 when none or not a time) and the date of the dated line before go on from line
// to line. Inline with fixed-width compares, since a busy node's log has millions of
// lines; the fields are those parseNodeLogLine gives.
// A part of a log read on its own knows no login before its first login line: its
// logouts before that wait in `early` for the parts before it.
constexpr int loginNotKnown = -2;

[[gnu::always_inline]] inline void busyLogLine(BusyGroup& g, int& login, std::string& previousDate,
                                               std::string_view text,
                                               std::vector<std::string>* early = nullptr) {
    const size_t n = text.size();
    if (n == 0)
        return;
    const char* p = text.data();
    const std::string_view date(p, n < 6 ? n : 6);
    if (p[0] == ' ' && date.find_first_not_of(' ') == std::string_view::npos)
        return;  // a continuation line
    // The date of the line before has been weighed against the earliest already.
    if (!sameDate(date, previousDate)) {
        if (date < std::string_view(g.earliest))
            g.earliest.assign(date);
        previousDate.assign(date);
        g.days++;
    }
    if (n < 19 || p[13] != 'L' || p[14] != 'o' || p[15] != 'g')
        return;
    if (std::memcmp(p + 16, "in:", 3) == 0)
        login = nodeLogClockMinutes(std::string_view(p + 7, 5));
    else if (std::memcmp(p + 16, "out", 3) == 0 && login >= 0)
        countMinutes(g, login, callMinutes(login, std::string_view(p + 7, 5)));
    else if (login == loginNotKnown && early && std::memcmp(p + 16, "out", 3) == 0)
        early->emplace_back(p + 7, 5);
}

// What one part of a node log gives on its own, to be joined to the parts before it.
struct BusyPart {
    BusyGroup g;  // its minutes, its date changes (its first dated line counting) and earliest
    std::string firstDate, lastDate;  // of its dated lines; empty when it has none
    int login = loginNotKnown;        // after its last line
    std::vector<std::string> early;   // logout times before its first login line
    FileError error = FileError::None;
};

// Calls visit with each line that begins at or after `from` and before `to` (-1: to
// the end), as forEachLineAhead cuts them: a line that begins before `from` belongs
// to the part before (unless this is the first part), one that goes on past `to` is
// read to its end.
template <typename Visit>
FileError forEachLineOfPart(const FileHandle& file, int64_t from, int64_t to, bool first,
                            Visit&& visit) {
    auto withoutCr = [](const char* p, size_t n) {
        return std::string_view(p, n > 0 && p[n - 1] == '\r' ? n - 1 : n);
    };
    std::string buf(BlockReader::defaultBlockSize, '\0');
    std::string carry;
    bool skipping = !first;  // through the end of the line that `from` may be inside
    int64_t pos = skipping ? from - 1 : from;
    for (;;) {
        const ssize_t got = file.readSomeAt(pos, buf.data(), buf.size());
        if (got < 0)
            return fileErrorFromErrno(errno);
        if (got == 0)
            break;
        const char* p = buf.data();
        const char* const end = p + got;
        if (skipping) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(got)));
            if (!nl) {
                pos += got;
                continue;
            }
            p = nl + 1;
            skipping = false;
            if (to >= 0 && pos + (p - buf.data()) >= to)
                return FileError::None;
        }
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl) {
                carry.append(p, size_t(end - p));
                break;
            }
            if (carry.empty()) {
                visit(withoutCr(p, size_t(nl - p)));
            } else {
                carry.append(p, size_t(nl - p));
                visit(withoutCr(carry.data(), carry.size()));
                carry.clear();
            }
            p = nl + 1;
            if (to >= 0 && pos + (p - buf.data()) >= to)
                return FileError::None;
        }
        pos += got;
    }
    if (!carry.empty())
        visit(withoutCr(carry.data(), carry.size()));
    return FileError::None;
}

// Joins a part to the group after the parts before it: its early logouts count from
// the login the parts before left, its first date is a change only when it differs
// from their last.
void joinBusyPart(BusyGroup& g, int& login, std::string& lastDate, const BusyPart& part) {
    if (login >= 0)
        for (const std::string& logout : part.early)
            countMinutes(g, login, callMinutes(login, logout));
    for (size_t h = 0; h < 24; h++)
        g.minutes[h] += part.g.minutes[h];
    g.days += part.g.days;
    if (!part.firstDate.empty() && sameDate(part.firstDate, lastDate))
        g.days--;
    if (part.g.earliest < g.earliest)
        g.earliest = part.g.earliest;
    if (part.login != loginNotKnown)
        login = part.login;
    if (!part.lastDate.empty())
        lastDate = part.lastDate;
}

std::vector<std::string> splitAt(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = s.find(sep, start)) != std::string::npos; start = p + 1)
        out.push_back(s.substr(start, p - start));
    out.push_back(s.substr(start));
    return out;
}

void addToHeading(BusyGroup& g, const std::string& t, bool last) {
    if (!last)
        g.heading = g.heading.empty() ? "s " + t : g.heading + ", " + t;
    else
        g.heading = g.heading.empty() ? " " + t : g.heading + " and " + t;
}

// --- MSTAT

// Records read per transfer from the end of a message file: about a week of a busy
// area in one or two reads.
constexpr int64_t readBackRecords = 64;

struct Dates {
    CalendarDate today, yesterday, stop;
};

Dates datesOf(CalendarDate today) {
    Dates d;
    d.today = today;
    d.yesterday = dayBefore(d.today);
    d.stop = d.yesterday;
    for (int k = 0; k < 7; k++)
        d.stop = dayBefore(d.stop);
    return d;
}

CalendarDate dateOf(uint32_t packed) {
    PackedDate p = unpackDate(packed);
    return {p.year, p.month, p.day};
}

// Counts from the last record towards record 1, in blocks read from the end.
AreaCount countArea(FileHandle& file, const Dates& dates) {
    AreaCount c;
    int64_t records = file.size() / int64_t(messageRecordSize);
    std::string block;
    for (int64_t end = records; end > 1;) {
        int64_t first = std::max<int64_t>(1, end - readBackRecords);
        block.resize(size_t(end - first) * messageRecordSize);
        if (!file.seek(first * int64_t(messageRecordSize)) ||
            !file.readAll(block.data(), block.size()))
            return c;
        for (int64_t r = end - 1; r >= first; r--) {
            const MessageHeader h = decodeMessageHeader(
                recordSpan<messageRecordSize>(block, size_t(r - first) * messageRecordSize));
            CalendarDate d = dateOf(h.messageDate);
            if (d == dates.today)
                c.today++;
            else if (d == dates.yesterday)
                c.yesterday++;
            c.total = h.totalValue;
            if (d < dates.stop)
                return c;
        }
        end = first;
    }
    return c;
}

bool inSelection(FileHandle& userAreas, int64_t record) {
    std::string r(userAreaRecordSize, '\0');
    if (!userAreas.seek(record * int64_t(userAreaRecordSize)) ||
        !userAreas.readAll(r.data(), r.size()))
        return false;  // beyond the end: not selected
    return (decodeUserAreaFlags(recordSpan<userAreaRecordSize>(r)) & areaSelectedBit) != 0;
}

bool readAreaName(FileHandle& areas, int32_t i, std::string& name) {
    std::string r(areaRecordSize, '\0');
    if (!areas.seek(areaRecordOffset(i)) || !areas.readAll(r.data(), r.size()))
        return false;
    name = decodeAreaName(recordSpan<areaRecordSize>(r));
    return true;
}

// --- LIST

constexpr size_t maxListLine = 255;

bool isHeader(std::string_view line) { return !line.empty() && line[0] == ':'; }

}  // namespace

DayTotals dayTotals(const StatDay& d) {
    return {d.dayNumber, add32(d.userMessages, d.netMessages), add32(d.userCalls, d.netCalls),
            add32(d.userMinutes, d.netMinutes)};
}

StatFigures statFigures(const StatRecord& rec) {
    StatFigures f;
    for (size_t k = 0; k < statDayCount; k++) {
        const DayTotals d = dayTotals(rec.days[k]);
        f.days[k] = d;
        f.messages = add32(f.messages, d.messages);
        f.calls = add32(f.calls, d.calls);
        f.minutes = add32(f.minutes, d.minutes);
    }
    f.messagesPerDay = f.messages / 7.0;
    f.callsPerDay = f.calls / 7.0;
    f.minutesPerDay = f.minutes / 7.0;
    return f;
}

std::optional<DayFigures> dayFigures(const StatRecord& rec, int dayIndex) {
    if (dayIndex < 0 || dayIndex >= static_cast<int>(statDayCount))
        return std::nullopt;
    const StatDay& d = rec.days[static_cast<size_t>(dayIndex)];
    const DayTotals all = dayTotals(d);
    const WeekTotals w = weekTotals(rec);
    DayFigures f;
    f.dayNumber = d.dayNumber;
    f.users = section(d.userMessages, d.userCalls, d.userMinutes, w.userMessages, w.userCalls,
                      w.userMinutes);
    f.net =
        section(d.netMessages, d.netCalls, d.netMinutes, w.netMessages, w.netCalls, w.netMinutes);
    f.all = section(all.messages, all.calls, all.minutes, add32(w.userMessages, w.netMessages),
                    add32(w.userCalls, w.netCalls), add32(w.userMinutes, w.netMinutes));
    return f;
}

RecFigures recFigures(const StatRecord& rec) {
    RecFigures f;
    for (const StatDay& d : rec.days) {
        int32_t v = add32(d.userMessages, d.netMessages);
        if (v > f.messages) {  // strictly greater: the earliest of equal days wins
            f.found = true;
            f.dayNumber = d.dayNumber;
            f.messages = v;
            f.userMessages = d.userMessages;
            f.netMessages = d.netMessages;
        }
    }
    return f;
}

InfobarFigures infobarFigures(const StatRecord& rec) { return {rec.today(), rec.yesterday()}; }

FullmoonFigures fullmoonFigures(int age) {
    if (isFullMoonAge(age))
        return {true, 0};
    return {false, age < 17 ? 14 - age : 43 - age};
}

Y2kFigures y2kFigures(int64_t t) {
    if (t < year2000)
        return {true, year2000 - t};
    return {false, t - year2000};
}

std::optional<MeFigures> meFigures(const UserScan& scan, const std::string& upperName) {
    MeFigures s;
    bool read = scan(0, [&](int32_t index, std::string_view record) {
        auto limit = int16_t(getLe16(bytesOf(record) + userfield::timeLimit));
        s.limitSum += limit;
        if (limit != 0)
            s.limitedUsers++;
        // The last record of the name is the caller's.
        if (userRecordName(record) == upperName) {
            s.found = true;
            s.index = index;
            (void)decodeRecordFrom(record, decodeUserRecord,
                                   s.rec);  // the scan hands whole records
        }
        return true;
    });
    if (!read)
        return std::nullopt;
    return s;
}

std::optional<UstatFigures> ustatFigures(const UserScan& scan) {
    UstatCount c;
    if (!scan(1, [&](int32_t, std::string_view record) { return c.add(record); }))
        return std::nullopt;
    return c.f;
}

std::optional<UstatFigures> ustatFiguresInParts(const UserPartScan& scan, int parts) {
    bool read = true;
    std::vector<UstatCount> c = countInParts<UstatCount>(scan, 1, parts, read);
    if (!read)
        return std::nullopt;
    for (size_t k = 1; k < c.size(); k++)
        c[0].merge(c[k]);
    return c[0].f;
}

std::optional<ProfileFigures> profileFigures(const UserScan& scan, const std::string& upperName) {
    ProfileFigures f;
    bool read = scan(0, [&](int32_t i, std::string_view record) {
        if (userRecordName(record) != upperName)
            return true;
        f.found = decodeRecordFrom(record, decodeUserRecord, f.rec);
        f.index = i;
        return false;
    });
    if (!read)
        return std::nullopt;
    return f;
}

int birthAgeOn(std::string_view text, const CivilDate& today) {
    BirthDate b;
    return parseBirthDate(text, b) ? ageOn(b, today) : -1;
}

int birthSignOf(std::string_view text) {
    BirthDate b;
    return parseBirthDate(text, b) ? signOfDay(birthDayOfYear(b)) : -1;
}

AgeFigures ageFigures(const UserScan& scan, const CivilDate& today) {
    AgeCount c(today);
    const bool read = scan(0, [&](int32_t, std::string_view record) { return c.add(record); });
    return c.figures(read);
}

AgeFigures ageFiguresInParts(const UserPartScan& scan, int parts, const CivilDate& today) {
    bool read = true;
    std::vector<AgeCount> c = countInParts<AgeCount>(scan, 0, parts, read, today);
    for (size_t k = 1; k < c.size(); k++)
        c[0].merge(c[k]);
    return c[0].figures(read);
}

HoroFigures horoFigures(const UserScan& scan, const std::string& upperCaller) {
    HoroCount c(upperCaller);
    const bool read = scan(0, [&](int32_t, std::string_view record) { return c.add(record); });
    return c.figures(read);
}

HoroFigures horoFiguresInParts(const UserPartScan& scan, int parts,
                               const std::string& upperCaller) {
    bool read = true;
    std::vector<HoroCount> c = countInParts<HoroCount>(scan, 0, parts, read, upperCaller);
    for (size_t k = 1; k < c.size(); k++)
        c[0].merge(c[k]);
    return c[0].figures(read);
}

int busyCallMinutes(int login, std::string_view logout) { return callMinutes(login, logout); }

void BusyLogReader::line(std::string_view text) { busyLogLine(g_, login_, previousDate_, text); }

FileError addNodeLog(FileHandle& file, BusyGroup& group) {
    int login = -1;
    std::string previousDate;
    return forEachLineAhead(file, [&](std::string_view line) {
        busyLogLine(group, login, previousDate, line);
        return true;
    });
}

FileError addNodeLogInParts(FileHandle& file, BusyGroup& group, int parts) {
    const off_t at = ::lseek(file.fd(), 0, SEEK_CUR);
    const int64_t size = file.size();
    if (parts <= 1 || at < 0 || size - int64_t(at) < parts)
        return addNodeLog(file, group);
    const int64_t start = int64_t(at), length = size - start;
    std::vector<BusyPart> part(static_cast<size_t>(parts));
    auto run = [&](int k) {
        BusyPart& p = part[size_t(k)];
        p.login = k == 0 ? -1 : loginNotKnown;  // the log's first part starts as a log does
        const int64_t from = start + length * k / parts;
        const int64_t to = k + 1 == parts ? -1 : start + length * (k + 1) / parts;
        p.error = forEachLineOfPart(file, from, to, k == 0, [&](std::string_view line) {
            busyLogLine(p.g, p.login, p.lastDate, line, &p.early);
            if (p.firstDate.empty() && !p.lastDate.empty())
                p.firstDate = p.lastDate;
        });
    };
    runInParts(parts, run);
    int login = -1;
    std::string lastDate;
    for (const BusyPart& p : part) {
        if (p.error != FileError::None)
            return p.error;
        joinBusyPart(group, login, lastDate, p);
    }
    return FileError::None;
}

void mergeBusyNode(BusyGroup& g) {
    g.nodes++;
    for (size_t h = 0; h < 24; h++) {
        double share = g.days == 0 ? 0.0 : g.minutes[h] / double(g.days) * 100 / 60;
        g.percent[h] = (g.percent[h] + share) / g.nodes;
        if (g.percent[h] > 100)
            g.percent[h] = 100;
        g.minutes[h] = 0;
    }
}

std::vector<std::string> busyGroupsOf(const std::string& args) {
    std::vector<std::string> groups;
    for (std::string& g : splitAt(args, ' '))
        if (!g.empty())
            groups.push_back(std::move(g));
    return groups;
}

std::optional<BusyGroup> busyGroupFigures(const std::string& group, const NodeLogReader& read) {
    BusyGroup g;
    std::vector<std::string> nodes = splitAt(group, '+');
    for (size_t k = 0; k < nodes.size(); k++) {
        if (!read(nodes[k], g))
            return std::nullopt;
        addToHeading(g, nodes[k], k + 1 == nodes.size());
        mergeBusyNode(g);
    }
    if (g.earliest == "::::::")
        g.earliest = "dawn of time";
    return g;
}

CalendarDate dayBefore(CalendarDate d) {
    if (--d.day >= 1)
        return d;
    if (--d.month < 1) {
        d.month = 12;
        d.year--;
    }
    d.day = DaysInMonth(d.year, d.month);
    return d;
}

MstatFigures mstatFigures(const MstatInput& in, const AreaOpener& open) {
    MstatFigures f;
    auto openOrNote = [&](const std::string& path) {
        FileError failure = FileError::None;
        FileHandle h = open(path, failure);
        if (!h) {
            f.failedPath = path;
            f.failure = failure;
        }
        return h;
    };
    FileHandle areas = openOrNote(in.areaConfig);
    if (!areas)
        return f;
    FileHandle userAreas = openOrNote(in.areaUsers);
    if (!userAreas)
        return f;
    f.listed = true;
    std::string head(areaRecordSize, '\0');
    ssize_t got = areas.readSome(head.data(), head.size());
    const int32_t count = decodeRecordOr(std::string_view(head.data(), got > 0 ? size_t(got) : 0),
                                         decodeAreaCount, 0);
    const Dates dates = datesOf(in.today);
    // The head's count lays out the selection file, but only the areas the
    // configuration holds are looked at: a damaged head may count billions.
    const int64_t held = (areas.size() - int64_t(areaConfigHeadSize)) / int64_t(areaRecordSize);
    const int32_t last = int32_t(std::max<int64_t>(0, std::min<int64_t>(held, count)));
    for (int32_t i = 0; i < last; i++) {
        if (in.user >= 0 && !inSelection(userAreas, int64_t(in.user) * count + i))
            continue;
        std::string name;
        if (!readAreaName(areas, i, name))
            break;  // the head counts more areas than the file holds
        FileHandle messages = openOrNote(in.statDir + messageFileName(i));
        if (!messages)
            return f;
        AreaCount c = countArea(messages, dates);
        f.rows.push_back({name.substr(0, 21), c});
        f.areas++;
        f.total = add32(f.total, c.total);
        f.today = add32(f.today, c.today);
        f.yesterday = add32(f.yesterday, c.yesterday);
    }
    return f;
}

ListFigures listTopicNames(std::string_view text) {
    ListFigures f;
    for (std::string_view line : textLines(text, LineEnd::CrLf, maxListLine)) {
        if (isHeader(line)) {
            std::string_view name = line.substr(1);
            name = name.substr(0, name.find(':'));
            f.lines.push_back("  " + std::string(name));
        }
    }
    return f;
}

ListFigures listTopicSearch(std::string_view text, const std::string& keyword) {
    ListFigures f;
    const std::string head = ":" + keyword;
    bool inside = false;
    for (std::string_view line : textLines(text, LineEnd::CrLf, maxListLine)) {
        if (isHeader(line)) {
            inside = UpperCase(line).compare(0, head.size(), head) == 0;
            f.found += inside;
        }
        if (inside)
            f.lines.emplace_back(line);
    }
    return f;
}
