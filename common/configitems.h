// The items of kxcfg3.000: one row per tag, naming the field of Config that holds
// it, how it is stored, how many characters it keeps and its default.
//
// The robot's loader, the saver and the configuration editor's field screens all
// walk this one table, so a new setting is added here and nowhere else. The rows
// are in the order the file is written; rows that are never written (the command
// flags past the first 33) come last and are read when present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Config;

enum class ConfigKind {
    Text,    // the bytes as they are, cut to `width`
    Word16,  // 16-bit little-endian number
    Word24,  // 24-bit little-endian number
    Flag,    // one byte, 0 = off
};

enum class ConfigSave {
    Always,             // written unless the value is empty (empty values are never written)
    UnlessBuiltInTune,  // the default yell: the built-in tune is what an empty one becomes
    Never,              // read when present, never written back
};

struct ConfigItem {
    int tag = 0;
    // The record's field name ("bbbsDir"); an element of an array has its own part
    // after a dot ("ratioText.1", "dateNames.jan.short", "commandEnabled.stat").
    std::string name;
    ConfigKind kind = ConfigKind::Text;
    size_t width = 0;  // Text: characters kept; 0 for the other kinds
    ConfigSave save = ConfigSave::Always;
    // Text: the default; when underStart it follows the start directory ("/work/"
    // gives "<start>/work/").
    std::string defaultText;
    bool underStart = false;
    int32_t defaultNumber = 0;  // Word16 / Word24; Flag: 0 or 1
    // An empty text in the file keeps the default (the date names: an empty one
    // would leave a hole in every date).
    bool emptyKeepsDefault = false;
    // What the setting does, in a sentence, for the editor's help (F1).
    std::string about;
    // Where the value lives in a record; exactly the one of its kind is set.
    std::function<std::string&(Config&)> text;
    std::function<int32_t&(Config&)> number;
    std::function<bool&(Config&)> flag;
};

// Every item, in the order kxcfg3.000 is written.
const std::vector<ConfigItem>& configItems();
// The row of a tag, or nullptr for a tag this edition does not know.
const ConfigItem* findConfigItem(int tag);
// The row of a name, or nullptr.
const ConfigItem* findConfigItemByName(std::string_view name);

// The item's value in a record as it is stored in the file, and the reverse.
std::string encodeConfigItem(const ConfigItem& item, Config& record);
void decodeConfigItem(const ConfigItem& item, Config& record, const std::string& value);
// Puts the item's default into a record; `startText` is the start directory as the
// defaults use it.
void setConfigItemDefault(const ConfigItem& item, Config& record, const std::string& startText);
