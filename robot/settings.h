// The sections of external.kx whose lines are a word and a value ("[limits]",
// "[yell]"): one reader for them all, so that each section's module only says what
// its words mean.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct Setting {
    std::string word;   // lower case
    std::string value;  // trimmed; empty when the line is the word alone
};

// The section's lines in file order, over every occurrence of the section.
std::vector<Setting> settingsIn(std::string_view content, std::string_view section);
