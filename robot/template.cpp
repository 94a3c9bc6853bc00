#include "robot/template.h"

#include <cctype>
#include <functional>

#include "common/config.h"
#include "common/convert.h"
#include "common/version.h"

namespace {

// A chunk ends after this many characters, or after the softer limit when a macro
// call starts right there, so that a call near the cut is rarely split.
constexpr size_t chunkHard = 200;
constexpr size_t chunkSoft = 150;
// Durations are shown as a time of day: 00:00 on 3 October 1975 plus the duration.
constexpr int32_t durationBase = 181526400;
// A value may hold macro calls of its own, expanded on the next pass; a value that
// keeps producing new text (a name holding its own call) ends here.
constexpr int maxPasses = 32;

void cutShort(std::string& s, size_t max = macroChunkMax) {
    if (s.size() > max)
        s.resize(max);
}

// A whole number with an optional "-": the width. 0 for no width (empty, "0" or
// anything else); held to 255 either way, the most a short string can show.
int parseWidth(std::string_view arg) {
    size_t i = 0;
    bool negative = !arg.empty() && arg[0] == '-';
    if (negative)
        i = 1;
    if (i == arg.size())
        return 0;
    int w = 0;
    for (; i < arg.size(); i++) {
        if (!std::isdigit(static_cast<unsigned char>(arg[i])))
            return 0;
        w = std::min(w * 10 + (arg[i] - '0'), int(macroChunkMax));
    }
    return negative ? -w : w;
}

std::string fitInWidth(std::string value, int width) {
    size_t limit = width == 0 ? macroChunkMax : size_t(std::abs(width));
    if (value.size() > limit) {
        // Made apart from the text it reads, then swapped in: assigned straight back
        // over its own source, GCC 12's thread-sanitizer build kept the old text.
        std::string shorter = AbbreviateName(value);
        value.swap(shorter);
    }
    if (value.size() > limit)
        value = value.substr(0, limit >= 2 ? limit - 2 : 0) + "..";
    size_t columns = size_t(std::abs(width));
    if (value.size() >= columns)
        return value;
    std::string pad(columns - value.size(), ' ');
    return width > 0 ? pad + value : value + pad;
}

// How one kind of macro turns the call starting at argStart (just after the "(")
// into text: false when there is no call here after all. callEnd is set to just
// past the call's closing ")".
using CallReplacer =
    std::function<bool(std::string_view text, size_t argStart, size_t& callEnd, std::string& out)>;

// Replaces every call of name. The search goes on after each inserted value, so a
// value that holds a call of the same macro is not expanded again within this
// pass, and a text that is not a call is stepped over, never looked at twice.
std::string replaceCalls(std::string_view name, std::string_view input, const CallReplacer& make) {
    std::string text(input);
    cutShort(text);
    const std::string open = std::string(name) + "(";
    size_t from = 0;
    for (;;) {
        size_t p = text.find(open, from);
        if (p == std::string::npos)
            return text;
        size_t argStart = p + open.size();
        size_t callEnd = 0;
        std::string value;
        if (!make(text, argStart, callEnd, value)) {
            from = argStart;
            continue;
        }
        text = text.substr(0, p) + value + text.substr(callEnd);
        cutShort(text);
        from = p + value.size();
    }
}

bool plainArgument(std::string_view text, size_t argStart, size_t& callEnd, std::string_view& arg) {
    size_t close = text.find(')', argStart);
    if (close == std::string_view::npos)
        return false;
    arg = text.substr(argStart, close - argStart);
    callEnd = close + 1;
    return true;
}

// "A","B" right after the "(" and a ")" after B's closing quote.
bool alternatives(std::string_view text, size_t argStart, size_t& callEnd, std::string_view& a,
                  std::string_view& b) {
    if (argStart >= text.size() || text[argStart] != '"')
        return false;
    size_t aEnd = text.find('"', argStart + 1);
    if (aEnd == std::string_view::npos || text.substr(aEnd, 3) != "\",\"")
        return false;
    size_t bEnd = text.find('"', aEnd + 3);
    if (bEnd == std::string_view::npos || bEnd + 1 >= text.size() || text[bEnd + 1] != ')')
        return false;
    a = text.substr(argStart + 1, aEnd - argStart - 1);
    b = text.substr(aEnd + 3, bEnd - aEnd - 3);
    callEnd = bEnd + 2;
    return true;
}

std::string padded(int n, size_t run) { return run >= 2 ? TwoDigits(n % 100) : IntToText(n); }

std::string durationText(std::string_view name, int32_t seconds, std::string_view text) {
    return ApplyTimeMacro(name, wrap32(int64_t(seconds) + durationBase + utcOffsetHours * 3600),
                          text);
}

std::string applyAll(const std::string& in, const TemplateData& d) {
    const LcEntry& e = d.entry;
    size_t blank = e.name.find(' ');
    std::string first = blank == std::string::npos ? "" : e.name.substr(0, blank);
    std::string last = blank == std::string::npos ? e.name : e.name.substr(blank + 1, 30);
    std::string t = ApplyTextMacro("@firstname", first, in);
    t = ApplyTextMacro("@lastname", last, t);
    t = ApplyTextMacro("@name", e.name, t);
    t = ApplyTextMacro("@node", IntToText(e.node), t);
    t = ApplyTextMacro("@speed", e.speed, t);
    t = ApplyTimeMacro("@login", StoredUnixTime(e.login), t);
    t = ApplyTimeMacro("@logout", StoredUnixTime(e.logout), t);
    t = durationText("@online", wrap32(int64_t(e.logout) - e.login), t);
    t = ApplyCountMacro("@msgleft", e.msgLeft, t);
    t = ApplyCountMacro("@msgread", e.msgRead, t);
    t = ApplyCountMacro("@msgdumped", e.msgDumped, t);
    t = ApplyCountMacro("@downloaded", e.downloaded, t);
    t = ApplyCountMacro("@uploaded", e.uploaded, t);
    t = ApplyCountMacro("@timeson", e.calls, t);
    t = durationText("@totaltime", d.totalTime, t);
    t = ApplyCountMacro("@newusers", d.newUsers, t);
    t = ApplyTextMacro("@totalusers", IntToText(d.totalUsers), t);
    t = ApplyTextMacro("@onlineusers", IntToText(d.onlineUsers), t);
    return ApplyTextMacro("@statusline", versionBanner, t);
}

}  // namespace

std::string AbbreviateName(std::string_view value) {
    auto keeps = [](char c) { return c == ',' || c == '-' || c == '.'; };
    size_t blank = value.find(' ');
    std::string a = blank != std::string_view::npos ? std::string(value.substr(0, blank))
                    : value.empty()                 ? std::string()
                                                    : std::string(1, value.back());
    std::string b = blank != std::string_view::npos ? std::string(value.substr(blank + 1)) : "";
    // From the second character on, a mark keeps itself and the letter after it;
    // every other letter goes. The first step is taken however short a is.
    size_t i = 1;
    do {
        if (i < a.size() && keeps(a[i]))
            i += 2;
        else if (i < a.size())
            a.erase(i, 1);
    } while (i + 1 < a.size());
    if (!a.empty() && !keeps(a.back()))
        a.pop_back();
    return a + " " + b;
}

std::string ApplyTextMacro(std::string_view name, std::string_view value, std::string_view text) {
    return replaceCalls(name, text,
                        [&](std::string_view t, size_t argStart, size_t& end, std::string& out) {
        std::string_view arg;
        if (!plainArgument(t, argStart, end, arg))
            return false;
        out = fitInWidth(std::string(value), parseWidth(arg));
        return true;
    });
}

std::string ApplyCountMacro(std::string_view name, int32_t value, std::string_view text) {
    const std::string digits = IntToText(value);
    return replaceCalls(name, text,
                        [&](std::string_view t, size_t argStart, size_t& end, std::string& out) {
        std::string_view a, b, arg;
        if (alternatives(t, argStart, end, a, b)) {
            out = std::string(value != 0 ? a : b);
            return true;
        }
        // A quoted argument of any other form is left as it stands.
        if (argStart < t.size() && t[argStart] == '"')
            return false;
        if (!plainArgument(t, argStart, end, arg))
            return false;
        out = fitInWidth(digits, parseWidth(arg));
        return true;
    });
}

std::string ApplyTimeMacro(std::string_view name, int64_t time, std::string_view text) {
    LocalTime lt = UnixToLocal(time);
    return replaceCalls(name, text,
                        [&](std::string_view t, size_t argStart, size_t& end, std::string& out) {
        std::string_view pattern;
        if (!plainArgument(t, argStart, end, pattern))
            return false;
        out = FormatDateTime(pattern, lt.year, lt.month, lt.day, lt.weekday, lt.hour, lt.minute, 0);
        return true;
    });
}

std::string FormatDateTime(std::string_view pattern, int year, int month, int day, int weekday,
                           int hour, int minute, int second) {
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == '"' || c == '\'') {
            size_t close = pattern.find(c, i + 1);
            size_t stop = close == std::string_view::npos ? pattern.size() : close;
            out += pattern.substr(i + 1, stop - i - 1);
            i = stop == pattern.size() ? stop : stop + 1;
            continue;
        }
        char lower = char(std::tolower(static_cast<unsigned char>(c)));
        if (std::string_view("dmyhns").find(lower) == std::string_view::npos) {
            out += c;
            i++;
            continue;
        }
        size_t run = 1;
        size_t longest = lower == 'd' || lower == 'm' || lower == 'y' ? 4 : 2;
        while (run < longest && i + run < pattern.size() &&
               std::tolower(static_cast<unsigned char>(pattern[i + run])) == lower)
            run++;
        i += run;
        switch (lower) {
        case 'd': out += run <= 2 ? padded(day, run) : weekdayName(weekday, run == 4); break;
        case 'm': out += run <= 2 ? padded(month, run) : monthName(month, run == 4); break;
        case 'y': out += run <= 2 ? TwoDigits(year % 100) : IntToText(year); break;
        case 'h': out += padded(hour, run); break;
        case 'n': out += padded(minute, run); break;
        default: out += padded(second, run); break;
        }
    }
    return out;
}

std::string ExpandMacros(std::string_view text, const TemplateData& data) {
    std::string cur(text);
    cutShort(cur);
    for (int pass = 0; pass < maxPasses; pass++) {
        std::string next = applyAll(cur, data);
        if (next == cur)
            break;
        cur = std::move(next);
    }
    return cur;
}

std::string ExpandTemplateLine(std::string_view line, const TemplateData& data) {
    if (line.size() > templateLineMax)
        line = line.substr(0, templateLineMax);
    std::string out;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t len = 0;
        while (pos + len < line.size()) {
            len++;
            if (len > chunkHard)
                break;
            if (len > chunkSoft && pos + len < line.size() && line[pos + len] == '@')
                break;
        }
        out += ExpandMacros(line.substr(pos, len), data);
        pos += len;
        if (out.size() >= templateLineMax)
            break;
    }
    if (out.size() > templateLineMax)
        out.resize(templateLineMax);
    return out;
}
