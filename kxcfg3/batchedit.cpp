/*
 * Applies a list of name=value changes to the editor's entries, holding each value to the rules of
 * the screen field that edits it. A change goes from its name to a config item, then to a screen
 * field, then into the entry as text or as a switch, after which the field's own rules run over
 * it. The entries behind editEntry are the shared state, so a later change meets the results of
 * earlier ones. Two checks that depend on several fields wait until the whole list is in.
 */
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
#include "platform/asciitext.h"
#include "kxcfg3/textform.h"
#include "platform/cp437.h"

namespace {

// The one item for which an empty value is reported as stored, as NUL, instead of left out.
constexpr int logFileTag = 2;

// A null spec means that no field was found. The item counts from 1, as editEntry expects, and
// spec points into the screen's own field list.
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

// A character as the message shows it: printable ones in quotes, others by code.
// Messages are code page 437, as every text of the editor, until they are printed.
std::string describeChar(unsigned char c) {
    if (c < 32 || c == 127)
        return "character " + std::to_string(c);
    return "\"" + std::string(1, static_cast<char>(c)) + "\"";
}

// The text as the field's editor would have taken it typed key by key; false
// with the reason for the first key it refuses.
bool typeInto(const FieldSpec& f, const std::string& bytes, std::string& text, std::string& why) {
    text.clear();
    for (char ch : bytes) {
        // The rule is asked anew for each key because it depends on the text so far, and the
        // translated character is kept, not the typed one.
        const int got = translateKey(charRule(f.set, text), static_cast<unsigned char>(ch));
        if (got < 0) {
            why = describeChar(static_cast<unsigned char>(ch)) + " is not allowed here (" +
                  charSetDescription(f.set) + ")";
            return false;
        }
        text += static_cast<char>(got);
    }
    return true;
}

bool setText(const ConfigItem& item, const FieldPlace& at, const std::string& value,
             std::string& why, std::vector<std::string>& notes) {
    // A character the code page lacks does not survive the way there and back, so comparing the
    // two forms finds it.
    const std::string bytes = utf8ToCp437(value);
    if (cp437ToUtf8(bytes) != value) {
        why = "the value has a character that code page 437 does not hold";
        return false;
    }
    std::string text;
    if (!typeInto(*at.spec, bytes, text, why))
        return false;
    const bool number = item.kind != ConfigKind::Text;
    // A number is bound by maxLen alone, a text by the item's width too. With maxLen 5, seven
    // digits give keep 5 and are refused, since a cut number would be another value; a text with
    // maxLen 40 and width 30 is cut to 30 with a note.
    const size_t keep =
        std::min(static_cast<size_t>(at.spec->maxLen), number ? text.size() : item.width);
    if (text.size() > keep) {
        if (number) {
            why = "at most " + std::to_string(keep) + " digits";
            return false;
        }
        text.resize(keep);
        notes.push_back(item.name + ": cut to " + std::to_string(keep) + " characters");
    }
    text = leftFieldText(*at.spec, text);
    // The limit is tried on a copy, which then supplies the number for the message.
    if (std::string held = text; number && holdAtStorableMax(item.tag, held)) {
        why = "at most " + held;
        return false;
    }
    // Written only after every check above has passed, so a refused value leaves the old text in
    // place.
    editEntry(at.screen, at.item).text = text;
    return true;
}

bool setToggle(const FieldPlace& at, const std::string& value, std::string& why) {
    bool on = false;
    if (!parseToggleWord(value, on)) {
        why = "\"" + utf8ToCp437(value) + "\" is not on or off";
        return false;
    }
    EditEntry& e = editEntry(at.screen, at.item);
    // Only the step from off to on is refused; "on" for a switch already on passes.
    if (on && !e.on && toggleOnlyOff(at.screen, at.item)) {
        why = "it can only be switched off";
        return false;
    }
    e.on = on;
    return true;
}

bool applyOne(const std::string& change, bool expert, std::string& error,
              std::vector<std::string>& notes) {
    // The first "=" splits, so "a=b=c" gives the value "b=c", and "a=" gives an empty one.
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
        // The second lookup, as expert, only decides whether the message mentions pxtn!.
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
    if (value.empty())
        notes.push_back(name + (item->tag == logFileTag
                                    ? ": empty, so no log (stored as NUL)"
                                    : ": empty, so not stored; its default comes back"));
    // Copied first, because the rules may rewrite the entry and the note shows both texts.
    const std::string before = editEntry(at.screen, at.item).text;
    const FieldRuleEffect effect = applyFieldRules(at.screen, at.item);
    // Asked after the rules have run, so it judges the text they left; by now the entry already
    // holds the new value.
    if (std::string refusal = directoryEndRefusal(at.screen, at.item); !refusal.empty()) {
        error = name + ": " + refusal;
        return false;
    }
    if (effect != FieldRuleEffect::None)
        notes.push_back(name + ": \"" + before + "\" became \"" +
                        editEntry(at.screen, at.item).text + "\"");
    return true;
}

}  // namespace

// Stops at the first error. Changes made before it stay in the entries, so after false they may be
// partly changed.
bool applyChanges(const std::vector<std::string>& changes, bool expert, std::string& error,
                  std::vector<std::string>& notes) {
    for (const std::string& change : changes)
        if (!applyOne(change, expert, error, notes))
            return false;
    // Judged once every change is in, so that robotMode=off may come after the node.
    for (const std::string& change : changes) {
        // The lookups need no null check here: applyOne has already found an item and a field for
        // every name.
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
