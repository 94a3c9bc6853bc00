/*
 * Sorts the argument words into options and operands in one pass from left to right, stopping at
 * the first usage error with what was gathered so far still in the result.
 */
#include "common/options.h"

namespace {

const OptionSpec* findSpec(const std::vector<OptionSpec>& specs, const std::string& name) {
    for (const OptionSpec& s : specs)
        if (name == s.name)
            return &s;
    return nullptr;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string>& args,
                           const std::vector<OptionSpec>& specs, bool dashWordsAreOperands) {
    ParsedOptions r;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (a == "--") {
            r.operands.insert(r.operands.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            break;
        }
        const bool longForm = a.rfind("--", 0) == 0;
        // With dashWordsAreOperands set, an unmatched "-5" becomes an operand, but "--5" still
        // ends as an unknown option.
        if (a.size() < 2 || a[0] != '-' ||
            (dashWordsAreOperands && !longForm && !findSpec(specs, a))) {
            r.operands.push_back(a);
            continue;
        }
        // Only the long form is split, at its first "=": "--run=a=b" gives "--run" and "a=b",
        // while "-h=3" is looked up whole.
        const size_t eq = longForm ? a.find('=') : std::string::npos;
        const std::string name = a.substr(0, eq);
        const OptionSpec* spec = findSpec(specs, name);
        if (!spec) {
            r.unknown = name;
            r.problem = "unknown option \"" + name + "\"";
            return r;
        }
        ParsedOption o{name, std::string()};
        if (spec->takesValue) {
            if (eq != std::string::npos) {
                o.value = a.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like, even "--" or an option's name;
                // the increment keeps the loop from reading it again.
                o.value = args[++i];
            } else {
                r.problem = "option \"" + name + "\" needs a value";
                return r;
            }
        } else if (eq != std::string::npos) {
            r.problem = "option \"" + name + "\" takes no value";
            return r;
        }
        r.options.push_back(o);
    }
    return r;
}
