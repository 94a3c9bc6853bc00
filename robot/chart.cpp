/*
 * Draws a bar as a row of CP437 bytes and cuts it into the pieces that a report's row text takes
 * as arguments. The caller's two functions set the scale, so nothing here knows what a value
 * means.
 */
#include "robot/chart.h"

namespace {
constexpr char fullMark = '\xCD';  // ═
constexpr char halfMark = '\xC4';  // ─
}  // namespace

std::string chartBar(double value, int width, int filled, const std::function<double(int)>& full,
                     const std::function<double(int)>& half) {
    std::string bar(static_cast<size_t>(width), ' ');
    for (int j = 1; j <= filled && j <= width; j++) {
        // Strictly greater, so a value of 0 on a scale whose marks are all 0 stays blank. With
        // full(j) = j * 100 / 65, the value 52 passes full(33) = 50.8 and half(34) = 51.5, giving
        // 33 full marks and a half one.
        if (value > full(j))
            bar[static_cast<size_t>(j - 1)] = fullMark;
        else if (value > half(j))
            bar[static_cast<size_t>(j - 1)] = halfMark;
    }
    return bar;
}

std::vector<std::string> chartSegments(const std::string& bar,
                                       const std::vector<std::pair<int, int>>& columns) {
    std::vector<std::string> out;
    for (auto [from, to] : columns) {
        size_t a = static_cast<size_t>(from - 1);
        // A piece that starts past the bar's end is empty but still counted, so callers can index
        // by column pair.
        out.push_back(a < bar.size() ? bar.substr(a, static_cast<size_t>(to - from + 1))
                                     : std::string());
    }
    return out;
}

const std::vector<std::pair<int, int>>& wideChartColumns() {
    // The fourth segment starts at 27 right after the third: 35, not 27, is the
    // column left out there.
    static const std::vector<std::pair<int, int>> cols = {{1, 8},   {10, 17}, {19, 26}, {27, 34},
                                                          {36, 43}, {45, 52}, {54, 61}, {63, 65}};
    return cols;
}
