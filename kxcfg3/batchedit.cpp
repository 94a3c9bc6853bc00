#include "kxcfg3/batchedit.h"

#include "common/config.h"
#include "common/configitems.h"
#include "common/convert.h"
#include "kxcfg3/charsets.h"
#include "kxcfg3/editbuffer.h"
#include "kxcfg3/fieldedit.h"
#include "kxcfg3/fielditems.h"
#include "kxcfg3/layout.h"
#include "kxcfg3/rules.h"
#include "platform/cp437.h"

namespace {

struct FieldPlace {
    int screen = 0, item = 0;
    const FieldSpec* spec = nullptr;
};

// The screen field that edits an item; none for the items no screen offers.
FieldPlace fieldOf(int tag, bool expert) {
    for (int s = 1; s < screenCount; s++) {
        if (isMenu(s))
            continue;
        const std::vector<FieldSpec>& fields = screenSpec(s, expert).fields;
        for (size_t i = 0; i < fields.size(); i++)
            if (fields[i].tag == tag)
                return {s, static_cast<int>(i) + 1, &fields[i]};
    }
    return {};
}

bool parseToggle(const std::string& value, bool& on) {
    const std::string v = LowerCase(value);
    if (v == "on" || v == "1" || v == "yes" || v == "true")
        on = true;
    else if (v == "off" || v == "0" || v == "no" || v == "false")
        on = false;
    else
        return false;
    return true;
}

// A character as the message shows it: printable ones in quotes, others by code.
// Messages are code page 437, as every text of the editor, until they are printed.
std::string describeChar(unsigned char c) {
    if (c < 32 || c == 127)
        return "character " + std::to_string(c);
    return "\"" + std::string(1, static_cast<char>(c)) + "\"";
}

// What a field's characters are, for the message that refuses one.
const char* charSetWords(CharSet set) {
    switch (set) {
    case CharSet::Path: return "letters, digits and & - . / : @ [ ] ^ _";
    case CharSet::Digits: return "digits only";
    case CharSet::Text: return "printable characters";
    case CharSet::Origin: return "letters, digits and some punctuation; no apostrophe or brackets";
    case CharSet::Melody: return "a tune of notes, prefixes and pauses, or ! and a melody number";
    case CharSet::Toggle: return "on or off";
    }
    return "";
}

// The text as the field's editor would have taken it typed key by key; false
// with the reason for the first key it refuses.
bool typeInto(const FieldSpec& f, const std::string& bytes, std::string& text, std::string& why) {
    text.clear();
    for (char ch : bytes) {
        const int got = translateKey(charRule(f.set, text), static_cast<unsigned char>(ch));
        if (got < 0) {
            why = describeChar(static_cast<unsigned char>(ch)) + " is not allowed here (" +
                  charSetWords(f.set) + ")";
            return false;
        }
        text += static_cast<char>(got);
    }
    return true;
}

bool setText(const ConfigItem& item, const FieldPlace& at, const std::string& value, std::string& why,
             std::vector<std::string>& notes) {
    const std::string bytes = utf8ToCp437(value);
    if (cp437ToUtf8(bytes) != value) {
        why = "the value has a character that code page 437 does not hold";
        return false;
    }
    std::string text;
    if (!typeInto(*at.spec, bytes, text, why))
        return false;
    const bool number = item.kind != ConfigKind::Text;
    const size_t keep = std::min(static_cast<size_t>(at.spec->maxLen), number ? text.size() : item.width);
    if (text.size() > keep) {
        if (number) {
            why = "at most " + std::to_string(keep) + " digits";
            return false;
        }
        text.resize(keep);
        notes.push_back(item.name + ": cut to " + std::to_string(keep) + " characters");
    }
    text = leftFieldText(*at.spec, text);
    if (std::string held = text; number && holdAtStorableMax(item.tag, held)) {
        why = "at most " + held;
        return false;
    }
    editEntry(at.screen, at.item).text = text;
    return true;
}

bool setToggle(const FieldPlace& at, const std::string& value, std::string& why) {
    bool on = false;
    if (!parseToggle(value, on)) {
        why = "\"" + utf8ToCp437(value) + "\" is not on or off";
        return false;
    }
    EditEntry& e = editEntry(at.screen, at.item);
    if (on && !e.on && toggleOnlyOff(at.screen, at.item)) {
        why = "it can only be switched off";
        return false;
    }
    e.on = on;
    return true;
}

bool applyOne(const std::string& change, bool expert, std::string& error,
              std::vector<std::string>& notes) {
    const size_t eq = change.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "\"" + utf8ToCp437(change) + "\" is not name=value";
        return false;
    }
    const std::string name = change.substr(0, eq), value = change.substr(eq + 1);
    const ConfigItem* item = findConfigItemByName(name);
    if (!item) {
        error = "unknown field \"" + utf8ToCp437(name) + "\" (kxcfg3 --dump lists them)";
        return false;
    }
    const FieldPlace at = fieldOf(item->tag, expert);
    if (!at.spec) {
        error = name + ": the editor does not change this field" +
                (fieldOf(item->tag, true).spec ? " without pxtn!" : "");
        return false;
    }
    std::string why;
    const bool ok = at.spec->kind == FieldKind::Toggle ? setToggle(at, value, why)
                                                       : setText(*item, at, value, why, notes);
    if (!ok) {
        error = name + ": " + why;
        return false;
    }
    const std::string before = editEntry(at.screen, at.item).text;
    const FieldRuleEffect effect = applyFieldRules(at.screen, at.item);
    if (std::string refusal = directoryEndRefusal(at.screen, at.item); !refusal.empty()) {
        error = name + ": " + refusal;
        return false;
    }
    if (effect != FieldRuleEffect::None)
        notes.push_back(name + ": \"" + before + "\" became \"" + editEntry(at.screen, at.item).text + "\"");
    return true;
}

} // namespace

std::string dumpConfiguration() {
    std::string out;
    for (const ConfigItem& item : configItems()) {
        if (item.save == ConfigSave::Never)
            continue;
        std::string value;
        switch (item.kind) {
        case ConfigKind::Text: value = cp437ToUtf8(item.text(cfg)); break;
        case ConfigKind::Word16:
        case ConfigKind::Word24: value = IntToText(item.number(cfg)); break;
        case ConfigKind::Flag: value = item.flag(cfg) ? "on" : "off"; break;
        }
        out += item.name + " = " + value + "\n";
    }
    return out;
}

bool applyChanges(const std::vector<std::string>& changes, bool expert, std::string& error,
                  std::vector<std::string>& notes) {
    for (const std::string& change : changes)
        if (!applyOne(change, expert, error, notes))
            return false;
    // Judged once every change is in, so that robotMode=off may come after the node.
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('='));
        const FieldPlace at = fieldOf(findConfigItemByName(name)->tag, expert);
        if (fixedByRobotMode(at.screen, at.item)) {
            error = name + ": robot mode sets it (add robotMode=off to choose it)";
            return false;
        }
    }
    // Judged on the result, so that the BBBS directory may change in the same call;
    // also when another field changes, since the file is written whole.
    if (std::string why = workDirectoryRefusal(); !why.empty()) {
        error = why;
        return false;
    }
    return true;
}
