// The command-line options of the three programs, read the way Linux tools read
// them: "--name value" and "--name=value" alike, "--" ends the options, and
// an option no program knows is a usage error rather than a word taken as is.
#pragma once

#include <string>
#include <vector>

struct OptionSpec {
    std::string name;  // "--run", "-h"
    bool takesValue;
};

struct ParsedOption {
    std::string name;   // as in its OptionSpec
    std::string value;  // empty for an option that takes none
};

struct ParsedOptions {
    std::vector<ParsedOption> options;  // in command-line order
    std::vector<std::string> operands;  // the other words, and every word after "--"
    std::string problem;                // non-empty: why the line is bad usage
    std::string unknown;                // the option no spec names, when that was it
};

// Options may stand anywhere among the operands. A single "-" is an operand, and
// so is a word with one "-" that no spec names when dashWordsAreOperands (a
// caller's text such as "-5").
ParsedOptions parseOptions(const std::vector<std::string>& args,
                           const std::vector<OptionSpec>& specs, bool dashWordsAreOperands = false);
