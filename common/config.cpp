/*
 * Moves the one global configuration record between memory and kxcfg3.000 by walking the item
 * table. SetConfigDefaults must come before ReadConfigFile, which overwrites just the items the
 * file holds. FinishConfigPaths follows the read, and FinishBulletinPath has to wait until bbbs is
 * filled, since it builds on bbbs.bbbsTextDir. Saving encodes the rows in table order into one
 * string and then replaces the file.
 */
#include "common/config.h"

#include <algorithm>

#include "common/configitems.h"
#include "common/convert.h"
#include "bbbs/tagged.h"
#include "common/startdir.h"
#include "platform/files.h"
#include "platform/replace.h"

Config cfg;
BbbsValues bbbs;
std::string nodeCfgSuffix = "001";

// The order is part of the file format: the word at index k belongs to tag 70 + k, so "AVA" at
// index 3 is switched by tag 73. Inserting or moving a word would make stored flags switch other
// commands.
const std::array<const char*, 32> commandWords = {
    ">",     ">>",   "?",        "AVA",  "AGE",   "BLOG", "BUSYHOUR", "CLS",
    "DD.MM", "DEL",  "FULLMOON", "HELP", "HORO",  "LAST", "LC",       "LIST",
    "LOG",   "ME",   "MSTAT",    "OFF",  "ON",    "QUIT", "REC",      "SHELL",
    "SMS",   "STAT", "SYSSTAT",  "USER", "USTAT", "WHO",  "Y2K",      "YELL"};

const char* const builtInTune = "+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+Cpp+C";

namespace {

const char* const configFileName = "kxcfg3.000";

// The start directory as the default paths use it: forward slashes, and no
// trailing slash except for the root, which keeps its own and so gives "//work/".
std::string startDirectoryText() {
    std::string dir = startDirectory();
    std::replace(dir.begin(), dir.end(), '\\', '/');
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// Stores one item; a tag without a row is skipped, so files of other editions load.
void applyItem(int tag, const std::string& value) {
    if (const ConfigItem* item = findConfigItem(tag))
        decodeConfigItem(*item, cfg, value);
}

bool itemSaved(const ConfigItem& item) {
    switch (item.save) {
    case ConfigSave::Always: return true;
    // Looks at the global cfg and not at a record passed in, which fits because ConfigFileBytes
    // encodes cfg as well.
    case ConfigSave::UnlessBuiltInTune: return cfg.defaultYell != builtInTune;
    case ConfigSave::Never: return false;
    }
    return false;
}

std::string damageText(const std::string& path, const TaggedResult& r) {
    std::string where = IntToText(r.badOffset);
    if (r.error == FileError::IoError)
        return "Read error in configuration file \"" + path + "\" at byte " + where + ".";
    return "Configuration file \"" + path + "\" is damaged at byte " + where + ".";
}

}  // namespace

std::string configDefaultsStart() { return startDirectoryText(); }

void SetConfigDefaults() {
    // Clears the elements that have no row, such as ratioText[0] and dateNames[0]; the loop sets
    // the rest.
    cfg = Config{};
    const std::string start = startDirectoryText();
    for (const ConfigItem& item : configItems())
        setConfigItemDefault(item, cfg, start);
}

std::string configPath() { return startDirectory() + configFileName; }

std::string ReadConfigFile() {
    const std::string path = configPath();
    TaggedResult r = ReadTaggedItems(path, applyItem, ValueRule::DropLast);
    if (r.ok)
        return {};
    // A negative offset marks a file that was not opened, so there is no position for damageText
    // to name.
    if (r.badOffset < 0)
        return "Can't open \"" + path + "\" for \"rb\".";
    return damageText(path, r);
}

void FinishConfigPaths() {
    nodeCfgSuffix = IntToText(cfg.bbbsNodeCfg);
    // Pads to three digits: 1 becomes "001" and 42 becomes "042", while longer numbers stay whole.
    if (nodeCfgSuffix.size() < 3)
        nodeCfgSuffix.insert(0, 3 - nodeCfgSuffix.size(), '0');
    // Changes the field itself, so a later save stores "NUL" and not an empty name.
    if (cfg.logFile.empty())
        cfg.logFile = "NUL";
}

void FinishBulletinPath() {
    if (cfg.lcBulletinFile.empty())
        cfg.lcBulletinFile = bbbs.bbbsTextDir + "bull42";
}

std::string ConfigFileBytes() {
    std::string out;
    for (const ConfigItem& item : configItems())
        if (itemSaved(item))
            WriteConfigItem(out, item.tag, encodeConfigItem(item, cfg));
    return out;
}

bool SaveConfigTo(const std::string& path) {
    const std::string out = ConfigFileBytes();
    // Through a temporary file, so that a robot starting meanwhile never reads half a file.
    return writeFileAtomic(path, out);
}

bool SaveConfig() { return SaveConfigTo(configPath()); }
