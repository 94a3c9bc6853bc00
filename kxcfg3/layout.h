// What the editor's screens are made of, as data: each screen's box, the rows
// painted for its toggles, its menu entries or its fields, and for each field the
// place, width, length, characters and configuration item it edits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxcfg3/charsets.h"

// Attributes (PC colours: background in the high nibble).
inline constexpr uint8_t attrBackground = 0x37;  // light grey on cyan
inline constexpr uint8_t attrBox = 0x1F;         // white on blue
inline constexpr uint8_t attrMenu = 0x1F;
inline constexpr uint8_t attrMenuBar = 0x0F;      // white on black
inline constexpr uint8_t attrField = 0x70;        // black on light grey
inline constexpr uint8_t attrFieldEdit = 0x3F;    // white on cyan
inline constexpr uint8_t attrToggleEdit = 0x7F;   // white on light grey
inline constexpr uint8_t attrFixed = 0x78;        // dark grey on light grey
inline constexpr uint8_t attrShadow = 0x08;       // dark grey on black
inline constexpr uint8_t attrPreview = 0x30;      // black on cyan
inline constexpr uint8_t attrPreviewNote = 0x3F;  // white on cyan

enum class FieldKind {
    Text,
    Number,     // digits shown as the value's decimal form once left
    CountText,  // digits kept as typed, stored as a number
    Melody,     // a tune or "!" and a melody number; Enter plays it
    Toggle,
};

struct FieldSpec {
    FieldKind kind = FieldKind::Text;
    int col = 0, row = 0;
    int width = 0, maxLen = 0;
    CharSet set = CharSet::Text;
    int tag = -1;       // the configuration item it edits
    std::string label;  // toggles: the text after "[ ] "
};

struct MenuEntry {
    std::string text;  // empty: a blank entry that the bar passes over
    int col = 0, row = 0, width = 0;
};

struct PaintArea {
    int col = 0, top = 0, width = 0, bottom = -1;  // bottom < top: none
};

struct ScreenSpec {
    int col = 0, row = 0;            // the box's top-left corner
    std::vector<std::string> lines;  // the box, code page 437
    int shadowFrom = 1;              // the shadow's first row below the top
    PaintArea paint;
    std::vector<MenuEntry> entries;  // menus
    std::vector<FieldSpec> fields;   // screens of fields, in item order
};

inline constexpr int mainMenu = 0;
inline constexpr int lastCallersMenu = 7;
inline constexpr int screenCount = 11;

// The screen's description; screen 2 has an eighth toggle in expert mode.
const ScreenSpec& screenSpec(int screen, bool expert);
// The items the bar or the cursor moves over.
int itemCount(int screen, bool expert);
bool isMenu(int screen);
