/*
 * Converts between the local clock, a count of seconds since 1970 and printable dates, and between
 * text and numbers or letter case. Time runs through one pair of inverse steps: UnixNow64 turns
 * clock fields into the count by adding the offset, and UnixToLocal takes the offset off again
 * before splitting the count, so both must use the same offset and leap rule. Most of the
 * functions depend on nothing but their arguments. The clock and the environment are read afresh
 * at each call, and the month and weekday lookups read a shared table without a lock, so
 * setDateNames must not run beside them.
 */
#include "common/convert.h"

#include <cstdio>
#include <unistd.h>

#include "bbbs/user.h"
#include "platform/asciitext.h"

// POSIX leaves it to the program to declare this variable; GetEnvironment walks it directly.
extern char** environ;

namespace {

// The date formatter's names, installed once at start-up before any thread runs.
std::array<std::string, 39> dateNameTable = defaultDateNames();

constexpr int64_t secondsPerDay = 86400;

int daysInYear(int year) { return IsLeapYear(year) ? 366 : 365; }

// Days from 1 January of the year to the first of the month.
int daysBeforeMonth(int year, int month) {
    // Month 1 gives 0; March of a leap year gives 31 + 29 = 60.
    int days = 0;
    for (int m = 1; m < month; m++)
        days += DaysInMonth(year, m);
    return days;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Above both bases TextToInt uses, so its single test against the base rejects foreign
    // characters as well as a hexadecimal letter in a decimal text.
    return 99;
}

// Code page 437 small letters that have a capital in the code page; the others
// (accented vowels such as 0x83 or 0xA0) have none and stay.
uint8_t upperNational(uint8_t c) {
    switch (c) {
    case 0x81: return 0x9A;  // u diaeresis
    case 0x82: return 0x90;  // e acute
    case 0x84: return 0x8E;  // a diaeresis
    case 0x86: return 0x8F;  // a ring
    case 0x87: return 0x80;  // c cedilla
    case 0x91: return 0x92;  // ae
    case 0x94: return 0x99;  // o diaeresis
    case 0xA4: return 0xA5;  // n tilde
    default: return c;
    }
}

bool asciiLower(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the table index; a month outside 1..12 counts as having no days.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

int32_t UnixNow() {
    // Kept to 32 bits as the stored values are.
    return static_cast<int32_t>(static_cast<uint32_t>(UnixNow64()));
}

int64_t UnixNow64() {
    // The clock is read once, so that date and time belong to the same moment even around
    // midnight.
    LocalTime t = clockNow();
    // With the offset of -2, local midnight on 1 January 1970 gives -7200; UnixToLocal adds the
    // 7200 back.
    int64_t s =
        static_cast<int64_t>(utcOffsetHours) * 3600 + t.second + 60 * t.minute + 3600 * t.hour;
    int64_t days = (t.day - 1) + daysBeforeMonth(t.year, t.month);
    for (int y = 1970; y < t.year; y++)
        days += daysInYear(y);
    return s + days * secondsPerDay;
}

int64_t StoredUnixTime(int32_t stored) { return static_cast<uint32_t>(stored); }

int64_t daysFromCivil(int year, int month, int day) {
    // The year is reckoned from March, which puts the leap day at its end; January and February
    // therefore belong to the year before.
    const int64_t y = year - (month <= 2);
    // Division in C++ rounds towards zero, so negative years are shifted first to get the 400-year
    // era rounded down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves the zero to 1970-01-01. For that date: y 1969, era
    // 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

LocalTime UnixToLocal(int64_t seconds) {
    int64_t t = seconds < 0 ? 0 : seconds;
    // Takes the offset off again, so a count of 0 shows as 02:00 on 1 January 1970.
    t -= static_cast<int64_t>(utcOffsetHours) * 3600;
    int64_t days = t / secondsPerDay;
    int64_t rest = t % secondsPerDay;
    LocalTime lt;
    lt.weekday = static_cast<int>((4 + days) % 7);  // 1 January 1970 was a Thursday
    lt.year = 1970;
    // Whole years come off first, which leaves fewer days than the year has; the month loop below
    // therefore stops by December and never reaches a month of 0 days, where it would not end.
    while (days >= daysInYear(lt.year))
        days -= daysInYear(lt.year++);
    lt.month = 1;
    while (days >= DaysInMonth(lt.year, lt.month))
        days -= DaysInMonth(lt.year, lt.month++);
    lt.day = static_cast<int>(days) + 1;
    lt.hour = static_cast<int>(rest / 3600);
    lt.minute = static_cast<int>(rest / 60 % 60);
    lt.second = static_cast<int>(rest % 60);
    return lt;
}

std::string UnixDateText(int64_t seconds) {
    LocalTime t = UnixToLocal(seconds);
    return TwoDigits(t.year % 100) + TwoDigits(t.month) + TwoDigits(t.day) + " " +
           TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

int ClockWord() {
    LocalTime t = clockNow();
    // The hour sits in the high byte and the minute in the low one: 13:45 gives 13 * 256 + 45 =
    // 3373.
    return t.hour * 256 + t.minute;
}

std::string PackedDateText(uint32_t packed) {
    const PackedDate d = unpackDate(packed);
    // The year is not cut to two digits as in UnixDateText, so the text grows from six to seven
    // characters in 2000.
    return IntToText(d.year - 1900) + TwoDigits(d.month) + TwoDigits(d.day);
}

std::string NameCase(std::string_view text) {
    std::string s = lowerAscii(text);
    for (size_t i = 0; i < s.size(); i++) {
        // A blank, hyphen or full stop starts a new word: "JEAN-PAUL o.smith" becomes "Jean-Paul
        // O.Smith". Only a to z are raised here, not the national letters.
        bool wordStart = i == 0 || s[i - 1] == ' ' || s[i - 1] == '-' || s[i - 1] == '.';
        if (wordStart && asciiLower(s[i]))
            s[i] = static_cast<char>(s[i] - 32);
    }
    return s;
}

uint8_t UpperCaseChar(uint8_t c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 32);
    return upperNational(c);
}

std::string UpperCase(std::string_view text) {
    std::string s(text);
    // The cast to unsigned matters: char may be signed, and the national letters lie above 0x7F.
    for (char& c : s)
        c = static_cast<char>(UpperCaseChar(static_cast<uint8_t>(c)));
    return s;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // An empty search text matches at every position, so the loop below would not end.
    if (from.empty())
        return text;
    // The search resumes behind the inserted text, so replacing "a" by "aa" ends too.
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

std::string IntToText(int64_t n) { return std::to_string(n); }

std::string TwoDigits(int n) {
    // The common case (every time stamp of every log line) without a format call.
    if (n >= 0 && n < 100)
        return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

int32_t TextToInt(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$')
        base = 16, i++;
    // Nothing left after the sign and "$", as in "", "-" or "$", is no number.
    if (i == text.size())
        return notANumber;
    // A hexadecimal text may fill all 32 bits (the sign bit included); a decimal
    // one must fit a signed 32-bit number.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    uint64_t n = 0;
    for (; i < text.size(); i++) {
        int d = digitValue(text[i]);
        if (d >= base)
            return notANumber;
        n = n * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Tested after each digit, so n stays within 32 bits before the next multiplication and
        // the 64-bit product cannot overflow.
        if (n > limit)
            return notANumber;
    }
    uint32_t u = static_cast<uint32_t>(n);
    // Negated as unsigned, which is defined for the whole range: "-2147483648" comes out as
    // INT32_MIN. "$FFFFFFFF" gives -1 by the cast below.
    if (negative)
        u = 0u - u;
    return static_cast<int32_t>(u);
}

DecimalScan ScanDecimal(std::string_view s, DecimalRules rules) {
    if (rules.leadingBlanks)
        while (!s.empty() && s.front() == ' ')
            s.remove_prefix(1);
    if (rules.trailingBlanks)
        while (!s.empty() && s.back() == ' ')
            s.remove_suffix(1);
    bool negative = false;
    if (rules.sign && !s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    DecimalScan r;
    // Nothing but blanks or a lone sign leaves ok false.
    if (s.empty())
        return r;
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return r;
        v = v * 10 + (c - '0');
        if (v > limit) {
            // Held at the limit while the scan goes on, so a wrong character further along still
            // makes the text invalid. "99999999999" gives 2147483647 with ok and overflow both
            // set.
            v = limit;
            r.overflow = true;
        }
    }
    r.ok = true;
    r.value = static_cast<int32_t>(negative ? -v : v);
    return r;
}

// The "$" goes in front of everything, so a text with its own sign or "$" gives notANumber, as
// does an empty one.
int32_t HexToInt(std::string_view text) { return TextToInt("$" + std::string(text)); }

std::string ByteToBinary(uint8_t b) {
    std::string s(8, '0');
    for (int i = 0; i < 8; i++)
        if (b & (0x80 >> i))
            s[static_cast<size_t>(i)] = '1';
    return s;
}

std::string GetEnvironment(std::string_view name) {
    // The "=" is part of the comparison, so a name that merely begins another one does not match.
    const std::string wanted = UpperCase(name) + "=";
    const char* found = nullptr;
    for (char** e = environ; e && *e; e++) {
        std::string_view entry(*e);
        size_t eq = entry.find('=');
        if (eq == std::string_view::npos)
            continue;
        // No break here: a later match replaces an earlier one, which makes the last entry win.
        if (UpperCase(entry.substr(0, eq + 1)) == wanted)
            found = *e + eq + 1;
    }
    return found ? std::string(found) : std::string();
}

// Built on first use, so the names are ready when dateNameTable copies them during static
// initialisation. Entry 0 stays empty; December ends at 24 and Sunday starts at 25.
const std::array<std::string, 39>& defaultDateNames() {
    static const std::array<std::string, 39> names = [] {
        static const char* const months[12] = {"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
        static const char* const days[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
        std::array<std::string, 39> n;
        for (int m = 1; m <= 12; m++) {
            n[2 * m] = months[m - 1];
            n[2 * m - 1] = n[2 * m].substr(0, 3);
        }
        for (int d = 1; d <= 7; d++) {
            n[2 * d + 24] = days[d - 1];
            n[2 * d + 23] = n[2 * d + 24].substr(0, 3);
        }
        return n;
    }();
    return names;
}

void setDateNames(const std::array<std::string, 39>& names) {
    // Entry 0 of the argument is ignored, and each name is cut to its length here, so the lookups
    // need not check it.
    for (int i = 1; i <= 38; i++) {
        bool shortName = i % 2 == 1;  // odd entries are the short names
        dateNameTable[i] = names[i].substr(0, shortName ? 3 : 15);
    }
}

std::string monthName(int month, bool longForm) {
    if (month < 1 || month > 12)
        return {};
    // March is entry 5 in short form and 6 in long form.
    return dateNameTable[2 * month - (longForm ? 0 : 1)];
}

std::string weekdayName(int weekday, bool longForm) {
    if (weekday < 0 || weekday > 6)
        return {};
    // The table counts Sunday as 1, LocalTime as 0; Saturday's long name is therefore 2 * 7 + 24 =
    // 38, the last entry.
    int d = weekday + 1;
    return dateNameTable[2 * d + (longForm ? 24 : 23)];
}
