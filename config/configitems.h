// The configuration items the editor's fields edit, looked up by their file tag:
// how each is stored in Config, how wide it may be, and its default.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/config.h"

enum class ItemKind { Text, Number, Flag };

struct ConfigItem {
    int tag = -1;
    ItemKind kind = ItemKind::Text;
    size_t width = 0;  // texts: the most characters Config keeps
};

// The item of a tag, or one with tag -1 when no field has it.
ConfigItem configItem(int tag);

// A text as it is, a number as its decimal text, a flag as "1" or "0".
std::string itemText(const Config& c, int tag);
bool itemFlag(const Config& c, int tag);
// Texts are cut to the item's width; a number is read from decimal text (an
// empty or broken text leaves the default).
void setItemText(Config& c, int tag, std::string_view text);
void setItemFlag(Config& c, int tag, bool on);
// What a fresh configuration holds for the tag, as itemText gives it.
std::string itemDefaultText(int tag);
