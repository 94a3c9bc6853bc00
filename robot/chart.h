// The bars of the busy-hour, age and horoscope charts: a row of columns that fill
// with "═" (205) where the value passes a column's full mark and "─" (196) where it
// passes only the half mark, cut into the segments the chart's frame shows.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A bar of `width` columns, blank at first; columns 1..filled may fill. Column j
// gets "═" when value > full(j), else "─" when value > half(j).
std::string chartBar(double value, int width, int filled, const std::function<double(int)>& full,
                     const std::function<double(int)>& half);

// The pieces of a bar between columns (from, to), counted from 1 and inclusive.
std::vector<std::string> chartSegments(const std::string& bar,
                                       const std::vector<std::pair<int, int>>& columns);

// The columns of the 65-column bars of BUSYHOUR and AGE: seven segments of eight
// and the tail 63-65.
const std::vector<std::pair<int, int>>& wideChartColumns();
