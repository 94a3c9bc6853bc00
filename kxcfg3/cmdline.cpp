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
    bool help = false, version = false, dump = false, set = false;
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
    if (set && dump)
        return bad("--set and --dump are run one at a time");
    r.mode = help      ? EditorArgs::Mode::Help
             : version ? EditorArgs::Mode::Version
             : set     ? EditorArgs::Mode::Set
             : dump    ? EditorArgs::Mode::Dump
                       : EditorArgs::Mode::Editor;
    return r;
}

std::string editorUsageText() {
    return "Usage: kxcfg3 [pxtn!]\n"
           "       kxcfg3 --dump\n"
           "       kxcfg3 [pxtn!] --set NAME=VALUE [NAME=VALUE ...]\n"
           "       kxcfg3 --help | --version\n"
           "\n"
           "Without options, opens the full-screen editor of kxcfg3.000 in the current\n"
           "directory (a terminal of at least 80 x 25); pxtn! also offers the expert toggle.\n"
           "\n"
           "  --dump           print every field as \"name = value\" and exit\n"
           "  --set NAME=VALUE change fields with the editor's checks, then save\n"
           "                   kxcfg3.000 as \"Exit and save\" does; a refused name or\n"
           "                   value saves nothing\n"
           "  --help           show this help and exit\n"
           "  --version        show the version and exit\n"
           "\n"
           "Exit status: 0 when done; 1 when a change is refused or the file cannot be\n"
           "saved; 2 for bad options.\n";
}
