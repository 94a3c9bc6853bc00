// The characters a field accepts and how some typed characters are translated.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

enum class CharSet { Path, Digits, Text, Origin, Melody, Toggle };

struct CharRule {
    std::bitset<256> allowed;
    // A typed character found in `from` becomes the one at the same place in `to`.
    std::string from, to;
};

// The rule of a set; the melody set depends on the field's current text.
CharRule charRule(CharSet set, std::string_view currentText = {});

// What typing `key` (a code page 437 byte) inserts under the rule, or -1 when the
// key is refused.
int translateKey(const CharRule& rule, int key);

// What a set's characters are, in words, for a refusal or the field's help.
const char* charSetDescription(CharSet set);
