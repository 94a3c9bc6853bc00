// The configuration items as the editor's fields show them: every item of the one
// table, looked up by its tag, as the text a field holds or a toggle's state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/configrecord.h"

// A text as it is, a number as its decimal text, a flag as "1" or "0"; empty for
// a tag the table does not know.
std::string itemText(Config& c, int tag);
bool itemFlag(Config& c, int tag);
// Texts are cut to the item's width; a number is read from decimal text, and an
// empty or broken text gives the item's default, never the error value.
void setItemText(Config& c, int tag, std::string_view text);
void setItemFlag(Config& c, int tag, bool on);
// The largest value the file stores for a number item (it would wrap beyond);
// 0 for the other items.
int32_t itemStorableMax(int tag);
// A number text beyond what its item stores becomes that largest value (a typed
// 99999 for a 16-bit item is held at 65535, never wrapped to 34463); true when
// it changed.
bool holdAtStorableMax(int tag, std::string& text);
// A number item's default as decimal text.
std::string itemDefaultText(int tag);
