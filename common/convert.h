// Date, time and text conversions shared by every module.
//
// Unix time here is the board's own convention: signed 32-bit seconds since
// 1970-01-01 00:00, taken from the local clock plus utcOffsetHours and no
// daylight-saving rule. Texts are code page 437 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

// The board's stored times are local time shifted by this many hours, whatever
// the zone the machine runs in.
inline constexpr int utcOffsetHours = -2;

// The value TextToInt gives for a text that is not a whole number.
constexpr int32_t notANumber = -12345678;

// Divisible by 4: right for 1901..2099, the only years the board deals with.
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

int32_t UnixNow();
// The same count without the cut to 32 bits, for what is computed rather than stored:
// right past 2038-01-19 03:14:07, where UnixNow wraps.
int64_t UnixNow64();
// Local date and time of a Unix time (negative counts as 0); weekday 0 = Sunday.
// Takes the wide count, so that a date derived from UnixNow64 is right past 2038.
LocalTime UnixToLocal(int64_t seconds);
// Days from 1970-01-01 to a calendar date, proleptic Gregorian (negative before it):
// for what is reckoned from the clock's fields, not for the board's stored times.
int64_t daysFromCivil(int year, int month, int day);
// A time read back from a 32-bit field of a record, as the count it was cut from:
// read unsigned, since the board keeps no times before 1970, so that a time stored
// after 2038-01-19 03:14:07 (negative as a signed value) still gives its date, up to 2106.
int64_t StoredUnixTime(int32_t stored);
// "yymmdd hh:mm".
std::string UnixDateText(int64_t seconds);
// Local hours * 256 + minutes, as BBBS's node status record keeps the time.
int ClockWord();
// The date of a packed file time (year-1980 in bits 25-31, month 21-24, day 16-20)
// as year-1900, month and day: 981231, 1000101.
std::string PackedDateText(uint32_t packed);

std::string NameCase(std::string_view text);
std::string UpperCase(std::string_view text);  // code page 437, national letters too
uint8_t UpperCaseChar(uint8_t c);

// Every occurrence of `from` replaced; the inserted text is not searched again.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to);

std::string IntToText(int64_t n);
// At least two digits, a leading zero below 10: 7 gives "07", 123 "123".
std::string TwoDigits(int n);
// A whole decimal number as typed: digits, after leading blanks and a sign when
// the rules allow them, and trailing blanks when allowed; nothing else. A value
// beyond 32 bits saturates to INT32_MAX / INT32_MIN and says so.
struct DecimalRules {
    bool leadingBlanks = true;
    bool sign = true;
    bool trailingBlanks = false;
};
struct [[nodiscard]] DecimalScan {
    bool ok = false;
    int32_t value = 0;
    bool overflow = false;
};
DecimalScan ScanDecimal(std::string_view text, DecimalRules rules = {});

// Decimal, or hexadecimal after a leading "$"; notANumber otherwise.
int32_t TextToInt(std::string_view text);
int32_t HexToInt(std::string_view text);
std::string ByteToBinary(uint8_t b);
// The last variable of that name, compared without regard to case; empty when absent.
std::string GetEnvironment(std::string_view name);

// Month and weekday names of the date formatter. `names` holds the 38 entries of
// Config::dateNames at [1..38]: month m at 2m-1 (short) and 2m (long), weekday d
// (1 = Sunday) at 2d+23 and 2d+24. Short names keep 3 characters, long ones 15.
void setDateNames(const std::array<std::string, 39>& names);
// m = 1..12; empty outside.
std::string monthName(int month, bool longForm);
// weekday 0 = Sunday .. 6 = Saturday, as LocalTime counts; empty outside.
std::string weekdayName(int weekday, bool longForm);
// The English names the formatter starts with, in the layout of setDateNames.
const std::array<std::string, 39>& defaultDateNames();
