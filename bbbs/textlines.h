// The hand-edited text files of a board (archiver definitions, the robot's external
// file): lines trimmed of blanks and control characters, empty lines and ";"
// comments left out, "[name]" lines opening sections.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TextLine {
    std::string section;  // the last "[...]" line before it, in lower case; empty before any
    std::string text;     // trimmed
};

// Every line that is neither empty nor a comment nor a section header. LF and CR LF
// both end a line; a line longer than maxLen keeps its first maxLen characters.
std::vector<TextLine> sectionLines(std::string_view text, size_t maxLen = std::string::npos);
