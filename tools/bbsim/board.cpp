// bbsim init: a complete demo board, written with the same record code as the robot.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "bbbs/bbbscfg.h"
#include "bbbs/noderecord.h"
#include "bbbs/statfile.h"
#include "bbbs/tagged.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/configload.h"
#include "common/convert.h"
#include "common/startdir.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/replace.h"
#include "tools/bbsim/bbsim.h"

namespace {

// Builds a complete demo board on disk and gives the bbsim commands their shared ways to find a
// board, load it and pick options from their arguments. Making a board checks the arguments first,
// refuses a directory that holds a board's files unless forced, then makes the directories and
// writes the files one by one, stopping at the first failure. The robot's own configuration goes
// last. Loading turns a directory into the global configuration that the other commands work with,
// and moves the start directory there.
std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// A relative directory is joined to the start directory without a separator, so that one has to
// end in a slash. The result ends in one too, which lets callers append file names directly.
std::string absolute(const std::string& dir) {
    if (!dir.empty() && dir[0] == '/')
        return withSlash(dir);
    return withSlash(startDirectory() + dir);
}

// Where the demo board keeps BBBS's files.
BbbsPaths demoPaths(const std::string& board) {
    return BbbsPaths{board + "bbbs/", board + "node/", board + "stat/"};
}

// BBBS's main configuration: directories, node count, pseudo-nodes, ratio tables.
std::string mainConfig(const std::string& board, int nodes) {
    const BbbsPaths paths = demoPaths(board);
    std::string out;
    WriteConfigItem(out, 10, paths.statDir);
    WriteConfigItem(out, 12, board + "upload/");
    WriteConfigItem(out, 14, paths.nodeDir);
    WriteConfigItem(out, 36, EncodeWord16(nodes));
    WriteConfigItem(out, 93, EncodeFlag(true));
    WriteConfigItem(out, 94, EncodeFlag(false));
    WriteConfigItem(out, 278, board + "text/");
    // Levels 0..15: file ratio 1:10 rising, byte ratio 1:5 rising.
    for (int k = 0; k < 16; k++)
        WriteConfigItem(out, 102 + k, std::string(1, static_cast<char>(10 + k)));
    // The two tables lie end to end, one raw byte per item: 102 to 117 hold 10 to 25, and 118 to
    // 133 hold 5 to 20.
    for (int k = 0; k < 16; k++)
        WriteConfigItem(out, 118 + k, std::string(1, static_cast<char>(5 + k)));
    return out;
}

// The figures of a board made without --seed change from day to day, as a live
// board's do; a seed fixes them, so that a test's board has the same figures on
// every date.
unsigned statisticsSeed(int seed) {
    // A negative seed means that none was given; 0 is a valid seed.
    if (seed >= 0)
        return static_cast<unsigned>(seed);
    LocalTime now = clockNow();
    // Two dates never share a seed: month and day add at most 403 and at least 32, a span below
    // the 400 between years. 31 December adds 403, and the next day comes to 432 on the same
    // scale.
    return static_cast<unsigned>(now.year * 400 + now.month * 31 + now.day);
}

// Seven days ending today, with counters of a small but busy board.
StatRecord demoStatistics(int seed) {
    std::mt19937 rng(statisticsSeed(seed));
    // Both bounds are included. Every call advances the one generator, so adding or reordering
    // draws below changes the figures that a given seed yields.
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    StatRecord rec;
    const int64_t today = UnixNow64();
    for (int k = 0; k < 7; k++) {
        // The oldest day comes first: k = 0 goes back 6 * 86400 = 518400 seconds, and k = 6 is
        // today.
        const int64_t t = today - int64_t{6 - k} * 86400;
        LocalTime lt = UnixToLocal(t);
        StatDay& day = rec.days[k];
        day.dayNumber = dayNumberOf(lt.year, lt.month, lt.day);
        day.userCalls = in(20, 60);
        // Minutes follow from the calls at a drawn average length, so the two figures fit
        // together: 20 calls of 12 minutes give 240.
        day.userMinutes = day.userCalls * in(12, 25);
        day.userMessages = in(5, 40);
        day.netCalls = in(4, 12);
        day.netMinutes = day.netCalls * in(1, 4);
        day.netMessages = in(50, 400);
    }
    return rec;
}

// A record's position is its node number, counted from 1, which is how readNode and writeNode find
// it.
std::string nodeFile(int nodes) {
    std::string out;
    for (int k = 0; k < nodes; k++)
        out += recordBytes(defaultNodeRecord(static_cast<uint16_t>(ClockWord()), UnixNow()),
                           encodeNodeRecord);
    return out;
}

// The files by which a directory shows that it holds a board already, BBBS's own or
// one that init made: in the directory itself, where a real BBBS keeps them, or in
// the places init puts them.
std::vector<std::string> boardFilesIn(const std::string& board) {
    static const char* const names[] = {
        "kxcfg3.000", "external.kx",  "bbbscfg4.000", "bbbsuser.dat", "bbbsstat.dat",
        "bbbsnode",   "areacfg4.dat", "areausr4.dat", "external.bbb", "ambrolc.dat"};
    std::vector<std::string> found;
    // The empty entry is the board directory itself. Names are returned with their subdirectory,
    // so the refusal shows where each file lies.
    for (const char* sub : {"", "bbbs/", "stat/", "node/"})
        for (const char* name : names)
            if (fileExists(board + sub + name))
                found.push_back(std::string(sub) + name);
    return found;
}

// Init writes over a board only when told to: a SysOp's real board, given by mistake,
// would lose its users and configuration.
bool refuseExistingBoard(const std::string& board, const Args& args) {
    // Forcing only skips the check; nothing is deleted here.
    if (hasOption(args, "--force"))
        return false;
    std::vector<std::string> found = boardFilesIn(board);
    if (found.empty())
        return false;
    std::string list;
    for (size_t k = 0; k < found.size() && k < 4; k++)
        list += (k ? ", " : "") + found[k];
    // With six files found, the message names four and ends in dots; with exactly four it has no
    // dots.
    if (found.size() > 4)
        list += ", ...";
    std::fprintf(stderr,
                 "bbsim: \"%s\" already holds a board's files (%s); nothing written.\n"
                 "Give --force to write a new demo board over them.\n",
                 board.c_str(), list.c_str());
    return true;
}

const char* const bulletinText = "\x1b[0;1;33mWelcome to the Kestrix demo board!\x1b[0m\r\n"
                                 "\r\n"
                                 "This board is played by bbsim; its callers are simulated.\r\n";

const char* const initUsage = "usage: bbsim init DIR [--nodes N] [--seed N] [--force]\n";

}  // namespace

// Since the message is already printed here, callers only need to return their exit code.
bool writeOrSay(const std::string& path, const std::string& bytes) {
    if (writeFileAtomic(path, bytes))
        return true;
    std::fprintf(stderr, "bbsim: can't write \"%s\".\n", path.c_str());
    return false;
}

// Returns 2 for bad arguments and 1 for a refusal or a failed write. Files written before a
// failure stay on disk.
int cmdInit(const Args& args) {
    Args pos = positional(args);
    if (pos.empty()) {
        std::fputs(initUsage, stderr);
        return 2;
    }
    std::string nodesText = optionValue(args, "--nodes");
    int nodes = nodesText.empty() ? 4 : TextToInt(nodesText);
    // The last node becomes the robot's and callerNode refuses it to callers, so a board needs a
    // second node for anyone to log in.
    if (nodes < 2 || nodes > 100) {
        std::fputs("bbsim: --nodes must be a number from 2 to 100.\n", stderr);
        return 2;
    }
    // This value lies outside the accepted range, so it survives only when the option is missing
    // and makes statisticsSeed use the date.
    int seed = -1;
    if (!numberOption(args, "--seed", 0, 0x7FFFFFFF, seed)) {
        std::fputs("bbsim: --seed must be a number from 0 to 2147483647.\n", stderr);
        return 2;
    }
    std::string board = absolute(pos[0]);
    if (refuseExistingBoard(board, args))
        return 1;
    // The empty name makes the board directory itself. All of these must exist before the writes
    // below.
    for (const char* sub : {"", "bbbs", "stat", "node", "text", "upload", "logs", "work", "virus"})
        if (!makeDirectories(board + sub)) {
            std::fprintf(stderr, "bbsim: can't create the directory \"%s%s\".\n", board.c_str(),
                         sub);
            return 1;
        }
    const BbbsPaths paths = demoPaths(board);
    if (!writeOrSay(paths.mainConfig(), mainConfig(board, nodes)))
        return 1;
    for (int n = 1; n <= nodes; n++) {
        std::string item;
        WriteConfigItem(item, 8, board + "logs/node" + IntToText(n) + ".log");
        if (!writeOrSay(paths.nodeConfig(n), item))
            return 1;
    }
    if (!writeDemoActivity(board, paths, nodes))
        return 1;
    if (!writeOrSay(paths.nodeFile(), nodeFile(nodes)))
        return 1;
    if (!writeOrSay(paths.statFile(), recordBytes(demoStatistics(seed), encodeStatRecord)))
        return 1;
    if (!writeOrSay(paths.userFile(), demoUserFile()))
        return 1;
    if (!writeOrSay(board + "text/bull1.gr", bulletinText))
        return 1;
    if (!writeScanSetup(board, paths)) {
        std::fprintf(stderr, "bbsim: can't write the scanner set-up in \"%s\".\n", board.c_str());
        return 1;
    }

    // The robot sits on the last node, with its work, virus and log paths on the board.
    SetConfigDefaults();
    // These assignments must follow SetConfigDefaults, which would otherwise overwrite them.
    cfg.bbbsDir = paths.homeDir;
    cfg.workDir = board + "work/";
    cfg.virusDir = board + "virus/";
    cfg.logFile = board + "kx.log";
    cfg.robotNode = nodes;
    cfg.bbbsNodeCfg = nodes;
    cfg.robotRealName = "Kestrix Robot";
    // An archive's file_id.diz becomes its upload's description, as on most boards.
    cfg.nonStdDescriptions = true;
    // loadBoard takes this file as the sign of a board, so it is written last: a new board whose
    // making failed halfway is not accepted as one.
    if (!SaveConfigTo(board + "kxcfg3.000")) {
        std::fprintf(stderr, "bbsim: can't write \"%skxcfg3.000\".\n", board.c_str());
        return 1;
    }
    std::printf("Board made in %s: %d nodes, the robot on node %d.\n", board.c_str(), nodes, nodes);
    std::printf("Start the robot there: cd %s && ambro\n", board.c_str());
    return 0;
}

// An empty option or variable counts as missing. Call this before loadBoard, which moves the start
// directory that relative names are resolved against.
std::string boardDir(const Args& args) {
    std::string dir = optionValue(args, "--board");
    if (dir.empty())
        if (const char* env = std::getenv("BBSIM_BOARD"))
            dir = env;
    if (dir.empty())
        dir = ".";
    return absolute(dir);
}

bool loadBoard(const std::string& dir, std::string& error) {
    std::string path = withSlash(dir) + "kxcfg3.000";
    if (!fileExists(path)) {
        error = "no board here: \"" + path + "\" is missing (make one with \"bbsim init DIR\")";
        return false;
    }
    // LoadConfigForTools is given no path, so the start directory must point at the board first.
    // It stays there after the call, even when loading fails.
    setStartDirectory(withSlash(dir));
    const ConfigLoadResult loaded = LoadConfigForTools();
    if (!loaded.problem.empty()) {
        error = loaded.problem;
        return false;
    }
    if (loaded.bbbsReadCode != 0) {
        error = "can't read \"" + boardPaths().mainConfig() + "\"";
        return false;
    }
    return true;
}

// On false, out is left unchanged as well.
bool numberOption(const Args& args, const char* name, int lo, int hi, int& out) {
    if (!hasOption(args, name))
        return true;
    int32_t v = TextToInt(optionValue(args, name));
    if (v == notANumber || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

std::string optionValue(const Args& args, const std::string& name) {
    // The first match wins. An option that is the last word has no value and gives an empty
    // string, the same as a missing one; hasOption tells the two apart.
    for (size_t i = 0; i + 1 < args.size() && args[i] != "--"; i++)
        if (args[i] == name)
            return args[i + 1];
    return std::string();
}

bool hasOption(const Args& args, const std::string& name) {
    for (const std::string& a : args) {
        if (a == "--")
            break;
        if (a == name)
            return true;
    }
    return false;
}

Args positional(const Args& args) {
    Args out;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i] == "--") {
            // Everything after the bare dashes is taken literally: "say 2 -- --raw" gives 2 and
            // --raw, so a caller can send text that looks like an option.
            out.insert(out.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        }
        if (args[i].rfind("--", 0) == 0) {
            // A new option without a value must be added here, or it would swallow the next word:
            // in "read --raw 3" the 3 would be lost as the node.
            const bool flag = args[i] == "--raw" || args[i] == "--force";  // take no value
            if (!flag && i + 1 < args.size())
                i++;  // the option's value
            continue;
        }
        out.push_back(args[i]);
    }
    return out;
}
