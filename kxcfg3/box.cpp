/*
 * Paints cells of the shared screen grid. putText sets character and colour, paintAttr recolours
 * what is already there, and the box and menu drawing are built from these two. DrawBox holds the
 * screen lock while it calls helpers that take it again, so the lock has to allow nesting.
 */
#include "kxcfg3/box.h"

#include "platform/screen.h"

void putText(int col, int row, std::string_view text, uint8_t attr) {
    ScreenLock lk(screenMutex());
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= screenCols(); i++)
        screenSetCell(col + static_cast<int>(i), row, {static_cast<uint8_t>(text[i]), attr});
}

void paintAttr(int col, int row, int width, uint8_t attr) {
    ScreenLock lk(screenMutex());
    if (row < 1 || row > screenRows())
        return;
    for (int x = col; x < col + width && x <= screenCols(); x++) {
        if (x < 1)
            continue;
        ScreenCell c = screenCell(x, row);
        c.attr = attr;
        screenSetCell(x, row, c);
    }
}

namespace {

// Row y2 + 1 from x1 + 2 to x2 + 1, and the two columns right of the box from the
// first shadow row down to y2 + 1.
void drawShadow(int x1, int y1, int x2, int y2, int from) {
    paintAttr(x1 + 2, y2 + 1, x2 - x1, attrShadow);
    for (int y = y1 + from; y <= y2 + 1; y++)
        paintAttr(x2 + 1, y, 2, attrShadow);
}

}  // namespace

void DrawBox(const ScreenSpec& s) {
    ScreenLock lk(screenMutex());
    for (size_t i = 0; i < s.lines.size(); i++)
        putText(s.col, s.row + static_cast<int>(i), s.lines[i], attrBox);
    // The field colour goes on after the text, because putText sets the colour of each cell it
    // writes.
    for (int y = s.paint.top; y <= s.paint.bottom; y++)
        paintAttr(s.paint.col, y, s.paint.width, attrField);
    // The first line alone gives the box's width, so there must be at least one line, and the
    // others should be as long.
    const int x2 = s.col + static_cast<int>(s.lines.front().size()) - 1;
    const int y2 = s.row + static_cast<int>(s.lines.size()) - 1;
    drawShadow(s.col, s.row, x2, y2, s.shadowFrom);
}

void drawMenuEntry(const MenuEntry& e, bool highlighted) {
    std::string bar = e.text;
    bar.resize(static_cast<size_t>(e.width), ' ');
    putText(e.col, e.row, bar, highlighted ? attrMenuBar : attrMenu);
}
