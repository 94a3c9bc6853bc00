/*
 * Turns the argument words into one EditorArgs: a mode and the data that mode needs. parseOptions
 * splits the words by the option table, a loop collects flags and values, the plain words are
 * sorted into the expert switch and further changes, and then the combinations are checked. The
 * first problem found ends the parse with mode Bad and its text.
 */
#include "kxcfg3/cmdline.h"

#include "common/convert.h"
#include "common/options.h"
#include "platform/asciitext.h"

EditorArgs parseEditorArgs(const std::vector<std::string>& args) {
    EditorArgs r;
    // Returns a copy of r as filled so far, so in mode Bad the other fields may hold half-read
    // values and only problem counts.
    auto bad = [&r](const std::string& problem) {
        r.mode = EditorArgs::Mode::Bad;
        r.problem = problem;
        return r;
    };
    // The flag marks an option that takes a value. A new option needs a row here, a branch in the
    // loop below and a line in the usage text.
    static const std::vector<OptionSpec> specs = {
        {"--help", false}, {"-h", false},   {"--version", false}, {"-V", false},
        {"--dump", false}, {"--set", true}, {"--load", true},     {"--make-dirs", false},
    };
    const ParsedOptions p = parseOptions(args, specs);
    if (!p.unknown.empty())
        return bad("unknown option " + p.unknown);
    if (!p.problem.empty())
        return bad(p.problem);
    bool help = false, version = false, dump = false, set = false, load = false;
    for (const ParsedOption& o : p.options) {
        if (o.name == "--help" || o.name == "-h") {
            help = true;
        } else if (o.name == "--version" || o.name == "-V") {
            version = true;
        } else if (o.name == "--dump") {
            dump = true;
        } else if (o.name == "--set") {
            // The option may come several times. Its values are collected before the plain words,
            // so "--set a=1 b=2 --set c=3" gives a=1, c=3, b=2.
            set = true;
            r.changes.push_back(o.value);
        } else if (o.name == "--load") {
            if (load)
                return bad("option --load takes one file");
            load = true;
            r.loadFile = o.value;
        } else if (o.name == "--make-dirs") {
            r.makeDirs = true;
        }
    }
    // "pxtn!" offers the expert toggle; with --set every other word is one more
    // change, and without it a word is no reason to refuse the editor.
    for (const std::string& w : p.operands) {
        if (lowerAscii(w) == "pxtn!")
            r.expert = true;
        else if (set)
            r.changes.push_back(w);
    }
    if (load && r.loadFile.empty())
        return bad("option --load needs a file (- for standard input)");
    // The flags add up as 0 or 1, so a repeated --set still counts once. These checks come before
    // the mode is chosen, so "--help --dump --set a=1" is refused and shows no help.
    if (set + dump + load > 1)
        return bad("--set, --dump and --load are run one at a time");
    if (r.makeDirs && !load)
        return bad("--make-dirs goes with --load");
    // Help wins over version, and both win over the working modes. At most one of set, load and
    // dump is true by now, so the order among those three does not matter.
    r.mode = help      ? EditorArgs::Mode::Help
             : version ? EditorArgs::Mode::Version
             : set     ? EditorArgs::Mode::Set
             : load    ? EditorArgs::Mode::Load
             : dump    ? EditorArgs::Mode::Dump
                       : EditorArgs::Mode::Editor;
    return r;
}

std::string editorUsageText() {
    return "Usage: kxcfg3 [pxtn!]\n"
           "       kxcfg3 --dump\n"
           "       kxcfg3 [pxtn!] --set NAME=VALUE [NAME=VALUE ...]\n"
           "       kxcfg3 --load FILE|- [--make-dirs]\n"
           "       kxcfg3 --help | --version\n"
           "\n"
           "Without options, opens the full-screen editor of kxcfg3.000 in the current\n"
           "directory (a terminal of at least 80 x 25); pxtn! also offers the expert toggle,\n"
           "and any other word is passed over. \"--\" ends the options.\n"
           "\n"
           "  --dump           print kxcfg3.000 as text, one \"name = value\" a line\n"
           "  --set NAME=VALUE change fields with the editor's checks, then save\n"
           "                   kxcfg3.000 as \"Exit and save\" does; a refused name or\n"
           "                   value saves nothing\n"
           "  --load FILE      make kxcfg3.000 from such a text (- reads standard\n"
           "                   input), all or nothing\n"
           "  --make-dirs      with --load: make the directories it names (without it,\n"
           "                   they are only listed)\n"
           "  --help           show this help and exit\n"
           "  --version        show the version and exit\n"
           "\n"
           "Exit status: 0 when done; 1 when a change is refused, kxcfg3.000 is damaged\n"
           "or the file cannot be saved; 2 for bad options.\n";
}
