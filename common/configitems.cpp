#include "common/configitems.h"

#include <unordered_map>

#include "common/configrecord.h"
#include "common/convert.h"
#include "bbbs/tagged.h"

namespace {

constexpr size_t pathWidth = 255;

ConfigItem textItem(int tag, size_t width, std::function<std::string&(Config&)> field,
                    std::string def = {}, bool underStart = false) {
    ConfigItem item;
    item.tag = tag;
    item.kind = ConfigKind::Text;
    item.width = width;
    item.text = std::move(field);
    item.defaultText = std::move(def);
    item.underStart = underStart;
    return item;
}

ConfigItem numberItem(int tag, ConfigKind kind, int32_t def,
                      std::function<int32_t&(Config&)> field) {
    ConfigItem item;
    item.tag = tag;
    item.kind = kind;
    item.defaultNumber = def;
    item.number = std::move(field);
    return item;
}

ConfigItem flagItem(int tag, bool def, std::function<bool&(Config&)> field) {
    ConfigItem item;
    item.tag = tag;
    item.kind = ConfigKind::Flag;
    item.defaultNumber = def ? 1 : 0;
    item.flag = std::move(field);
    return item;
}

ConfigItem word16(int tag, int32_t def, int32_t Config::*member) {
    return numberItem(tag, ConfigKind::Word16, def, [member](Config& c) -> int32_t& { return c.*member; });
}
ConfigItem word24(int tag, int32_t def, int32_t Config::*member) {
    return numberItem(tag, ConfigKind::Word24, def, [member](Config& c) -> int32_t& { return c.*member; });
}
ConfigItem flag(int tag, bool def, bool Config::*member) {
    return flagItem(tag, def, [member](Config& c) -> bool& { return c.*member; });
}
ConfigItem text(int tag, size_t width, std::string Config::*member, std::string def = {},
                bool underStart = false) {
    return textItem(tag, width, [member](Config& c) -> std::string& { return c.*member; },
                    std::move(def), underStart);
}

ConfigItem ratioText(int tag, std::string def) {
    const auto k = static_cast<size_t>(tag - 4);
    return textItem(tag, 80, [k](Config& c) -> std::string& { return c.ratioText[k]; }, std::move(def));
}

ConfigItem dateName(int tag) {
    const auto k = static_cast<size_t>(tag - 31);
    ConfigItem item = textItem(tag, 15, [k](Config& c) -> std::string& { return c.dateNames[k]; },
                               defaultDateNames()[k]);
    item.emptyKeepsDefault = true;
    return item;
}

ConfigItem commandFlag(int tag, ConfigSave save) {
    const auto k = static_cast<size_t>(tag - 69);
    ConfigItem item = flagItem(tag, true, [k](Config& c) -> bool& { return c.commandEnabled[k]; });
    item.save = save;
    return item;
}

std::vector<ConfigItem> buildTable() {
    std::vector<ConfigItem> t;
    t.push_back(text(0, pathWidth, &Config::bbbsDir));
    t.push_back(text(1, pathWidth, &Config::workDir, "/work/", true));
    t.push_back(text(2, pathWidth, &Config::logFile, "/kx.log", true));
    t.push_back(text(3, 10, &Config::robotNick, "Kestrix"));
    t.push_back(text(4, 29, &Config::robotRealName));
    t.push_back(ratioText(5, "This system requires @file fileratio and"));
    t.push_back(ratioText(6, "@byte byteratio to allow you to download files."));
    t.push_back(ratioText(7, ""));
    t.push_back(text(8, 80, &Config::welcomeText, "Hello @nick! I'll serve you on node @ambronode."));
    ConfigItem yell = text(9, 120, &Config::defaultYell, "!0");
    yell.save = ConfigSave::UnlessBuiltInTune;
    t.push_back(yell);
    t.push_back(word16(10, 1, &Config::robotNode));
    t.push_back(word16(11, 0, &Config::robotSpeed));
    t.push_back(word24(12, 1000, &Config::nodemsgPollMs));
    t.push_back(word24(13, 30, &Config::kbdPollNormalMs));
    t.push_back(word24(14, 2000, &Config::kbdPollIdleMs));
    t.push_back(flag(15, false, &Config::fullmoonStatus));
    t.push_back(flag(16, false, &Config::hideLocalUsers));
    t.push_back(flag(17, true, &Config::showYellTune));
    t.push_back(flag(18, false, &Config::useAnsi));
    t.push_back(flag(19, true, &Config::robotMode));
    t.push_back(flag(20, false, &Config::nodeLeds));
    t.push_back(text(21, pathWidth, &Config::virusDir, "/virus/", true));
    t.push_back(flag(22, false, &Config::nonStdDescriptions));
    t.push_back(flag(23, false, &Config::emulateYellBug));
    t.push_back(flag(28, true, &Config::lcEnabled));
    t.push_back(text(29, pathWidth, &Config::lcBulletinFile));
    t.push_back(word16(30, 10, &Config::lcShowToNode));
    t.push_back(flag(31, true, &Config::lcAutoReset));
    t.push_back(flag(472, true, &Config::lcShortList));
    t.push_back(text(473, pathWidth, &Config::lcOldBulletinFile));
    for (int tag = 32; tag <= 69; tag++)
        t.push_back(dateName(tag));
    // Only the first 33 command flags are kept; the rest read back as their default.
    for (int tag = 70; tag <= 102; tag++)
        t.push_back(commandFlag(tag, ConfigSave::Always));
    t.push_back(text(24, pathWidth, &Config::smsCentre));
    t.push_back(text(25, pathWidth, &Config::smsSender));
    t.push_back(text(470, pathWidth, &Config::smsOrigin, " Kestrix SMS"));
    t.push_back(word16(26, 2, &Config::smsCost));
    t.push_back(word16(471, 1, &Config::bbbsNodeCfg));
    t.push_back(flag(27, true, &Config::smsSelectSender));
    t.push_back(flag(474, true, &Config::smsAdjustClock));
    for (int tag = 103; tag <= 469; tag++)
        t.push_back(commandFlag(tag, ConfigSave::Never));
    return t;
}

} // namespace

const std::vector<ConfigItem>& configItems() {
    static const std::vector<ConfigItem> table = buildTable();
    return table;
}

const ConfigItem* findConfigItem(int tag) {
    static const std::unordered_map<int, const ConfigItem*> byTag = [] {
        std::unordered_map<int, const ConfigItem*> m;
        for (const ConfigItem& item : configItems())
            m[item.tag] = &item;
        return m;
    }();
    auto it = byTag.find(tag);
    return it == byTag.end() ? nullptr : it->second;
}

std::string encodeConfigItem(const ConfigItem& item, Config& record) {
    switch (item.kind) {
    case ConfigKind::Text: return item.text(record);
    case ConfigKind::Word16: return EncodeWord16(item.number(record));
    case ConfigKind::Word24: return EncodeWord24(item.number(record));
    case ConfigKind::Flag: return EncodeFlag(item.flag(record));
    }
    return {};
}

void decodeConfigItem(const ConfigItem& item, Config& record, const std::string& value) {
    switch (item.kind) {
    case ConfigKind::Text:
        if (value.empty() && item.emptyKeepsDefault)
            return;
        item.text(record) = value.substr(0, item.width);
        return;
    case ConfigKind::Word16: item.number(record) = DecodeWord16(value); return;
    case ConfigKind::Word24: item.number(record) = DecodeWord24(value); return;
    case ConfigKind::Flag: item.flag(record) = DecodeFlag(value); return;
    }
}

void setConfigItemDefault(const ConfigItem& item, Config& record, const std::string& startText) {
    switch (item.kind) {
    case ConfigKind::Text:
        item.text(record) = item.underStart ? startText + item.defaultText : item.defaultText;
        return;
    case ConfigKind::Word16:
    case ConfigKind::Word24: item.number(record) = item.defaultNumber; return;
    case ConfigKind::Flag: item.flag(record) = item.defaultNumber != 0; return;
    }
}
