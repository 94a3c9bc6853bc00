#include "kxcfg3/cmdline.h"

#include "common/convert.h"
#include "platform/asciitext.h"

EditorArgs parseEditorArgs(const std::vector<std::string>& args) {
    EditorArgs r;
    auto bad = [&r](const std::string& problem) {
        r.mode = EditorArgs::Mode::Bad;
        r.problem = problem;
        return r;
    };
    bool help = false, version = false, dump = false, set = false, load = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& a = args[i];
        if (lowerAscii(a) == "pxtn!") {
            r.expert = true;
        } else if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "--version" || a == "-V") {
            version = true;
        } else if (a == "--dump") {
            dump = true;
        } else if (a == "--set") {
            set = true;
            // Every following word that is not an option is one change.
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0 && lowerAscii(args[i + 1]) != "pxtn!")
                r.changes.push_back(args[++i]);
        } else if (a == "--load" || a.rfind("--load=", 0) == 0) {
            if (a == "--load" && i + 1 >= args.size())
                return bad("option --load needs a file (- for standard input)");
            load = true;
            r.loadFile = a == "--load" ? args[++i] : a.substr(7);
        } else if (a == "--make-dirs") {
            r.makeDirs = true;
        } else if (a.rfind("--set=", 0) == 0) {
            set = true;
            r.changes.push_back(a.substr(6));
        } else if (!a.empty() && a[0] == '-') {
            return bad("unknown option " + a);
        } else {
            return bad("unexpected argument \"" + a + "\"");
        }
    }
    if (set && r.changes.empty())
        return bad("option --set needs at least one name=value");
    if (set + dump + load > 1)
        return bad("--set, --dump and --load are run one at a time");
    if (r.makeDirs && !load)
        return bad("--make-dirs goes with --load");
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
           "directory (a terminal of at least 80 x 25); pxtn! also offers the expert toggle.\n"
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
