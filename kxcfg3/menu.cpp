#include "kxcfg3/menu.h"

#include "kxcfg3/box.h"
#include "kxcfg3/editbuffer.h"
#include "kxcfg3/layout.h"
#include "kxcfg3/rules.h"
#include "kxcfg3/titlebar.h"
#include "kxcfg3/waitkey.h"
#include "platform/screen.h"

namespace {

bool expert = false;
std::string backgroundNote;
int screenNumber = mainMenu;
int itemNumber = 1;
int mainItem = 1;         // the main menu's entry while a screen is open
int lastCallersItem = 1;  // the same for the Last Callers menu
SaveResult result;
bool leaving = false;  // an exit entry was chosen: the loop ends

constexpr int exitNoSave = 11, exitSave = 12;
constexpr int lcGeneralEntry = 1;
constexpr int lcGeneral = 8, lcNames = 9;

bool isBlankEntry(int screen, int item) {
    if (!isMenu(screen))
        return false;
    return screenSpec(screen, expert).entries.at(static_cast<size_t>(item - 1)).text.empty();
}

const FieldSpec& currentField() {
    return screenSpec(screenNumber, expert).fields.at(static_cast<size_t>(itemNumber - 1));
}

void showCursor(bool shown) {
    ScreenLock lk(screenMutex());
    screenShowCursor(shown);
}

void drawMenu(int screen, int highlighted) {
    const ScreenSpec& s = screenSpec(screen, expert);
    DrawBox(s);
    for (size_t i = 0; i < s.entries.size(); i++)
        if (!s.entries[i].text.empty())
            drawMenuEntry(s.entries[i], static_cast<int>(i) + 1 == highlighted);
    showCursor(false);
}

void drawFields(int screen) {
    const ScreenSpec& s = screenSpec(screen, expert);
    DrawBox(s);
    for (size_t i = 0; i < s.fields.size(); i++) {
        const FieldSpec& f = s.fields[i];
        EditEntry& e = editEntry(screen, static_cast<int>(i) + 1);
        if (f.kind == FieldKind::Toggle)
            EditToggle(f, e.on, true);
        else
            EditText(f, e.text, true);
    }
    showCursor(true);
}

void enter(int screen, int item) {
    screenNumber = screen;
    itemNumber = item;
}

void backToMainMenu() {
    DrawBackground(backgroundNote);
    drawMenu(mainMenu, mainItem);
    enter(mainMenu, mainItem);
}

void openFromMenu(int screen) {
    OpenScreen(screen);
    int first = 1;
    if (!isMenu(screen))
        screenDrawn(screen, first);
    enter(screen, first);
}

// Enter on a menu entry.
void chooseEntry() {
    if (screenNumber == lastCallersMenu) {
        lastCallersItem = itemNumber;
        openFromMenu(itemNumber == lcGeneralEntry ? lcGeneral : lcNames);
        return;
    }
    mainItem = itemNumber;
    if (itemNumber == exitNoSave) {
        leaving = true;
    } else if (itemNumber == exitSave) {
        // A save that fails leaves too: its messages are shown once the terminal is
        // the shell's again.
        result = SaveAndExit();
        leaving = true;
    } else {
        openFromMenu(itemNumber);
    }
}

void menuKey() {
    const ScreenSpec& s = screenSpec(screenNumber, expert);
    const MenuEntry& shown = s.entries.at(static_cast<size_t>(itemNumber - 1));
    drawMenuEntry(shown, true);
    const KeyWord w = keyWordOf(WaitForKey());
    if (w == KeyWord::None)
        return;
    drawMenuEntry(shown, false);
    if (w == KeyWord::Enter) {
        chooseEntry();
    } else if (w == KeyWord::Esc) {
        if (screenNumber == mainMenu)
            itemNumber = exitSave;
        else
            backToMainMenu();
    } else {
        itemNumber = MoveItem(screenNumber, itemNumber, w);
    }
}

void backFromFields() {
    if (screenNumber == lcGeneral || screenNumber == lcNames) {
        backToMainMenu();
        OpenScreen(lastCallersMenu);
        enter(lastCallersMenu, lastCallersItem);
    } else {
        backToMainMenu();
    }
}

// A directory field left with a value that would have the robot empty the board's
// or the system's files takes back what it held, and the bottom row says why.
void refuseWorkDirectory(const std::string& before) {
    if (!judgesWorkDirectory(screenNumber, itemNumber))
        return;
    std::string why = directoryEndRefusal(screenNumber, itemNumber);
    if (why.empty())
        why = workDirectoryRefusal();
    if (why.empty())
        return;
    EditEntry& e = editEntry(screenNumber, itemNumber);
    if (e.text != before) {
        e.text = before;
        if (itemNumber == 1)
            testBbbsDirectory(before);
        EditText(currentField(), e.text, true);
    }
    const std::string line = "Not taken: " + why + ".";
    putText(2, screenRows(), line.substr(0, static_cast<size_t>(screenCols() - 2)), attrPreview);
    flashTitle();
}

void fieldKey() {
    const FieldSpec& f = currentField();
    EditEntry& e = editEntry(screenNumber, itemNumber);
    const bool onlyOff = toggleOnlyOff(screenNumber, itemNumber);
    const std::string before = e.text;
    if (f.kind == FieldKind::Toggle)
        e.on = EditToggle(f, e.on, false, onlyOff);
    else
        e.text = EditText(f, e.text);
    afterItem(screenNumber, itemNumber);
    refuseWorkDirectory(before);
    KeyWord w = lastKeyWord();
    if (w == KeyWord::Enter)
        w = KeyWord::Down;
    if (w == KeyWord::Esc)
        backFromFields();
    else if (w != KeyWord::None)
        itemNumber = MoveItem(screenNumber, itemNumber, w);
}

// The whole screen again, as the SysOp reached it (after a resize): the background
// with the main menu, the Last Callers menu under its own screens, and the screen
// in use. Its bar or the field being edited is drawn by the key's reader.
void redrawCurrentScreen() {
    OpenScreen(mainMenu);
    if (screenNumber == lastCallersMenu || screenNumber == lcGeneral || screenNumber == lcNames)
        OpenScreen(lastCallersMenu);
    if (screenNumber == mainMenu || screenNumber == lastCallersMenu)
        return;
    OpenScreen(screenNumber);
    if (!isMenu(screenNumber)) {
        int first = itemNumber;  // the item in use stays where the SysOp is
        screenDrawn(screenNumber, first);
    }
}

}  // namespace

void setExpertMode(bool on) { expert = on; }
bool expertMode() { return expert; }
void setBackgroundNote(const std::string& note) { backgroundNote = note; }

int MoveItem(int screen, int item, KeyWord w) {
    const int count = itemCount(screen, expert);
    const int step = w == KeyWord::Up || w == KeyWord::STab    ? -1
                     : w == KeyWord::Down || w == KeyWord::Tab ? 1
                                                               : 0;
    if (step == 0)
        return item;
    do {
        item += step;
        if (item > count)
            item = 1;
        if (item < 1)
            item = count;
    } while (isBlankEntry(screen, item));
    return item;
}

void OpenScreen(int screen) {
    if (screen == mainMenu) {
        DrawBackground(backgroundNote);
        drawMenu(mainMenu, 0);
    } else if (screen == lastCallersMenu) {
        drawMenu(lastCallersMenu, 0);
    } else {
        drawFields(screen);
    }
}

int currentScreen() { return screenNumber; }
int currentItem() { return itemNumber; }

SaveResult MenuLoop() {
    result = SaveResult{};
    leaving = false;
    keyWaitSetRedraw(redrawCurrentScreen);
    OpenScreen(mainMenu);
    enter(mainMenu, 1);
    mainItem = 1;
    while (!leaving) {
        if (isMenu(screenNumber))
            menuKey();
        else
            fieldKey();
    }
    return result;
}
