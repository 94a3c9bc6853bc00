/*
 * Carries values between a field's text or toggle state and the Config item its tag names. The
 * functions find the item through findConfigItem, and an unknown tag changes nothing and reads as
 * empty, false or 0.
 */
#include "kxcfg3/fielditems.h"

#include <algorithm>

#include "common/configitems.h"
#include "common/convert.h"

std::string itemText(Config& c, int tag) {
    const ConfigItem* item = findConfigItem(tag);
    if (!item)
        return {};
    switch (item->kind) {
    case ConfigKind::Text: return item->text(c);
    case ConfigKind::Word16:
    case ConfigKind::Word24: return IntToText(item->number(c));
    case ConfigKind::Flag: return item->flag(c) ? "1" : "0";
    }
    return {};
}

bool itemFlag(Config& c, int tag) {
    const ConfigItem* item = findConfigItem(tag);
    return item && item->kind == ConfigKind::Flag && item->flag(c);
}

void setItemText(Config& c, int tag, std::string_view text) {
    const ConfigItem* item = findConfigItem(tag);
    if (!item)
        return;
    if (item->kind == ConfigKind::Text) {
        item->text(c) = std::string(text.substr(0, item->width));
    } else if (item->kind != ConfigKind::Flag) {
        // No upper limit is applied here; a number too large for its item has to go through
        // holdAtStorableMax first.
        const int32_t v = TextToInt(text);
        item->number(c) = text.empty() || v == notANumber ? item->defaultNumber : v;
    }
}

void setItemFlag(Config& c, int tag, bool on) {
    const ConfigItem* item = findConfigItem(tag);
    if (item && item->kind == ConfigKind::Flag)
        item->flag(c) = on;
}

int32_t itemStorableMax(int tag) {
    const ConfigItem* item = findConfigItem(tag);
    if (!item)
        return 0;
    return item->kind == ConfigKind::Word24   ? 0xFFFFFF
           : item->kind == ConfigKind::Word16 ? 0xFFFF
                                              : 0;
}

bool holdAtStorableMax(int tag, std::string& text) {
    const int32_t max = itemStorableMax(tag);
    if (max == 0 || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Counts digits without leading zeros, none for "000". Up to nine digits fit an int32_t, so
    // TextToInt can judge them; ten or more exceed either maximum anyway. For a 16-bit item
    // "0070000" counts five digits, is above 65535 and becomes "65535".
    const size_t digits = text.size() - std::min(text.find_first_not_of('0'), text.size());
    if (digits <= 9 && TextToInt(text) <= max)
        return false;
    text = IntToText(max);
    return true;
}

std::string itemDefaultText(int tag) {
    const ConfigItem* item = findConfigItem(tag);
    return item ? IntToText(item->defaultNumber) : std::string();
}
