/*
 * Turns the configuration into editable text and back into the bytes of the file.
 * configurationText writes the global cfg, and loadConfigurationText resets cfg, fills it line by
 * line, applies the save rules and encodes the result. A set of tags, called held or given, tells
 * stored items from defaults in both directions. The loader returns the bytes, notes and missing
 * directories but writes nothing to disk itself; cfg, however, is changed even when the text is
 * refused.
 */
#include "kxcfg3/textform.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "bbbs/bbbscfg.h"
#include "bbbs/tagged.h"
#include "common/config.h"
#include "common/configitems.h"
#include "common/convert.h"
#include "common/workdir.h"
#include "kxcfg3/save.h"
#include "platform/asciitext.h"
#include "platform/cp437.h"
#include "platform/files.h"

namespace {

// These are the tags of the same items on the node and advanced screens; the rules below find the
// items by them.
constexpr int robotNodeTag = 10, robotNickTag = 3, realNameTag = 4, yellTag = 9;

const char* const header =
    "# kxcfg3.000 as text: \"kxcfg3 --load FILE\" makes the file from it again.\n"
    "# One \"name = value\" a line. A value with blanks at its ends or control\n"
    "# characters is quoted (\\\" \\\\ \\xHH). A line \"# name = value\" is not in the\n"
    "# file: the default, or what the programs derive; take the # away to store it.\n";

// Quotes are needed where the plain form would not read back the same: parseTextValue trims blanks
// at the ends and takes a leading quote as the start of a quoted value. A quote or backslash
// further in, as in a"b, needs none. The bytes are taken as unsigned, or those from 0x80 up could
// count as below 0x20.
bool mustQuote(const std::string& b) {
    if (b.empty() || b.front() == ' ' || b.back() == ' ' || b.front() == '"')
        return true;
    for (unsigned char c : b)
        if (c < 0x20 || c == 0x7F || c == 0xFF)
            return true;
    return false;
}

// Splits the byte into its two halves: 0x1B gives 1 and 11, so \x1b.
std::string hexByte(unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    return std::string("\\x") + digits[c >> 4] + digits[c & 15];
}

// One UTF-8 character of s at pos as its code page 437 byte; false when it has none.
bool takeChar(const std::string& s, size_t& pos, std::string& bytes, std::string& why) {
    // pos and bytes change only on success. The two can grow differently: "é" is two bytes in
    // UTF-8, so pos moves by 2, while bytes gets the single byte 0x82.
    char32_t cp = 0;
    const size_t n = utf8Decode(s, pos, cp);
    const int b = unicodeToCp437(cp);
    // U+FFFD is the replacement character for text that does not decode, so it is refused whatever
    // the code page lookup gives.
    if (b < 0 || cp == 0xFFFD) {
        why = cp < 0x20 || cp == 0x7F ? "a control character (write it quoted, as \\x" +
                                            hexByte(static_cast<unsigned char>(cp)).substr(2) + ")"
                                      : "a character that code page 437 does not hold";
        return false;
    }
    bytes += static_cast<char>(b);
    pos += n;
    return true;
}

// Expects trimmed text with the opening quote at position 0, and appends to bytes. Backslashes
// have a meaning only in this form; in an unquoted value they are ordinary characters.
bool parseQuoted(const std::string& t, std::string& bytes, std::string& why) {
    size_t pos = 1;
    while (pos < t.size() && t[pos] != '"') {
        if (t[pos] != '\\') {
            if (!takeChar(t, pos, bytes, why))
                return false;
            continue;
        }
        const char e = pos + 1 < t.size() ? t[pos + 1] : '\0';
        if (e == '"' || e == '\\') {
            bytes += e;
            pos += 2;
        } else if (e == 'x' && pos + 3 < t.size() &&
                   std::isxdigit(static_cast<unsigned char>(t[pos + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(t[pos + 3]))) {
            // \x41 becomes the one byte 0x41 without passing through the code page table, so bytes
            // that takeChar refuses can still be written.
            bytes += static_cast<char>(std::stoi(t.substr(pos + 2, 2), nullptr, 16));
            pos += 4;
        } else {
            why = "\\" + std::string(1, e) + " is not one of \\\" \\\\ \\xHH";
            return false;
        }
    }
    // The loop ends at the closing quote or at the end of the text, and this tells the two apart.
    if (pos >= t.size()) {
        why = "the quote is not closed";
        return false;
    }
    // The closing quote must be the last character: in "a"b it is at position 2 of 4, so the value
    // is refused.
    if (pos + 1 != t.size()) {
        why = "text after the closing quote";
        return false;
    }
    return true;
}

// The item's value in cfg as the text writes it.
std::string itemValueText(const ConfigItem& item) {
    switch (item.kind) {
    case ConfigKind::Text: return formatTextValue(item.text(cfg));
    case ConfigKind::Word16:
    case ConfigKind::Word24: return IntToText(item.number(cfg));
    case ConfigKind::Flag: return item.flag(cfg) ? "on" : "off";
    }
    return {};
}

// The most the file can hold of an item: its width (and an item's 254 bytes), or
// the range of its stored number.
size_t textLimit(const ConfigItem& item) { return std::min(item.width, maxItemValue); }
// 16777215 for a three-byte number, 65535 for a two-byte one.
int64_t numberLimit(const ConfigItem& item) {
    return item.kind == ConfigKind::Word24 ? 0xFFFFFF : 0xFFFF;
}

// Stores a value into cfg; false with the reason when the file cannot hold it.
bool storeValue(const ConfigItem& item, const std::string& bytes, std::string& why) {
    switch (item.kind) {
    case ConfigKind::Text:
        if (bytes.size() > textLimit(item)) {
            why = "at most " + std::to_string(textLimit(item)) + " characters (this has " +
                  std::to_string(bytes.size()) + ")";
            return false;
        }
        item.text(cfg) = bytes;
        return true;
    case ConfigKind::Word16:
    case ConfigKind::Word24: {
        // Nine digits at most keep stoll from overflowing before the range is checked, and the
        // digit test leaves it nothing to throw on. Signs are refused, and so is a longer run of
        // zeros such as 0000000001.
        if (bytes.empty() || bytes.size() > 9 ||
            bytes.find_first_not_of("0123456789") != std::string::npos) {
            why = "\"" + cp437ToUtf8(bytes) + "\" is not a number of digits";
            return false;
        }
        const int64_t n = std::stoll(bytes);
        if (n > numberLimit(item)) {
            why = "at most " + std::to_string(numberLimit(item));
            return false;
        }
        item.number(cfg) = static_cast<int32_t>(n);
        return true;
    }
    case ConfigKind::Flag: {
        bool on = false;
        if (!parseToggleWord(bytes, on)) {
            why = "\"" + cp437ToUtf8(bytes) + "\" is not on or off";
            return false;
        }
        item.flag(cfg) = on;
        return true;
    }
    }
    return false;
}

// Only text can be empty: a number 0 or a flag that is off is a value and gets written when it is
// given.
bool isEmptyValue(const ConfigItem& item) {
    return item.kind == ConfigKind::Text && item.text(cfg).empty();
}

// A value the save's rules give, noted when the text said otherwise.
void forceText(int tag, const std::string& value, std::set<int>& given,
               std::vector<std::string>& notes) {
    // The tag must exist in the item table, since the result is used without a check. The note has
    // to be made before the assignment below, which overwrites the old value it quotes.
    const ConfigItem& item = *findConfigItem(tag);
    if (given.count(tag) && item.text(cfg) != value)
        notes.push_back(item.name + ": robot mode sets it: \"" + cp437ToUtf8(item.text(cfg)) +
                        "\" became \"" + cp437ToUtf8(value) + "\"");
    item.text(cfg) = value;
    // Marks the item as given even when the text left it out, so fileBytes considers it. An empty
    // value, such as the real name in robot mode, is still skipped there.
    given.insert(tag);
}

// A note appears only when the text gave a different node; replacing a default passes silently.
void forceNode(int32_t node, const std::string& why, std::set<int>& given,
               std::vector<std::string>& notes) {
    if (given.count(robotNodeTag) && cfg.robotNode != node)
        notes.push_back("robotNode: " + why + ": " + IntToText(cfg.robotNode) + " became " +
                        IntToText(node));
    cfg.robotNode = node;
    given.insert(robotNodeTag);
}

// Robot mode's node, nick and real name, and the node within BBBS's node count, as
// "Exit and save" gives them.
void applySaveRules(std::set<int>& given, std::vector<std::string>& notes) {
    BbbsValues read;
    const bool found =
        fileExists(cfg.bbbsDir + "bbbscfg4.000") && ReadBbbsConfig(cfg.bbbsDir, read) == 0;
    // A count of 0 means that the number of nodes is not known. Then robot mode leaves the node as
    // it is, and outside robot mode there is no upper limit.
    const int32_t count = found ? read.bbbsNodeCount : 0;
    if (cfg.robotMode) {
        if (count > 0)
            forceNode(count, "robot mode takes BBBS's last node", given, notes);
        forceText(robotNickTag, findConfigItem(robotNickTag)->defaultText, given, notes);
        forceText(realNameTag, "", given, notes);
    } else if (given.count(robotNodeTag)) {
        // Only a node given in the text is brought into range; a default stays as it is. With 8
        // nodes, 12 becomes 8.
        int32_t node = cfg.robotNode < 1 ? 1 : cfg.robotNode;
        if (count > 0 && node > count)
            node = count;
        if (node != cfg.robotNode)
            forceNode(node, "BBBS has " + IntToText(count) + " nodes", given, notes);
    }
    if (!found)
        notes.push_back("WARNING! Can't open \"" + cp437ToUtf8(cfg.bbbsDir) +
                        "bbbscfg4.000\" for \"rb\" (saved all the same).");
}

// The items go out in the order of the item table, whatever the order of the text's lines.
std::string fileBytes(const std::set<int>& given) {
    std::string out;
    for (const ConfigItem& item : configItems()) {
        if (!given.count(item.tag) || item.save == ConfigSave::Never || isEmptyValue(item))
            continue;
        // The built-in tune is left out even when the text names it, so a later dump shows that
        // line with a "#" before it.
        if (item.tag == yellTag && cfg.defaultYell == builtInTune)
            continue;
        WriteConfigItem(out, item.tag, encodeConfigItem(item, cfg));
    }
    return out;
}

std::vector<std::string> missingDirectories() {
    BbbsValues read;
    (void)ReadBbbsConfig(cfg.bbbsDir, read);  // without BBBS's file, only our own directories count
    // Without a bulletin file of its own, the configuration uses bull42 in BBBS's text directory,
    // so that directory is checked as well.
    const std::string bulletin =
        cfg.lcBulletinFile.empty() ? read.bbbsTextDir + "bull42" : cfg.lcBulletinFile;
    std::vector<std::string> missing;
    // Paths that share a directory list it once, at its first place. That keeps the order of
    // pathDirectories, which loadCommand follows when it makes them.
    for (const std::string& path :
         {cfg.workDir, cfg.logFile, cfg.virusDir, bulletin, cfg.lcOldBulletinFile})
        for (const std::string& dir : pathDirectories(path))
            if (!isDirectory(dir) &&
                std::find(missing.begin(), missing.end(), dir) == missing.end())
                missing.push_back(dir);
    return missing;
}

}  // namespace

// Upper and lower case are the same here, but blanks are not trimmed. When the word is unknown, on
// is left untouched.
bool parseToggleWord(const std::string& value, bool& on) {
    const std::string v = lowerAscii(value);
    if (v == "on" || v == "1" || v == "yes" || v == "true")
        on = true;
    else if (v == "off" || v == "0" || v == "no" || v == "false")
        on = false;
    else
        return false;
    return true;
}

// The counterpart of parseTextValue. A value of a blank, an a and a quote comes out as " a\"" and
// reads back as the same three bytes.
std::string formatTextValue(const std::string& bytes) {
    if (!mustQuote(bytes))
        return cp437ToUtf8(bytes);
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20 || c == 0x7F || c == 0xFF)
            out += hexByte(c);
        else
            out += cp437ToUtf8(std::string(1, static_cast<char>(c)));
    }
    return out + "\"";
}

// Nothing after the "=" and a pair of quotes with nothing between them both give empty bytes and
// true, so callers can't tell them apart.
bool parseTextValue(const std::string& text, std::string& bytes, std::string& why) {
    bytes.clear();
    const std::string t(trimBlanks(text));
    if (!t.empty() && t[0] == '"')
        return parseQuoted(t, bytes, why);
    for (size_t pos = 0; pos < t.size();)
        if (!takeChar(t, pos, bytes, why))
            return false;
    return true;
}

// An absent configuration file gives an empty set, and the dump then has a "#" before each item.
std::set<int> heldTags() {
    std::set<int> held;
    if (fileExists(configPath()))
        // The file was loaded whole before; a read that fails now holds no tags.
        (void)ReadTaggedItems(configPath(),
                              [&held](int tag, const std::string&) { held.insert(tag); });
    return held;
}

// The "# " before an item that is not held makes the loader skip the line, so loading an unchanged
// dump does not turn defaults into stored values.
std::string configurationText(const std::set<int>& held) {
    std::string out = header;
    for (const ConfigItem& item : configItems()) {
        if (item.save == ConfigSave::Never)
            continue;
        const std::string value = itemValueText(item);
        out += (held.count(item.tag) ? "" : "# ") + item.name + " = " + value + "\n";
    }
    return out;
}

TextLoad loadConfigurationText(const std::string& text) {
    TextLoad r;
    // Starting from the defaults makes the text a full description and not a patch: an item it
    // leaves out goes back to its default, whatever the present file holds.
    SetConfigDefaults();
    std::set<int> given;
    std::map<int, int> lineOf;
    int lineNo = 0;
    // An editor's byte-order mark is no part of the first name.
    size_t start = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    while (start < text.size()) {
        // A last line without a newline runs to the end of the text; start then moves past the
        // size, which ends the loop.
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Blank lines and comments are counted too, so the numbers in messages agree with an
        // editor's.
        lineNo++;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        const std::string bare(trimBlanks(line));
        if (bare.empty() || bare[0] == '#')
            continue;
        // The first "=" divides the line, so a value may contain others: "a = b=c" has the value
        // "b=c". A "#" after the name belongs to the value, since only one at the start of a line
        // makes a comment.
        const size_t eq = line.find('=');
        const std::string name =
            eq == std::string::npos ? bare : std::string(trimBlanks(line.substr(0, eq)));
        if (eq == std::string::npos || name.empty()) {
            r.error = where + "\"" + bare + "\" is not name = value";
            return r;
        }
        const ConfigItem* item = findConfigItemByName(name);
        if (!item || item->save == ConfigSave::Never) {
            r.error = where + "unknown field \"" + name + "\" (kxcfg3 --dump lists them)";
            return r;
        }
        // lineOf also remembers items with an empty value, which given does not, so an empty line
        // for an item followed by a second one with a value is still refused.
        if (lineOf.count(item->tag)) {
            r.error = where + name + ": given twice (first on line " +
                      std::to_string(lineOf[item->tag]) + ")";
            return r;
        }
        std::string bytes, why;
        // Parsing must come first, as it fills bytes for the tests after it. An empty text or
        // number skips storeValue and keeps the default, while an empty flag goes through and
        // fails, because a flag needs a word.
        if (!parseTextValue(line.substr(eq + 1), bytes, why) ||
            (!(bytes.empty() && item->kind != ConfigKind::Flag) &&
             !storeValue(*item, bytes, why))) {
            r.error = where + name + ": " + why;
            return r;
        }
        lineOf[item->tag] = lineNo;
        // An empty value is not stored: the default comes back, as from the screens.
        if (!bytes.empty())
            given.insert(item->tag);
    }
    // This waits for the last line because robotMode and bbbsDir may stand anywhere in the text
    // and decide the outcome for the other items.
    applySaveRules(given, r.notes);
    BbbsValues read;
    (void)ReadBbbsConfig(cfg.bbbsDir,
                         read);  // without BBBS's file the guard knows our own directories
    if (std::string why = workDirectoryCollision(cfg.workDir, cfg.bbbsDir, read, cfg.virusDir);
        !why.empty()) {
        r.error = why;
        return r;
    }
    r.missingDirs = missingDirectories();
    // Encoded after the save rules, so the bytes hold the values the notes speak of.
    r.bytes = fileBytes(given);
    r.ok = true;
    return r;
}
