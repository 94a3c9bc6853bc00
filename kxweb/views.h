// The page's views as text: each view's JSON and its piece of HTML, made from the
// figures the reports compute, and the whole page around them. Pure functions: no
// file, no clock, no request reaches them.
//
// Every text of the board is code page 437 and becomes UTF-8 here (boardText); every
// text put into HTML goes through htmlEscape, so a caller's name holding markup or
// colour codes shows as the characters it holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bbbs/noderecord.h"
#include "bbbs/statfile.h"
#include "common/lcentry.h"
#include "common/reportfigures.h"

struct ViewOptions {
    bool nicksOnly = false;  // real names never shown
};

// A board text in UTF-8: every byte as the glyph a PC screen shows.
std::string boardText(std::string_view cp437);
// &, <, >, " and ' as entities.
std::string htmlEscape(std::string_view utf8);

// A text as a JSON string, quotes and escapes included.
std::string jsonString(std::string_view utf8);

// One view made ready to send: its JSON answer and its HTML piece.
struct ViewText {
    std::string json;
    std::string html;
};

// A nothing means the file could not be read: the view says it is not available.
ViewText nodesView(const std::optional<std::vector<NodeRecord>>& nodes, const ViewOptions& opt);
ViewText todayView(const std::optional<StatRecord>& stat);
ViewText weekView(const std::optional<StatRecord>& stat);
ViewText callersView(const std::optional<std::vector<LcEntry>>& callers, const ViewOptions& opt);
ViewText ageView(const std::optional<AgeFigures>& age);
ViewText horoView(const std::optional<HoroFigures>& horo);

// The busy hours of one group ("1+2"), with the choice of groups the page offers:
// each node that has a log and all of them together.
struct BusyChoice {
    std::string group;  // as the query gives it
    std::string label;
};
ViewText busyView(const std::string& group, const std::optional<BusyGroup>& busy,
                  const std::vector<BusyChoice>& choices);

// The pieces of the page in their order on it.
struct PageParts {
    std::string boardName;  // UTF-8
    std::string nodes, today, week, callers, busy, age, horo;
};
std::string pageHtml(const PageParts& parts);

// The page's stylesheet and script, served beside it.
extern const char* const pageStyle;
extern const char* const pageScript;
