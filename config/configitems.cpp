/*
 * Connects file tags to members of Config. Three lookups, for texts, numbers and flags, return a
 * pointer to the member or null when the tag is not of their kind. The public functions try them
 * in turn, so a tag must be listed in just one of them, and a new tag needs an entry there before
 * it can be read or written. Defaults come from a separate Config built on first use.
 */
#include "config/configitems.h"

#include "common/convert.h"

namespace {

// The width of texts that textWidth gives none of their own, the SMS texts included.
constexpr size_t pathWidth = 255;

bool isDateNameTag(int tag) { return tag >= 32 && tag <= 69; }
bool isCommandTag(int tag) { return tag >= 70 && tag <= 469; }

// Templates so that one switch serves both a record and a read-only one.
template <class C>
auto textMember(C& c, int tag) -> decltype(&c.bbbsDir) {
    switch (tag) {
    case 0: return &c.bbbsDir;
    case 1: return &c.workDir;
    case 2: return &c.logFile;
    case 3: return &c.robotNick;
    case 4: return &c.robotRealName;
    // Tags 5 to 7 land in places 1 to 3; place 0 has no tag.
    case 5: case 6: case 7: return &c.ratioText[static_cast<size_t>(tag - 4)];
    case 8: return &c.welcomeText;
    case 9: return &c.defaultYell;
    case 21: return &c.virusDir;
    case 24: return &c.smsCentre;
    case 25: return &c.smsSender;
    case 29: return &c.lcBulletinFile;
    case 470: return &c.smsOrigin;
    case 473: return &c.lcOldBulletinFile;
    default: break;
    }
    // Counted from 1 as well: tag 32 is dateNames[1] and tag 69 is dateNames[38].
    if (isDateNameTag(tag))
        return &c.dateNames[static_cast<size_t>(tag - 31)];
    return nullptr;
}

template <class C>
auto numberMember(C& c, int tag) -> decltype(&c.robotNode) {
    switch (tag) {
    case 10: return &c.robotNode;
    case 11: return &c.robotSpeed;
    case 12: return &c.nodemsgPollMs;
    case 13: return &c.kbdPollNormalMs;
    case 14: return &c.kbdPollIdleMs;
    case 26: return &c.smsCost;
    case 30: return &c.lcShowToNode;
    case 471: return &c.bbbsNodeCfg;
    default: return nullptr;
    }
}

template <class C>
auto flagMember(C& c, int tag) -> decltype(&c.useAnsi) {
    switch (tag) {
    case 15: return &c.fullmoonStatus;
    case 16: return &c.hideLocalUsers;
    case 17: return &c.showYellTune;
    case 18: return &c.useAnsi;
    case 19: return &c.robotMode;
    case 20: return &c.nodeLeds;
    case 22: return &c.nonStdDescriptions;
    case 23: return &c.emulateYellBug;
    case 27: return &c.smsSelectSender;
    case 28: return &c.lcEnabled;
    case 31: return &c.lcAutoReset;
    case 472: return &c.lcShortList;
    case 474: return &c.smsAdjustClock;
    default: break;
    }
    // Tag 70 is commandEnabled[1] and tag 469 is commandEnabled[400], so the array needs at least
    // 401 places.
    if (isCommandTag(tag))
        return &c.commandEnabled[static_cast<size_t>(tag - 69)];
    return nullptr;
}

size_t textWidth(int tag) {
    switch (tag) {
    case 3: return 10;
    case 4: return 29;
    case 5: case 6: case 7: case 8: return 80;
    case 9: return 120;
    default: return isDateNameTag(tag) ? 15 : pathWidth;
    }
}

// Defaults as a fresh load sets them; SetConfigDefaults works on the one shared
// record, so it is run once on a copy that is put back afterwards.
const Config& defaults() {
    // Runs at the first call only. Between the two assignments cfg holds the defaults, so nothing
    // else may use it during that call.
    static const Config d = [] {
        Config saved = cfg;
        SetConfigDefaults();
        Config fresh = cfg;
        cfg = saved;
        return fresh;
    }();
    return d;
}

} // namespace

ConfigItem configItem(int tag) {
    // Only the returned addresses are tested, so the values in this record do not matter.
    const Config probe;
    if (textMember(probe, tag))
        return {tag, ItemKind::Text, textWidth(tag)};
    if (numberMember(probe, tag))
        return {tag, ItemKind::Number, 0};
    if (flagMember(probe, tag))
        return {tag, ItemKind::Flag, 0};
    return {};
}

std::string itemText(const Config& c, int tag) {
    if (const std::string* t = textMember(c, tag))
        return *t;
    if (const int32_t* n = numberMember(c, tag))
        return IntToText(*n);
    if (const bool* f = flagMember(c, tag))
        return *f ? "1" : "0";
    // A tag without a member gives an empty text, the same as an empty text item; configItem tells
    // the two apart.
    return {};
}

bool itemFlag(const Config& c, int tag) {
    const bool* f = flagMember(c, tag);
    return f && *f;
}

// A flag or unknown tag matches neither branch and changes nothing; flags are set through
// setItemFlag.
void setItemText(Config& c, int tag, std::string_view text) {
    if (std::string* t = textMember(c, tag)) {
        *t = std::string(text.substr(0, textWidth(tag)));
    } else if (int32_t* n = numberMember(c, tag)) {
        int32_t v = TextToInt(text);
        // Not a number (an emptied field): the default, never the error value.
        *n = text.empty() || v == notANumber ? *numberMember(defaults(), tag) : v;
    }
}

void setItemFlag(Config& c, int tag, bool on) {
    if (bool* f = flagMember(c, tag))
        *f = on;
}

std::string itemDefaultText(int tag) { return itemText(defaults(), tag); }
