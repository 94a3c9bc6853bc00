/*
 * Builds the help text of a field from its configuration item and shows it in a box over the
 * screen. fieldHelpLines collects the wrapped lines, ShowFieldHelp frames them, saves the cells
 * the box will cover, draws it with DrawBox and waits for Esc, then writes the saved cells back. A
 * field whose tag has no item shows nothing. Widths count bytes, one to a cell, so the frame
 * characters are converted to code page 437 before they are measured.
 */
#include "kxcfg3/fieldhelp.h"

#include <algorithm>

#include "common/config.h"
#include "common/configitems.h"
#include "common/convert.h"
#include "kxcfg3/box.h"
#include "kxcfg3/waitkey.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

constexpr int inner = 50;  // characters inside the frame
constexpr int boxCol = 14;

// Below the field when the box and its shadow fit there, otherwise above it, so
// that the field stays in view.
int boxTop(const FieldSpec& f, int height) {
    // For a box of 12 lines, a field on row 10 gives top row 11, with the shadow on row 23. A
    // field on row 18 does not pass the test and gives top row 5, so box and shadow end on row 17,
    // just above the field. Row 2 is the highest the box starts.
    if (f.row + 1 + height + 1 <= 25)
        return f.row + 1;
    return std::max(2, f.row - height - 1);
}

// Words of a text in lines of at most `width` characters.
std::vector<std::string> wrap(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(pos, end - pos);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // A word longer than the width is cut into pieces: at width 48, a word of 100 characters
        // gives 48, 48 and 4, and the last piece stays open for the next word.
        while (line.size() > width) {
            lines.push_back(line.substr(0, width));
            line.erase(0, width);
        }
        pos = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

std::string defaultWords(const ConfigItem& item) {
    // The default is set in a scratch Config and read back through the item's own accessors, so
    // the configuration being edited is not touched.
    Config c;
    setConfigItemDefault(item, c, configDefaultsStart());
    switch (item.kind) {
    case ConfigKind::Text: {
        const std::string& t = item.text(c);
        return t.empty() ? "empty" : "\"" + t + "\"";
    }
    case ConfigKind::Word16:
    case ConfigKind::Word24: return IntToText(item.number(c));
    case ConfigKind::Flag: return item.flag(c) ? "on" : "off";
    }
    return {};
}

std::string frameLine(const std::string& left, const std::string& text, const std::string& right) {
    // Cuts or pads the text to 48 characters; a space on each side fills the 50 inside the frame,
    // and the two frame characters make 52.
    std::string t = text.substr(0, inner - 2);
    t.resize(inner - 2, ' ');
    return utf8ToCp437(left) + " " + t + " " + utf8ToCp437(right);
}

}  // namespace

std::vector<std::string> fieldHelpLines(const FieldSpec& f, bool onlyOff) {
    const ConfigItem* item = findConfigItem(f.tag);
    // An unknown tag gives no lines at all, not even the closing hint.
    if (!item)
        return {};
    const size_t width = inner - 2;
    std::vector<std::string> lines = wrap(item->about, width);
    lines.push_back("");
    for (const std::string& l : wrap("Default: " + defaultWords(*item), width))
        lines.push_back(l);
    std::string takes;
    if (f.kind == FieldKind::Toggle)
        takes = onlyOff ? "Space switches it off (never on)." : "Space switches it on and off.";
    else
        takes = std::string("Takes: ") + charSetDescription(f.set) + "; at most " +
                IntToText(f.maxLen) +
                (f.kind == FieldKind::Number || f.kind == FieldKind::CountText ? " digits."
                                                                               : " characters.");
    for (const std::string& l : wrap(takes, width))
        lines.push_back(l);
    lines.push_back("");
    lines.push_back("Esc closes this box.");
    return lines;
}

void ShowFieldHelp(const FieldSpec& f, bool onlyOff) {
    const ConfigItem* item = findConfigItem(f.tag);
    if (!item)
        return;
    ScreenSpec box;
    std::string top = utf8ToCp437("╔═[ ") + item->name + utf8ToCp437(" ]");
    // Filled to 51 characters, the corner making 52 like the other lines. DrawBox measures the box
    // by this first line, so a name of more than 45 characters would make the box too wide and
    // misplace its shadow.
    while (top.size() < inner + 1)
        top += utf8ToCp437("═");
    box.lines.push_back(top + utf8ToCp437("╗"));
    for (const std::string& l : fieldHelpLines(f, onlyOff))
        box.lines.push_back(frameLine("║", l, "║"));
    std::string bottom = utf8ToCp437("╚");
    for (int i = 0; i < inner; i++)
        bottom += utf8ToCp437("═");
    box.lines.push_back(bottom + utf8ToCp437("╝"));

    box.col = boxCol;
    box.row = boxTop(f, static_cast<int>(box.lines.size()));
    const int boxRow = box.row;
    // The cells under the box and its shadow, to put back when it closes.
    const int cols = inner + 4, rows = static_cast<int>(box.lines.size()) + 1;
    std::vector<ScreenCell> under;
    auto keep = [&] {
        ScreenLock lk(screenMutex());
        // Cells beyond the screen are saved as blanks, so that the list always has rows * cols
        // entries and the restoring loop finds each cell at the same index.
        under.clear();
        for (int y = boxRow; y < boxRow + rows; y++)
            for (int x = boxCol; x < boxCol + cols; x++)
                under.push_back(x <= screenCols() && y <= screenRows() ? screenCell(x, y)
                                                                       : ScreenCell{});
        screenShowCursor(false);
    };
    // Saving has to come before drawing, or the box itself would be saved and put back on closing.
    keep();
    DrawBox(box);
    for (;;) {
        const int key = WaitForKey();
        if (key == keyEscape)
            break;
        // The cells saved earlier belong to the old screen, so they are saved afresh before the
        // box is drawn again at the same place.
        if (key == keyNone) {  // the screen was drawn again at a new size
            keep();
            DrawBox(box);
        }
    }
    ScreenLock lk(screenMutex());
    // Walks the cells in the order keep() saved them; i also advances over cells outside the
    // screen, which are not written.
    size_t i = 0;
    for (int y = boxRow; y < boxRow + rows; y++)
        for (int x = boxCol; x < boxCol + cols; x++, i++)
            if (x <= screenCols() && y <= screenRows())
                screenSetCell(x, y, under[i]);
    screenShowCursor(true);
}
