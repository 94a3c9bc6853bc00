#include "robot/agehoro.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "bbbs/birthdate.h"
#include "bbbs/user.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "platform/clock.h"
#include "robot/chart.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/reporttext.h"
#include "robot/state.h"
#include "robot/userfile.h"

namespace {

struct Sign {
    int firstDay, lastDay;  // days of the year
    const char* name;       // 11 characters, code page 437
};
// Kauris also holds the days 1-19, handled where the sign is found.
constexpr Sign signs[12] = {
    {80, 110, "Oinas      "},  {111, 140, "H\x84rk\x84      "}, {141, 171, "Kaksoset   "},
    {172, 201, "Rapu       "}, {202, 233, "Leijona    "},       {234, 265, "Neitsyt    "},
    {266, 295, "Vaaka      "}, {296, 326, "Skorpioni  "},       {327, 354, "Jousimies  "},
    {355, 365, "Kauris     "}, {20, 49, "Vesimies   "},         {50, 79, "Kalat      "},
};
constexpr int capricorn = 9;

constexpr int ageBuckets = 20;
const char* const ageLabels[ageBuckets] = {"-9", "10", "11", "12", "13", "14", "15",
                                           "16", "17", "18", "19", "20", "21", "22",
                                           "23", "24", "25", "26", "27", "28+"};

struct Today {
    int year, month, day;
};
Today today() {
    LocalTime t = clockNow();
    return {t.year, t.month, t.day};
}

int ageOn(const BirthDate& b, const Today& t) {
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

inline int signOfDay(int doy) {
    return doy >= 0 && doy < 366 ? signTable.byDay[doy] : -1;
}

// The field as stored; the reader stops at its NUL.
std::string_view birthField(std::string_view record) {
    return record.substr(userfield::birthDate, userfield::shortWidth);
}

// The record's name equals `name`: its bytes, then the field's end or a NUL. Cheaper
// than cutting the name out of every record of a big file.
bool isNamed(std::string_view record, const std::string& name) {
    const size_t n = name.size();
    if (n > userfield::nameWidth || (n < userfield::nameWidth && record[userfield::name + n] != '\0'))
        return false;  // a name of another length
    if (n > 0 && (record[userfield::name] != name[0] || record[userfield::name + n - 1] != name[n - 1]))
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

// Reads every user record from the start; the open failing ends the program.
void eachUser(const UserVisit& visit) {
    (void)scanUserFile(Flavour::Fatal, 0, visit);  // a failure has ended the program
}

std::string dayMonthOf(int doy) {
    int month = 1;
    for (int m = 12; m >= 1; m--)
        if (daysBeforeMonth(m) < doy) {
            month = m;
            break;
        }
    int day = doy - daysBeforeMonth(month);
    auto two = [](int v) { return (v < 10 ? "0" : "") + IntToText(v); };
    return two(day) + "." + two(month);
}

void sendAgeRows(int node, const std::array<int32_t, ageBuckets>& count, int32_t most) {
    const std::string row = reportText(1602);
    for (int b = 0; b < ageBuckets; b++) {
        double c = count[static_cast<size_t>(b)];
        std::string bar = chartBar(
            c, 65, 64, [most](int j) { return j * double(most) / 65; },
            [most](int j) { return (j - 0.5) * most / 65; });
        auto s = chartSegments(bar, wideChartColumns());
        sendNodeMessage(node, formatReport(row, ageLabels[b], s[0].c_str(), s[1].c_str(),
                                           s[2].c_str(), s[3].c_str(), s[4].c_str(),
                                           s[5].c_str(), s[6].c_str(), s[7].c_str(),
                                           ageLabels[b]));
    }
}

void sendHoroRows(int node, const std::array<int32_t, 12>& count, int32_t most, int own) {
    static const std::vector<std::pair<int, int>> columns = {
        {1, 8}, {10, 17}, {19, 26}, {27, 34}, {36, 43}, {45, 52}, {54, 55}};
    const std::string row = reportText(1402);
    for (int s = 0; s < 12; s++) {
        int32_t c = count[static_cast<size_t>(s)];
        std::string bar = chartBar(
            c, 55, 54, [most](int p) { return (p + 1) * double(most) / 56; },
            [most](int p) { return (p + 0.5) * most / 56; });
        auto seg = chartSegments(bar, columns);
        std::string marker = !cfg.useAnsi ? "" : s == own ? "\x1b[1;33m" : "\x1b[1m";
        std::string label = marker + signs[s].name;
        sendNodeMessage(node, formatReport(row, label.c_str(), c, seg[0].c_str(), seg[1].c_str(),
                                           seg[2].c_str(), seg[3].c_str(), seg[4].c_str(),
                                           seg[5].c_str(), seg[6].c_str()));
    }
}

} // namespace

int birthAge(std::string_view text) {
    BirthDate b;
    return parseBirthDate(text, b) ? ageOn(b, today()) : -1;
}

int birthSign(std::string_view text) {
    BirthDate b;
    return parseBirthDate(text, b) ? signOfDay(birthDayOfYear(b)) : -1;
}

void reportAge(int node) {
    const Today now = today();
    std::array<int32_t, ageBuckets> count{};
    int64_t sum = 0;
    int32_t users = 0;
    eachUser([&](int32_t, std::string_view record) {
        BirthDate b;
        if (!parseBirthDate(birthField(record), b))
            return true;
        int age = ageOn(b, now);
        if (age == -1)
            return true;  // what an unreadable date gives, so it stands for one
        sum += age;
        users++;
        count[static_cast<size_t>(ageBucket(age))]++;
        return true;
    });
    int32_t most = 0;
    for (int32_t c : count)
        most = std::max(most, c);
    auto t = ticks(most, 7.1, 7);
    double average = users == 0 ? 0.0 : double(sum) / users;
    sendNodeMessage(node, formatText("%sKestrix Agebar, %d users (average age is %.2f years)",
                                     replyPrefix().c_str(), users, average));
    sendNodeMessage(node, "");
    sendNodeMessage(node, reportText(1600));
    const std::string tickRow =
        formatReport(reportText(1601), t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
    sendNodeMessage(node, tickRow);
    sendAgeRows(node, count, most);
    sendNodeMessage(node, tickRow);
    sendNodeMessage(node, reportText(1603));
    sendNodeMessage(node, "");
    logReportSent(" `7Agebar sent to ", "local", "node ", node);
}

void reportHoro(int node) {
    const std::string caller = UpperCase(nodeCallerName(node));
    if (caller == "NONE")
        return;
    std::array<int32_t, 12> count{};
    int64_t days = 0;
    int32_t users = 0;
    int own = -1;
    eachUser([&](int32_t, std::string_view record) {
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
    });
    int32_t most = 0;
    for (int32_t c : count)
        most = std::max(most, c);
    auto t = ticks(most, 6.1, 6);
    std::string average =
        users == 0 ? "00.00" : dayMonthOf(static_cast<int>(std::lround(double(days) / users)));
    sendNodeMessage(node, formatText("%sKestrix Horoskooppi, %d users (average birthday is %s)",
                                     replyPrefix().c_str(), users, average.c_str()));
    sendNodeMessage(node, "");
    sendNodeMessage(node, reportText(1400));
    const std::string tickRow = formatReport(reportText(1401), t[0], t[1], t[2], t[3], t[4], t[5]);
    sendNodeMessage(node, tickRow);
    sendHoroRows(node, count, most, own);
    sendNodeMessage(node, tickRow);
    sendNodeMessage(node, reportText(1403));
    sendNodeMessage(node, "");
    logReportSent(" `7Horoskooppi-info sent to ", "local", "node ", node);
}
