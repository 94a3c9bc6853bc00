/*
 * Builds the table that ties each tag to a field of Config, and converts single values between a
 * record and their stored form. Small helpers compose the rows, each holding a lambda that returns
 * a reference to its field, so encoding, decoding and defaulting need just a row and a record. The
 * table is built on first use and stays unchanged afterwards, which is what lets the lookups hand
 * out pointers into it.
 */
#include "common/configitems.h"

#include <unordered_map>

#include "common/configrecord.h"
#include "common/convert.h"
#include "bbbs/tagged.h"
#include "platform/asciitext.h"

namespace {

constexpr size_t pathWidth = 255;

// The width takes effect in decodeConfigItem alone. Neither a default nor an encoded value is cut
// to it, so a default given here has to fit by itself.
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

// The kind must be Word16 or Word24. Both use the same accessor and default field, and the kind
// alone decides how many bytes the value takes in the file.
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
    // Flags share defaultNumber with the number kinds; setConfigItemDefault turns it back into a
    // bool by testing for nonzero.
    item.defaultNumber = def ? 1 : 0;
    item.flag = std::move(field);
    return item;
}

ConfigItem named(ConfigItem item, std::string name) {
    item.name = std::move(name);
    return item;
}

// The name is the record's field name, as the item is called in a dump.
ConfigItem word16(int tag, int32_t def, int32_t Config::*member, const char* name) {
    // The lambda captures the member pointer, not an address inside cfg, so the row works on
    // whichever Config it is given.
    return named(numberItem(tag, ConfigKind::Word16, def,
                            [member](Config& c) -> int32_t& { return c.*member; }),
                 name);
}
ConfigItem word24(int tag, int32_t def, int32_t Config::*member, const char* name) {
    return named(numberItem(tag, ConfigKind::Word24, def,
                            [member](Config& c) -> int32_t& { return c.*member; }),
                 name);
}
ConfigItem flag(int tag, bool def, bool Config::*member, const char* name) {
    return named(flagItem(tag, def, [member](Config& c) -> bool& { return c.*member; }), name);
}
ConfigItem text(int tag, size_t width, std::string Config::*member, const char* name,
                std::string def = {}, bool underStart = false) {
    return named(textItem(
                     tag, width, [member](Config& c) -> std::string& { return c.*member; },
                     std::move(def), underStart),
                 name);
}

ConfigItem ratioText(int tag, std::string def) {
    // Tags 5 to 7 become elements 1 to 3, so tag 6 fills ratioText[2] and is named "ratioText.2".
    // A tag below 4 would wrap round to a huge index.
    const auto k = static_cast<size_t>(tag - 4);
    return named(
        textItem(
            tag, 80, [k](Config& c) -> std::string& { return c.ratioText[k]; }, std::move(def)),
        "ratioText." + std::to_string(k));
}

// "dateNames.jan.short", "dateNames.january" would clash on May: every name has
// its month or day and its form.
std::string dateItemName(size_t k) {
    static const char* const parts[19] = {"",    "jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec", "sun",
                                          "mon", "tue", "wed", "thu", "fri"};
    // Two neighbouring elements share one month or day, the odd one short and the even one long.
    // Elements 9 and 10 both give n = 5, "may", and become "dateNames.may.short" and
    // "dateNames.may.long". Elements 37 and 38 give n = 19, one past the end of parts, which is
    // why "sat" is handled apart.
    const size_t n = (k + 1) / 2;
    const std::string which = n == 19 ? "sat" : parts[n];
    return "dateNames." + which + (k % 2 == 1 ? ".short" : ".long");
}

ConfigItem dateName(int tag) {
    // Tags 32 to 69 become elements 1 to 38, so tag 40 is element 9, the short name of May. The
    // same element number picks the field, the default and the item name, which keeps the three in
    // step.
    const auto k = static_cast<size_t>(tag - 31);
    ConfigItem item = textItem(
        tag, 15, [k](Config& c) -> std::string& { return c.dateNames[k]; }, defaultDateNames()[k]);
    item.emptyKeepsDefault = true;
    item.name = dateItemName(k);
    return item;
}

ConfigItem commandFlag(int tag, ConfigSave save) {
    // Elements count from 1 but commandWords from 0, hence the k - 1 below. Tag 70 is element 1
    // and word 0; tag 101 is element 32 and the last word, giving "commandEnabled.yell". From tag
    // 102 on there is no word left, so the number itself serves as the name: "commandEnabled.33".
    const auto k = static_cast<size_t>(tag - 69);
    ConfigItem item = flagItem(tag, true, [k](Config& c) -> bool& { return c.commandEnabled[k]; });
    item.save = save;
    item.name = "commandEnabled." +
                (k <= commandWords.size() ? lowerAscii(commandWords[k - 1]) : std::to_string(k));
    return item;
}

// What each setting does, by tag, for the editor's help.
std::string aboutText(int tag) {
    static const std::unordered_map<int, const char*> texts = {
        {0,
         "BBBS's home directory, where bbbscfg4.000 and bbbscfg4.NNN are read; a first start looks for it on PATH."},
        {1,
         "The robot's work directory for temporary files and upload scans. The robot empties it."},
        {2, "The robot's log file; empty (stored as NUL) means no log."},
        {3, "The robot's user name in BBBS's node list and the sender name of its replies."},
        {4, "The real name shown in the robot's node status record."},
        {5, "First line of the text sent when a caller's ratio is too low (@file, @byte)."},
        {6, "Second line of the ratio text."},
        {7, "Third line of the ratio text."},
        {8, "The greeting sent to a caller who logs in (@nick, @ambronode)."},
        {9, "The tune YELL plays: notes, or ! and a number of melody.kx (!0: one at random)."},
        {10, "The BBBS node the robot occupies; robot mode takes BBBS's last node."},
        {11, "The connect speed in the robot's node record: 0 shows local, 1 net."},
        {12, "How often the robot looks for nodemessages, in milliseconds."},
        {13, "How often the console looks for keys while the SysOp is active, in milliseconds."},
        {14,
         "How often the console looks for keys after two minutes without one, in milliseconds."},
        {15, "Keeps BBBS's full-moon status; off takes the moon's age as 0."},
        {16, "Leaves local callers out of the robot's lists."},
        {17, "Shows callers the tune YELL plays."},
        {18, "Replies in ANSI colours instead of plain nodemessages."},
        {19, "The robot shows as a caller on its node, BBBS's last, named Kestrix."},
        {20, "Shows the nodes' activity on the keyboard LEDs."},
        {21, "Where infected uploads are moved."},
        {22, "Takes an upload's file_id.diz as its description in descript.ion."},
        {23, "Plays tunes with the timing of BBBS's own yell."},
        {24, "The SMS service centre's number (kept for the SMS program)."},
        {25, "The default sender's number (kept for the SMS program)."},
        {26, "The cost per message that the robot's SMS answer names."},
        {27, "Lets callers choose the sender (kept for the SMS program)."},
        {28, "Keeps the last-callers list (stored, not consulted by the robot)."},
        {29, "The last-callers bulletin; empty means BBBS's text directory + bull42."},
        {30, "How many of the newest callers the short last-callers list shows."},
        {31, "Starts a new last-callers list at midnight."},
        {470, "The origin text of the robot's SMS answer."},
        {471, "The number NNN of BBBS's node configuration bbbscfg4.NNN."},
        {472, "Also writes the short last-callers list."},
        {473, "The file that keeps the previous bulletin when the list is reset."},
        {474, "Sets the clock from the SMS centre (kept for the SMS program)."},
    };
    if (auto it = texts.find(tag); it != texts.end())
        return it->second;
    // Uses the same odd and even rule as dateItemName, so the help text and the name of a row
    // agree on short and long.
    if (tag >= 32 && tag <= 69)
        return (tag - 31) % 2 == 1 ? "The short name used in dates (at most 3 show)."
                                   : "The long name used in dates.";
    // This range has to match the length of commandWords. Subtracting 70 gives the word's index
    // directly, where commandFlag subtracts 69 to get the element number.
    if (tag >= 70 && tag <= 101)
        return std::string("Lets callers use the command ") +
               commandWords[static_cast<size_t>(tag - 70)] + ".";
    // Among the table's rows, tags 102 to 469 end up here. A new setting without an entry in texts
    // would also get this sentence, so its help has to be added there.
    return "A command flag the file keeps; no command uses it.";
}

std::vector<ConfigItem> buildTable() {
    // Each tag from 0 to 474 gets exactly one row. If a tag appeared twice, both rows would be
    // encoded on saving, but findConfigItem would return just the later one.
    std::vector<ConfigItem> t;
    t.reserve(480);  // about as many as there are items: built without moving them
    t.push_back(text(0, pathWidth, &Config::bbbsDir, "bbbsDir"));
    t.push_back(text(1, pathWidth, &Config::workDir, "workDir", "/work/", true));
    t.push_back(text(2, pathWidth, &Config::logFile, "logFile", "/kx.log", true));
    t.push_back(text(3, 10, &Config::robotNick, "robotNick", "Kestrix"));
    t.push_back(text(4, 29, &Config::robotRealName, "robotRealName"));
    t.push_back(ratioText(5, "This system requires @file fileratio and"));
    t.push_back(ratioText(6, "@byte byteratio to allow you to download files."));
    t.push_back(ratioText(7, ""));
    t.push_back(text(8, 80, &Config::welcomeText, "welcomeText",
                     "Hello @nick! I'll serve you on node @ambronode."));
    ConfigItem yell = text(9, 120, &Config::defaultYell, "defaultYell", "!0");
    // The helpers leave save at Always, so this row is changed before it is added. Its default
    // "!0" differs from the built-in tune, so a record at its defaults still writes this tag.
    yell.save = ConfigSave::UnlessBuiltInTune;
    t.push_back(yell);
    t.push_back(word16(10, 1, &Config::robotNode, "robotNode"));
    t.push_back(word16(11, 0, &Config::robotSpeed, "robotSpeed"));
    t.push_back(word24(12, 1000, &Config::nodemsgPollMs, "nodemsgPollMs"));
    t.push_back(word24(13, 30, &Config::kbdPollNormalMs, "kbdPollNormalMs"));
    t.push_back(word24(14, 2000, &Config::kbdPollIdleMs, "kbdPollIdleMs"));
    t.push_back(flag(15, false, &Config::fullmoonStatus, "fullmoonStatus"));
    t.push_back(flag(16, false, &Config::hideLocalUsers, "hideLocalUsers"));
    t.push_back(flag(17, true, &Config::showYellTune, "showYellTune"));
    t.push_back(flag(18, false, &Config::useAnsi, "useAnsi"));
    t.push_back(flag(19, true, &Config::robotMode, "robotMode"));
    t.push_back(flag(20, false, &Config::nodeLeds, "nodeLeds"));
    t.push_back(text(21, pathWidth, &Config::virusDir, "virusDir", "/virus/", true));
    t.push_back(flag(22, false, &Config::nonStdDescriptions, "nonStdDescriptions"));
    t.push_back(flag(23, false, &Config::emulateYellBug, "emulateYellBug"));
    // From here the rows leave the numeric order of the tags. ConfigFileBytes follows the table,
    // so moving a row changes the order of the saved bytes, while applyItem finds rows by tag and
    // does not depend on it.
    t.push_back(flag(28, true, &Config::lcEnabled, "lcEnabled"));
    t.push_back(text(29, pathWidth, &Config::lcBulletinFile, "lcBulletinFile"));
    t.push_back(word16(30, 10, &Config::lcShowToNode, "lcShowToNode"));
    t.push_back(flag(31, true, &Config::lcAutoReset, "lcAutoReset"));
    t.push_back(flag(472, true, &Config::lcShortList, "lcShortList"));
    t.push_back(text(473, pathWidth, &Config::lcOldBulletinFile, "lcOldBulletinFile"));
    for (int tag = 32; tag <= 69; tag++)
        t.push_back(dateName(tag));
    // Only the first 33 command flags are kept; the rest read back as their default.
    for (int tag = 70; tag <= 102; tag++)
        t.push_back(commandFlag(tag, ConfigSave::Always));
    t.push_back(text(24, pathWidth, &Config::smsCentre, "smsCentre"));
    t.push_back(text(25, pathWidth, &Config::smsSender, "smsSender"));
    t.push_back(text(470, pathWidth, &Config::smsOrigin, "smsOrigin", " Kestrix SMS"));
    t.push_back(word16(26, 2, &Config::smsCost, "smsCost"));
    t.push_back(word16(471, 1, &Config::bbbsNodeCfg, "bbbsNodeCfg"));
    t.push_back(flag(27, true, &Config::smsSelectSender, "smsSelectSender"));
    t.push_back(flag(474, true, &Config::smsAdjustClock, "smsAdjustClock"));
    // These rows let applyItem accept the flags from a file and let SetConfigDefaults switch them
    // on, while itemSaved keeps them out of what is written.
    for (int tag = 103; tag <= 469; tag++)
        t.push_back(commandFlag(tag, ConfigSave::Never));
    for (ConfigItem& item : t)
        item.about = aboutText(item.tag);
    return t;
}

}  // namespace

const std::vector<ConfigItem>& configItems() {
    // A static local is initialized once, even when several threads make the first call together.
    // Callers keep pointers to the rows, so the vector must not grow or be reordered after this.
    static const std::vector<ConfigItem> table = buildTable();
    return table;
}

// The match is exact and case-sensitive. Command names are held in small letters, so
// "commandEnabled.stat" is found and "commandEnabled.STAT" gives nullptr.
const ConfigItem* findConfigItemByName(std::string_view name) {
    for (const ConfigItem& item : configItems())
        if (item.name == name)
            return &item;
    return nullptr;
}

const ConfigItem* findConfigItem(int tag) {
    // Indexes the table once, at the first lookup. The map stores addresses of rows and not
    // copies, which depends on configItems returning the same vector at each call.
    static const std::unordered_map<int, const ConfigItem*> byTag = [] {
        std::unordered_map<int, const ConfigItem*> m;
        for (const ConfigItem& item : configItems())
            m[item.tag] = &item;
        return m;
    }();
    auto it = byTag.find(tag);
    return it == byTag.end() ? nullptr : it->second;
}

// The record is not changed; it is passed as non-const because the accessors return references
// that can be written through.
std::string encodeConfigItem(const ConfigItem& item, Config& record) {
    switch (item.kind) {
    case ConfigKind::Text: return item.text(record);
    case ConfigKind::Word16: return EncodeWord16(item.number(record));
    case ConfigKind::Word24: return EncodeWord24(item.number(record));
    case ConfigKind::Flag: return EncodeFlag(item.flag(record));
    }
    return {};
}

// Each case calls just the accessor that belongs to its kind. The other two are empty
// std::function objects, and calling one would throw std::bad_function_call.
void decodeConfigItem(const ConfigItem& item, Config& record, const std::string& value) {
    switch (item.kind) {
    case ConfigKind::Text:
        // Returning early leaves whatever the record already holds, which is the default only if
        // setConfigItemDefault ran before. Other text items take the empty value, so an empty
        // robotNick replaces "Kestrix".
        if (value.empty() && item.emptyKeepsDefault)
            return;
        // Keeps the first width bytes and drops the rest without an error: a robotNick of 12
        // characters loses its last two.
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
        // The defaults under the start directory bring their own leading slash, so startText
        // should end without one: "/robot" and "/kx.log" give "/robot/kx.log".
        item.text(record) = item.underStart ? startText + item.defaultText : item.defaultText;
        return;
    case ConfigKind::Word16:
    case ConfigKind::Word24: item.number(record) = item.defaultNumber; return;
    case ConfigKind::Flag: item.flag(record) = item.defaultNumber != 0; return;
    }
}
