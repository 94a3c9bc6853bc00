// The figures of the information reports, apart from their wording: each function
// takes the board's data (or a way to read it) and returns a plain struct, and sends,
// logs and keeps nothing. The robot words these structs into the lines it sends;
// `ambro --run`, a status command or a web page may take the figures alone.
//
// Every read goes through what the caller passes in, so the file rules (waiting,
// messages, a fatal stop) stay the caller's.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbbs/statfile.h"
#include "bbbs/user.h"
#include "platform/files.h"

// --- bbbsstat.dat: STAT, dd.mm, REC and the infobar

// The counters are 32-bit on the board; sums and products wrap as they did there.
inline int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A day's users and net traffic added.
struct DayTotals {
    int32_t dayNumber = 0;
    int32_t messages = 0, calls = 0, minutes = 0;
    bool operator==(const DayTotals&) const = default;
};
DayTotals dayTotals(const StatDay& d);

// STAT: the seven days in file order, their sums and their daily averages.
struct StatFigures {
    std::array<DayTotals, statDayCount> days{};
    int32_t messages = 0, calls = 0, minutes = 0;
    double messagesPerDay = 0, callsPerDay = 0, minutesPerDay = 0;
    bool operator==(const StatFigures&) const = default;
};
StatFigures statFigures(const StatRecord& rec);

// One value of dd.mm against the week's daily average, in per cent.
struct DayValue {
    int32_t value = 0;
    double percent = 0;
};
struct DaySection {
    DayValue messages, calls, minutes;
};
// dd.mm: one day's users, net and both, each against its weekly total (a total of 0
// counts as 1, so that no percentage divides by zero).
struct DayFigures {
    int32_t dayNumber = 0;
    DaySection users, net, all;
};
// dayIndex 0..6 in file order; nothing for any other index.
std::optional<DayFigures> dayFigures(const StatRecord& rec, int dayIndex);

// REC: the day with the most messages, the earliest of equal days; none when no day
// has any.
struct RecFigures {
    bool found = false;
    int32_t dayNumber = 0;
    int32_t messages = 0, userMessages = 0, netMessages = 0;
};
RecFigures recFigures(const StatRecord& rec);

// The infobar: today's and yesterday's counters as the file holds them.
struct InfobarFigures {
    StatDay today, yesterday;
};
InfobarFigures infobarFigures(const StatRecord& rec);

// --- the calendar: FULLMOON and Y2K

// Full moon is the ages 14..16 of the moon's 0..29.
inline bool isFullMoonAge(int age) { return age >= 14 && age <= 16; }
struct FullmoonFigures {
    bool full = false;
    int daysToFull = 0;  // when not full
};
FullmoonFigures fullmoonFigures(int moonAge);

// 1 January 2000, 00:00:00 local time, in the board's Unix time.
constexpr int32_t year2000 = 946677600;
// Seconds before 2000 (before set), or since it; 64 bits, right past 2038.
struct Y2kFigures {
    bool before = false;
    int64_t seconds = 0;
};
Y2kFigures y2kFigures(int64_t unixNow);

// --- bbbsuser.dat: ME, USTAT, USER, AGE and HORO

// Reads the user file from record `first`, calling visit for each record (see
// scanUserRecords); false when the file could not be read. The caller's reader
// decides what a fault says and whether it ends the program.
using UserScan = std::function<bool(int32_t first, const UserVisit& visit)>;

// The same read in parts at once (scanUserRecordsInParts): visitorOf gives each
// part's visitor; false when the file could not be read.
using UserPartScan =
    std::function<bool(int32_t first, int parts, const UserPartVisitors& visitorOf)>;

// ME: the caller's last record of the name, and every user's time limits.
struct MeFigures {
    bool found = false;
    int32_t index = -1;
    UserRecord rec;
    int64_t limitSum = 0;      // every user's time limit
    int64_t limitedUsers = 0;  // users whose limit is not 0
};
// Nothing when the file could not be read.
std::optional<MeFigures> meFigures(const UserScan& scan, const std::string& upperName);

// USTAT: the first user with the highest of each counter, the SysOp (record 0) left out.
struct UstatLeader {
    bool set = false;  // no user at all
    std::string name;
    int32_t count = 0;
};
struct UstatFigures {
    UstatLeader messages, filesUp, filesDown, kbUp, kbDown;
};
std::optional<UstatFigures> ustatFigures(const UserScan& scan);
// The same from a scan in `parts` parts: the same figures, each part's own merged in
// the parts' order.
std::optional<UstatFigures> ustatFiguresInParts(const UserPartScan& scan, int parts);

// USER: the first record of the name.
struct ProfileFigures {
    bool found = false;
    int32_t index = -1;
    UserRecord rec;
};
std::optional<ProfileFigures> profileFigures(const UserScan& scan, const std::string& upperName);

struct CivilDate {
    int year = 0, month = 0, day = 0;
};

// The age on `today` (a birthday today counts), or -1 for an unreadable date.
int birthAgeOn(std::string_view text, const CivilDate& today);
// The sign 0 (Oinas) .. 11 (Kalat) by the day of the year, or -1.
int birthSignOf(std::string_view text);

// AGE: users by age in 20 buckets ("-9", 10 .. 27, "28+") and the chart's ticks.
constexpr int ageBuckets = 20;
// read is false when the file failed part way: the figures are those of the records
// read before.
struct AgeFigures {
    bool read = true;
    std::array<int32_t, ageBuckets> count{};
    int32_t users = 0;
    double average = 0;  // 0 when no date could be read
    int32_t most = 0;    // the fullest bucket
    std::array<int, 7> ticks{};
};
AgeFigures ageFigures(const UserScan& scan, const CivilDate& today);
AgeFigures ageFiguresInParts(const UserPartScan& scan, int parts, const CivilDate& today);

// HORO: users by sign, the caller's own sign (-1 when unknown) and the average
// birthday as a day of the year (0 when no date could be read); read as for AGE.
struct HoroFigures {
    bool read = true;
    std::array<int32_t, 12> count{};
    int32_t users = 0;
    int averageDay = 0;
    int own = -1;
    int32_t most = 0;
    std::array<int, 7> ticks{};  // six are used
};
HoroFigures horoFigures(const UserScan& scan, const std::string& upperCaller);
HoroFigures horoFiguresInParts(const UserPartScan& scan, int parts, const std::string& upperCaller);

// --- node logs: BUSYHOUR

// What one group of nodes gathers while its logs are read.
struct BusyGroup {
    std::array<int32_t, 24> minutes{};  // of the node being read; cleared after each node
    int32_t days = 0;                   // date changes, going on across the group's logs
    std::array<double, 24> percent{};   // busy share of each hour, 0..100
    int32_t nodes = 0;                  // nodes merged so far
    std::string heading;                // the nodes part of the heading
    std::string earliest = "::::::";    // earliest date field, in text order
};

// Minutes a call counts from its login minute (0..1439) to the logout time text: every
// minute up to the one before the logout time, across midnight, and at least the
// login minute. A logout text that is not a time stops at the first minute whose
// "hh:mm" does not come before it in text order, or after 1440 minutes.
int busyCallMinutes(int loginMinute, std::string_view logout);

// One node log's reading into a group: the login time and the previous date start
// empty for each log.
class BusyLogReader {
public:
    explicit BusyLogReader(BusyGroup& group) : g_(group) {}
    void line(std::string_view text);

private:
    BusyGroup& g_;
    int login_ = -1;  // minute of the last login line, -1 when none or not a time
    std::string previousDate_;
};

// Merges the node just read into the percentages and clears its minutes.
void mergeBusyNode(BusyGroup& group);

// Reads an open node log from its current position to its end into the group, as
// BusyLogReader does; None or the read error.
FileError addNodeLog(FileHandle& file, BusyGroup& group);
// The same in `parts` parts of the log read at once, each by a thread of its own and
// joined in order afterwards: the same figures, in about a part of the time.
FileError addNodeLogInParts(FileHandle& file, BusyGroup& group, int parts);

// Reads node `nodeText`'s log into the group (addNodeLog, or a BusyLogReader); false
// when the node names no log or it cannot be read.
using NodeLogReader = std::function<bool(const std::string& nodeText, BusyGroup& group)>;

// The groups of the arguments as typed, split at blanks; runs of blanks would make
// empty groups, which name no node and are passed over.
std::vector<std::string> busyGroupsOf(const std::string& args);

// One group's figures ("1+2+5"): nothing when a log could not be read. The earliest
// date of a group whose logs hold none is "dawn of time".
std::optional<BusyGroup> busyGroupFigures(const std::string& group, const NodeLogReader& read);

// --- message areas: MSTAT

// A calendar date; compared as year, month, day.
struct CalendarDate {
    int year = 0, month = 0, day = 0;
    auto operator<=>(const CalendarDate&) const = default;
};
CalendarDate dayBefore(CalendarDate d);

// What an area's message file gives: today's and yesterday's messages, counted from
// the newest record back to the first one before the stop date, and the total of the
// oldest record looked at.
struct AreaCount {
    int32_t today = 0, yesterday = 0, total = 0;
};

struct MstatRow {
    std::string name;  // at most 21 characters
    AreaCount count;
};
struct MstatFigures {
    std::vector<MstatRow> rows;
    int32_t areas = 0, total = 0, today = 0, yesterday = 0;  // the rows' sums
    // Where the listing stopped: a file that could not be opened, and why.
    std::string failedPath;
    FileError failure = FileError::None;
    bool failed() const { return !failedPath.empty(); }
    // False when the configuration or the selection file failed to open: no area was
    // looked at, and the report says no more than that.
    bool listed = false;
};

// Opens one of the board's area files read-only; an invalid handle and the reason
// when it cannot.
using AreaOpener = std::function<FileHandle(const std::string& path, FileError& failure)>;

struct MstatInput {
    std::string areaConfig, areaUsers, statDir;  // the board's paths
    int32_t user = -1;                           // -1: every area, else the user's selection
    CalendarDate today;
};
MstatFigures mstatFigures(const MstatInput& in, const AreaOpener& open);

// --- listbase.kx: LIST

// The topics' names, or every line of the topics whose name begins with keyword (upper
// case), from the list's text.
struct ListFigures {
    std::vector<std::string> lines;
    int found = 0;  // topics matched by a search
};
ListFigures listTopicNames(std::string_view text);
ListFigures listTopicSearch(std::string_view text, const std::string& keyword);
