/*
 * Applies the checks and automatic changes tied to single fields, working on the edit buffer
 * rather than on the stored configuration. applyFieldRules changes the values and reports what
 * happened; afterItem calls it for the screens and turns the answer into a redraw or a flash. The
 * directory tested last and the outcome of that test are kept here, set first by rulesStart, and
 * the node limit depends on them. Robot mode is read from its toggle in the buffer, so it acts
 * before anything is saved.
 */
#include "kxcfg3/rules.h"

#include "bbbs/bbbscfg.h"
#include "bbbs/tagged.h"
#include "common/config.h"
#include "common/convert.h"
#include "common/workdir.h"
#include "kxcfg3/box.h"
#include "kxcfg3/editbuffer.h"
#include "kxcfg3/fieldedit.h"
#include "kxcfg3/fielditems.h"
#include "kxcfg3/layout.h"
#include "kxcfg3/preview.h"
#include "kxcfg3/titlebar.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

std::string lastTestedDir;
bool found = false;

constexpr int nodeItem = 1, speedItem = 2, nickItem = 3, realNameItem = 4;
constexpr int bulletinItem = 1;
constexpr const char* robotNickText = "Kestrix";

const FieldSpec& field(int screen, int item) {
    // Asking for the expert form keeps the eighth toggle of screen 2 reachable; items count from
    // 1, the vector from 0.
    return screenSpec(screen, true).fields.at(static_cast<size_t>(item - 1));
}

void redraw(int screen, int item, uint8_t attr = attrField) {
    const FieldSpec& f = field(screen, item);
    EditText(f, editEntry(screen, item).text, true);
    if (attr != attrField)
        paintAttr(f.col, f.row, f.width, attr);
}

// A directory without room for its "/" in what the file stores is left as it
// is: directoryEndRefusal says why it is not taken.
bool endDirectoryWithSlash(int item) {
    std::string& t = editEntry(generalOptionsScreen, item).text;
    if (t.empty() || t.back() == '/' || t.size() >= maxItemValue)
        return false;
    t += '/';
    return true;
}

// The speed's two special values are shown by name.
void drawSpeedWord() {
    const std::string& t = editEntry(nodeScreen, speedItem).text;
    const char* word = t == "0" ? "local" : t == "1" ? "net" : nullptr;
    if (!word)
        return;
    const FieldSpec& f = field(nodeScreen, speedItem);
    std::string cells = word;
    cells.resize(static_cast<size_t>(f.width), ' ');
    putText(f.col, f.row, cells, attrField);
}

void afterSpeedItem(int item) {
    if (item != speedItem)
        return;
    // The word must come after the field's editor and any redraw, since both paint the digits over
    // it.
    drawSpeedWord();
    // In robot mode the speed is the only field left to edit; Esc leaves.
    if (robotModeOn() && lastKeyWord() != KeyWord::Esc)
        setKeyWord(KeyWord::None);
}

void drawNodeScreen(int& item) {
    drawSpeedWord();
    if (!robotModeOn())
        return;
    applyRobotMode();
    for (int i : {nodeItem, nickItem, realNameItem})
        redraw(nodeScreen, i, attrFixed);
    item = speedItem;
}

}  // namespace

void rulesStart(const std::string& bbbsDir, bool wasFound) {
    lastTestedDir = bbbsDir;
    found = wasFound;
}

bool bbbsConfigFound() { return found; }

void testBbbsDirectory(const std::string& dir) {
    lastTestedDir = dir;
    BbbsValues read;
    found = fileExists(dir + "bbbscfg4.000") && ReadBbbsConfig(dir, read) == 0;
    bbbs = found ? read : BbbsValues{};
    // The colour can only be toggled, so it is switched just when it disagrees with the result: 1
    // stands for found.
    if (found != (titleColour() == 1))
        ToggleTitleColour();
}

FieldRuleEffect applyFieldRules(int screen, int item) {
    if (screen == generalOptionsScreen && item <= 3) {
        // The slash goes on before the comparison below: with "/bbbs/" tested last, a typed
        // "/bbbs" becomes "/bbbs/" and is not tested again.
        const bool slashed = endDirectoryWithSlash(item);
        const std::string& dir = editEntry(screen, 1).text;
        if (item == 1 && dir != lastTestedDir)
            testBbbsDirectory(dir);
        return slashed ? FieldRuleEffect::Changed : FieldRuleEffect::None;
    }
    if (screen == nodeScreen && item == nodeItem && !robotModeOn() &&
        clampNode(editEntry(nodeScreen, nodeItem).text))
        return FieldRuleEffect::Clamped;
    const FieldSpec& f = field(screen, item);
    if (f.kind != FieldKind::Toggle && holdAtStorableMax(f.tag, editEntry(screen, item).text))
        return FieldRuleEffect::Clamped;
    return FieldRuleEffect::None;
}

void afterItem(int screen, int item) {
    const FieldRuleEffect effect = applyFieldRules(screen, item);
    if (effect != FieldRuleEffect::None)
        redraw(screen, item);
    if (effect == FieldRuleEffect::Clamped)
        flashTitle();
    if (screen == nodeScreen)
        afterSpeedItem(item);
}

std::string workDirectoryRefusal() {
    // The texts come from the edit buffer, so a clash shows before saving. A change to any of the
    // three directories can cause one, which is why judgesWorkDirectory covers them all.
    return workDirectoryCollision(editEntry(generalOptionsScreen, 2).text,
                                  editEntry(generalOptionsScreen, 1).text, bbbs,
                                  editEntry(generalOptionsScreen, 3).text);
}

bool judgesWorkDirectory(int screen, int item) {
    return screen == generalOptionsScreen && item <= 3;
}

// Relies on applyFieldRules having run: a slash still missing from a non-empty text then means
// there was no room for it.
std::string directoryEndRefusal(int screen, int item) {
    if (screen != generalOptionsScreen || item > 3)
        return std::string();
    const std::string& t = editEntry(screen, item).text;
    if (t.size() <= maxItemValue && (t.empty() || t.back() == '/'))
        return std::string();
    return "a directory ends in \"/\", and this one has no room for it: " +
           std::to_string(maxItemValue - 1) + " characters and the \"/\" at most";
}

bool fixedByRobotMode(int screen, int item) {
    return screen == nodeScreen && item != speedItem && robotModeOn();
}

bool toggleOnlyOff(int screen, int item) { return screen == togglesScreen && item == 1; }

void screenDrawn(int screen, int& item) {
    if (screen == nodeScreen) {
        drawNodeScreen(item);
    } else if (screen == advancedScreen) {
        followYellEmulation();
    } else if (screen == lcGeneralScreen && editEntry(screen, bulletinItem).text.empty()) {
        // The default goes into the buffer, not just on the screen, so it is stored even if the
        // field is never visited; an emptied field gets it again when the screen is next drawn.
        editEntry(screen, bulletinItem).text = bbbs.bbbsTextDir + "bull42";
        redraw(screen, bulletinItem);
    }
}

bool robotModeOn() { return editEntry(togglesScreen, robotModeItem).on; }

void applyRobotMode() {
    if (found && bbbs.bbbsNodeCount > 0)
        editEntry(nodeScreen, nodeItem).text = IntToText(bbbs.bbbsNodeCount);
    editEntry(nodeScreen, nickItem).text = robotNickText;
    editEntry(nodeScreen, realNameItem).text.clear();
}

// With a known count of 5, "9" becomes "5" and "0" becomes "1", both returning true; "3" stays as
// typed. Without a known count only the lower limit holds.
bool clampNode(std::string& nodeText) {
    const int32_t node = TextToInt(nodeText);
    int32_t fixed = node < 1 ? 1 : node;
    if (found && bbbs.bbbsNodeCount > 0 && fixed > bbbs.bbbsNodeCount)
        fixed = bbbs.bbbsNodeCount;
    if (fixed == node)
        return false;
    nodeText = IntToText(fixed);
    return true;
}

void flashTitle() {
    // An even number of toggles restores the starting colour, which testBbbsDirectory reads; the
    // five pauses block for about half a second.
    for (int i = 0; i < 6; i++) {
        if (i > 0)
            clockSleepMs(100);
        ToggleTitleColour();
    }
}
