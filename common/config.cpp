#include "common/config.h"

#include <algorithm>

#include "common/bbbscfg.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/melody.h"
#include "common/process.h"
#include "common/tagged.h"
#include "platform/files.h"

Config cfg;
BbbsValues bbbs;
std::vector<std::string> enabledCommands;
std::string nodeCfgSuffix = "001";
int utcOffsetHours = -2;

const std::array<const char*, 32> commandWords = {
    ">",   ">>",   "?",    "AVA",   "AGE",    "BLOG",  "BUSYHOUR", "CLS",
    "DD.MM", "DEL", "FULLMOON", "HELP", "HORO", "LAST", "LC",     "LIST",
    "LOG", "ME",   "MSTAT", "OFF",  "ON",     "QUIT",  "REC",      "SHELL",
    "SMS", "STAT", "SYSSTAT", "USER", "USTAT", "WHO",  "Y2K",      "YELL"};

const char* const builtInTune = "+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+C";

namespace {

const char* const configFileName = "kxcfg3.000";
constexpr size_t pathWidth = 255;

// What the last load found wrong with kxcfg3.000; empty when nothing.
std::string loadProblem;

struct StringSlot {
    std::string* field = nullptr;
    size_t width = 0;
};

bool isDateNameTag(int tag) { return tag >= 32 && tag <= 69; }
bool isCommandTag(int tag) { return tag >= 70 && tag <= 469; }

StringSlot stringSlot(int tag) {
    switch (tag) {
    case 0: return {&cfg.bbbsDir, pathWidth};
    case 1: return {&cfg.workDir, pathWidth};
    case 2: return {&cfg.logFile, pathWidth};
    case 3: return {&cfg.robotNick, 10};
    case 4: return {&cfg.robotRealName, 29};
    case 5: case 6: case 7: return {&cfg.ratioText[static_cast<size_t>(tag - 4)], 80};
    case 8: return {&cfg.welcomeText, 80};
    case 9: return {&cfg.defaultYell, 120};
    case 21: return {&cfg.virusDir, pathWidth};
    case 24: return {&cfg.smsCentre, pathWidth};
    case 25: return {&cfg.smsSender, pathWidth};
    case 29: return {&cfg.lcBulletinFile, pathWidth};
    case 470: return {&cfg.smsOrigin, pathWidth};
    case 473: return {&cfg.lcOldBulletinFile, pathWidth};
    default: break;
    }
    if (isDateNameTag(tag))
        return {&cfg.dateNames[static_cast<size_t>(tag - 31)], 15};
    return {};
}

int32_t* word16Slot(int tag) {
    switch (tag) {
    case 10: return &cfg.robotNode;
    case 11: return &cfg.robotSpeed;
    case 26: return &cfg.smsCost;
    case 30: return &cfg.lcShowToNode;
    case 471: return &cfg.bbbsNodeCfg;
    default: return nullptr;
    }
}

int32_t* word24Slot(int tag) {
    switch (tag) {
    case 12: return &cfg.nodemsgPollMs;
    case 13: return &cfg.kbdPollNormalMs;
    case 14: return &cfg.kbdPollIdleMs;
    default: return nullptr;
    }
}

bool* flagSlot(int tag) {
    switch (tag) {
    case 15: return &cfg.fullmoonStatus;
    case 16: return &cfg.hideLocalUsers;
    case 17: return &cfg.showYellTune;
    case 18: return &cfg.useAnsi;
    case 19: return &cfg.robotMode;
    case 20: return &cfg.nodeLeds;
    case 22: return &cfg.nonStdDescriptions;
    case 23: return &cfg.emulateYellBug;
    case 27: return &cfg.smsSelectSender;
    case 28: return &cfg.lcEnabled;
    case 31: return &cfg.lcAutoReset;
    case 472: return &cfg.lcShortList;
    case 474: return &cfg.smsAdjustClock;
    default: break;
    }
    if (isCommandTag(tag))
        return &cfg.commandEnabled[static_cast<size_t>(tag - 69)];
    return nullptr;
}

// Stores one item; a tag without a field is skipped, so files of other editions load.
void applyItem(int tag, const std::string& value) {
    if (StringSlot s = stringSlot(tag); s.field) {
        // An empty name would leave a hole in every date; the default stays instead.
        if (value.empty() && isDateNameTag(tag))
            return;
        *s.field = value.substr(0, s.width);
    } else if (int32_t* n = word16Slot(tag)) {
        *n = DecodeWord16(value);
    } else if (int32_t* m = word24Slot(tag)) {
        *m = DecodeWord24(value);
    } else if (bool* f = flagSlot(tag)) {
        *f = DecodeFlag(value);
    }
}

// Encodes the field of a tag as its item.
void writeItem(std::string& out, int tag) {
    if (StringSlot s = stringSlot(tag); s.field)
        WriteConfigItem(out, tag, *s.field);
    else if (int32_t* n = word16Slot(tag))
        WriteConfigItem(out, tag, EncodeWord16(*n));
    else if (int32_t* m = word24Slot(tag))
        WriteConfigItem(out, tag, EncodeWord24(*m));
    else if (bool* f = flagSlot(tag))
        WriteConfigItem(out, tag, EncodeFlag(*f));
}

std::string configPath() { return startDirectory() + configFileName; }

// The start directory as the default paths use it: forward slashes, and no
// trailing slash except for the root, which keeps its own and so gives "//work/".
std::string startDirectoryText() {
    std::string dir = startDirectory();
    std::replace(dir.begin(), dir.end(), '\\', '/');
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

void buildNodeCfgSuffix() {
    nodeCfgSuffix = IntToText(cfg.bbbsNodeCfg);
    if (nodeCfgSuffix.size() < 3)
        nodeCfgSuffix.insert(0, 3 - nodeCfgSuffix.size(), '0');
}

// The steps that both programs take after the items are read.
void finishPaths() {
    if (cfg.logFile.empty())
        cfg.logFile = "NUL";
}

void finishBulletin() {
    if (cfg.lcBulletinFile.empty())
        cfg.lcBulletinFile = bbbs.bbbsTextDir + "bull42";
}

// "!n" names a tune of the melody file; "!0" stays, as it asks for a random tune.
void expandDefaultYell() {
    if (cfg.defaultYell.empty() || cfg.defaultYell[0] != '!' || cfg.defaultYell == "!0")
        return;
    int32_t n = TextToInt(cfg.defaultYell.substr(1, 5));
    cfg.defaultYell = n >= 1 ? readMelody(n).substr(0, 120) : std::string();
}

// The melody file in canonical form, then (the robot only) the default yell's "!n"
// looked up in it, then the built-in tune for an empty default.
void finishMelodies(bool expand) {
    writeMelodyFile("");
    if (expand)
        expandDefaultYell();
    if (cfg.defaultYell.empty())
        cfg.defaultYell = builtInTune;
}

std::string damageText(const std::string& path, const TaggedResult& r) {
    std::string where = IntToText(r.badOffset);
    if (r.error == FileError::IoError)
        return "Read error in configuration file \"" + path + "\" at byte " + where + ".";
    return "Configuration file \"" + path + "\" is damaged at byte " + where + ".";
}

[[noreturn]] void abnormalStop(const std::string& text) {
    quitFlag = true;
    ConsolePrint(Target::Direct, text);
    ConsolePrint(Target::Direct, "`7Kestrix/2: abnormal termination.\r\n");
    ExitProgram(1);
}

// Reads kxcfg3.000 into cfg; the robot stops on any fault, the editor keeps what
// came before the damage and remembers the fault for its screen.
void readConfigItems(bool robot) {
    const std::string path = configPath();
    TaggedResult r = ReadTaggedItems(path, applyItem, ValueRule::DropLast);
    if (r.ok)
        return;
    if (r.badOffset < 0)
        loadProblem = "Can't open \"" + path + "\" for \"rb\".";
    else
        loadProblem = damageText(path, r);
    if (robot)
        abnormalStop("`7" + loadProblem + "\r\n");
}

void checkBbbsFile(int code, const TaggedResult& r, const std::string& path) {
    if (code == 0)
        return;
    if (code == bbbsCfgDamaged)
        abnormalStop("`7File \"" + path + "\" is damaged at byte " + IntToText(r.badOffset) +
                     ".\r\n");
    abnormalStop("`7Can't open \"" + path + "\" for \"rb\".\r\n");
}

bool isProgramFile(const std::string& path) { return fileExists(path) && !isDirectory(path); }

// BBBS's program in a directory: its OS/2 name or, on Linux, the bare name.
bool holdsBbbs(const std::string& prefix) {
    return isProgramFile(prefix + "bbbs.exe") || isProgramFile(prefix + "bbbs");
}

// The BBBS home directory for a first configuration: the first PATH directory
// holding BBBS's program, else the usual install places; empty when none.
std::string detectBbbsDir() {
    const std::string path = GetEnvironment("PATH");
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        // An empty PATH element means the current directory, which the empty prefix names.
        if (!dir.empty() && dir.back() != '/')
            dir += '/';
        if (holdsBbbs(dir))
            return dir;
        start = end + 1;
    }
    for (const char* prefix : {"/bbs/", "/bbbs/"})
        if (holdsBbbs(prefix))
            return prefix;
    // The current directory is the empty prefix, which is also the answer when
    // nothing is found.
    return {};
}

} // namespace

void SetConfigDefaults() {
    cfg = Config{};
    const std::string start = startDirectoryText();
    cfg.workDir = start + "/work/";
    cfg.logFile = start + "/kx.log";
    cfg.virusDir = start + "/virus/";
    cfg.robotNick = "Kestrix";
    cfg.ratioText[1] = "This system requires @file fileratio and";
    cfg.ratioText[2] = "@byte byteratio to allow you to download files.";
    cfg.welcomeText = "Hello @nick! I'll serve you on node @ambronode.";
    cfg.defaultYell = "!0";
    cfg.dateNames = defaultDateNames();
    for (size_t k = 1; k < cfg.commandEnabled.size(); k++)
        cfg.commandEnabled[k] = true;
    cfg.smsOrigin = " Kestrix SMS";
}

void buildEnabledCommands(bool allWords) {
    enabledCommands.assign(commandWords.size(), std::string());
    for (size_t k = 1; k <= commandWords.size(); k++)
        if (allWords || cfg.commandEnabled[k])
            enabledCommands[k - 1] = commandWords[k - 1];
    std::sort(enabledCommands.begin(), enabledCommands.end());
}

std::string configLoadProblem() { return loadProblem; }

void LoadConfig() {
    loadProblem.clear();
    SetConfigDefaults();
    FileHandle probe;
    FileError err = fileOpen(configPath(), false, probe);
    probe.close();
    if (err == FileError::NotFound || err == FileError::PathNotFound) {
        ConsolePrint(Target::Direct, "`7Configuration file `f\"kxcfg3.000\"`7 not found.\r\n");
        ConsolePrint(Target::Direct, "`7Please configure Kestrix with command `f\"KXCFG3\"`7.\r\n");
        ExitProgram(1);
    }
    readConfigItems(true);
    buildNodeCfgSuffix();

    TaggedResult r;
    int code = ReadBbbsConfig(&r);
    checkBbbsFile(code, r, cfg.bbbsDir + "bbbscfg4.000");
    code = ReadBbbsNodeConfig(&r);
    checkBbbsFile(code, r, cfg.bbbsDir + "bbbscfg4." + nodeCfgSuffix);

    finishPaths();
    setDateNames(cfg.dateNames);
    finishBulletin();
    buildEnabledCommands(false);
    utcOffsetHours = -2;
}

void LoadConfigMelodies() { finishMelodies(true); }

void LoadConfigForEditor() {
    loadProblem.clear();
    SetConfigDefaults();
    if (fileExists(configPath())) {
        readConfigItems(false);
        buildNodeCfgSuffix();
        ReadBbbsConfig();
        ReadBbbsNodeConfig();
        finishPaths();
        finishMelodies(false);
        finishBulletin();
    } else {
        cfg.bbbsDir = detectBbbsDir();
        std::replace(cfg.bbbsDir.begin(), cfg.bbbsDir.end(), '\\', '/');
        buildNodeCfgSuffix();
        ReadBbbsConfig();
    }
    buildEnabledCommands(true);
    utcOffsetHours = -2;
}

std::string ConfigFileBytes() {
    std::string out;
    for (int tag = 0; tag <= 8; tag++)
        writeItem(out, tag);
    // The built-in tune is what an empty default turns into, so it need not be kept.
    if (cfg.defaultYell != builtInTune)
        writeItem(out, 9);
    for (int tag : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 28, 29, 30, 31, 472, 473})
        writeItem(out, tag);
    for (int tag = 32; tag <= 69; tag++)
        writeItem(out, tag);
    // Only the first 33 command flags are kept; the rest read back as their default.
    for (int tag = 70; tag <= 102; tag++)
        writeItem(out, tag);
    for (int tag : {24, 25, 470, 26, 471, 27, 474})
        writeItem(out, tag);
    return out;
}

bool SaveConfigTo(const std::string& path) {
    const std::string out = ConfigFileBytes();
    // Through a temporary file, so that a robot starting meanwhile never reads half a file.
    return writeFileAtomic(path, out);
}

bool SaveConfig() { return SaveConfigTo(configPath()); }
