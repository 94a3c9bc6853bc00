// The macro language of the last-callers template: calls such as "@name(-20)",
// "@logout(hh.nn)" or "@newusers("@newusers()","no")" in a template line are
// replaced by the values of one entry and by the running totals. Works on one line
// at a time and knows nothing about files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/lcentry.h"

// What a line is expanded against: the current entry and the totals as they stand.
struct TemplateData {
    LcEntry entry;
    int32_t totalUsers = 0;
    int32_t onlineUsers = 0;
    int32_t totalTime = 0;  // seconds
    int32_t newUsers = 0;
};

constexpr size_t templateLineMax = 4095;
constexpr size_t macroChunkMax = 255;

// A template line of up to 4095 characters, expanded chunk by chunk; at most 4095.
std::string ExpandTemplateLine(std::string_view line, const TemplateData& data);
// One chunk (a short string), every macro applied until a pass changes nothing; at
// most 255 characters.
std::string ExpandMacros(std::string_view text, const TemplateData& data);

// Replace every call of one macro in the text; the results are short strings.
std::string ApplyTextMacro(std::string_view name, std::string_view value, std::string_view text);
std::string ApplyCountMacro(std::string_view name, int32_t value, std::string_view text);
std::string ApplyTimeMacro(std::string_view name, int64_t time, std::string_view text);

// The shortening of a name that does not fit its width: John Smith gives J Smith,
// Jean-Luc Picard J-L Picard.
std::string AbbreviateName(std::string_view value);

// A local date and time written with a pattern of d, dd, ddd, dddd, m, mm, mmm,
// mmmm, yy, yyyy, h, hh, n, nn, s, ss and quoted literal text.
std::string FormatDateTime(std::string_view pattern, int year, int month, int day, int weekday,
                           int hour, int minute, int second);
